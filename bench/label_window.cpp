// The floor for the tool's start-up and memory: a Qt Widgets window built like the tool that shows
// one label, so that it loads the fonts a window with text cannot do without.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Fenster mit einer Beschriftung"));
  window.resize(554, 273);
  QLabel label(QStringLiteral("Kein Comport ausgewählt!"), &window);
  label.move(16, 14);
  window.show();
  return app.exec();
}

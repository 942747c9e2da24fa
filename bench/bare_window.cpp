// The floor for the tool's start-up and memory: an empty Qt Widgets window built like the tool.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Leeres Fenster"));
  window.resize(554, 273);
  window.show();
  return app.exec();
}

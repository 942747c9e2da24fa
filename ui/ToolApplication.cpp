// The application object: the tool's icon, the message loop, and the error box for a handler that fails.
#include "ui/ToolApplication.h"

#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <exception>

namespace {

// Each size of the icon the build rendered into the resources (:/icons/16x16/quorvel-tool1.png, ...):
// small ones are not scaled down from a large one, which would blur the lock bands.
QIcon ToolIcon() {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/icons"));
  for (const QString& size : sizes.entryList(QDir::Dirs))
    icon.addFile(sizes.filePath(size + QStringLiteral("/quorvel-tool1.png")));
  return icon;
}

}  // namespace

TToolApplication::TToolApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Every window of the tool carries it, the main window and the error dialog alike.
  setWindowIcon(ToolIcon());
  // The menu entry's name: Wayland task bars group by it, as X11 ones do by the window class
  // (the executable's name, the entry's StartupWMClass).
  setDesktopFileName(QStringLiteral("quorvel-tool1"));
}

bool TToolApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, applicationName(), QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, applicationName(), QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}

// The application object: the tool's icon and its name on the desktop.
#include "ui/ToolApplication.h"

#include <QDir>
#include <QIcon>
#include <QSize>
#include <QTimer>

namespace {

// Each size of the icon the build put into the resources (:/icons/16x16/quorvel-tool1.png, ...):
// small ones are not scaled down from a large one, which would blur the lock bands. The size comes
// with the file, so a picture is decoded only when the window system asks for it, not all of them
// before the window shows. The resources hold the sizes task bars draw; larger views take the menu
// entry's icon from the icon theme.
QIcon ToolIcon() {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/icons"));
  for (const QString& size : sizes.entryList(QDir::Dirs)) {
    const int pixels = size.section(QLatin1Char('x'), 0, 0).toInt();
    icon.addFile(sizes.filePath(size + QStringLiteral("/quorvel-tool1.png")), QSize(pixels, pixels));
  }
  return icon;
}

}  // namespace

TToolApplication::TToolApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Every window of the tool carries it, the main window and the error dialog alike. It is handed
  // over once the loop runs, after the main window is mapped: the window system takes it up then
  // as it does any change of icon, and reading the pictures does not hold up the window.
  QTimer::singleShot(0, this, [this] { setWindowIcon(ToolIcon()); });
  // The menu entry's name: Wayland task bars group by it, as X11 ones do by the window class
  // (the executable's name, the entry's StartupWMClass).
  setDesktopFileName(QStringLiteral("quorvel-tool1"));
}

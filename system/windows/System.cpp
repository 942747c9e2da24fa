// What the program asks of Windows: the Win32 communications API for the port, ports coming and
// going as window messages, and Qt's plugins and the window's faces from the tool's own folder. A
// program with a window gets no termination signals: the end of the session comes as window
// messages, which Qt turns into the end of the event loop, and the window then closes the port as
// it goes.
#include "system/System.h"

#include <windows.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <string>

#include "ports/windows/WindowsSerialPlatform.h"
#include "system/windows/DeviceChangeWatcher.h"
#include "ui/WindowFont.h"

namespace {

// Before the application object loads the platform plugin.
void TakeQtPluginsFromToolFolder() {
  // Other Qt software on a PC leaves these in the user's or the machine's environment. Qt would
  // search their folders before the tool's own, pick another platform, or load a plugin by its bare
  // name (QT_LOAD_TESTABILITY): code from wherever they point, run inside the tool, or a foreign
  // Qt's plugin that keeps it from starting. Taken out of the C runtime's copy, which Qt reads, and
  // out of the process's own.
  for (const char* variable : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM", "QT_LOAD_TESTABILITY"}) {
    qunsetenv(variable);
    SetEnvironmentVariableA(variable, nullptr);
  }
  // Not the folder Qt was built for either, which Qt would take relative to its DLLs: the folder
  // above the tool's. Where the executable's name cannot be had, no folder at all: the tool then
  // does not start, rather than take a plugin from elsewhere.
  std::wstring name(32768, L'\0');  // the longest path Windows has
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  QStringList folders;
  if (length > 0 && length < name.size())
    folders << QFileInfo(QString::fromWCharArray(name.data(), static_cast<qsizetype>(length))).absolutePath();
  QCoreApplication::setLibraryPaths(folders);
}

// A line for whoever looks into the tool on a PC: the debugger's output (DebugView shows it, and
// Wine with WINEDEBUG=+debugstr), since a program without a console has no standard error that
// anyone sees.
void WriteDiagnostic(const QString& line) {
  // In the ANSI code page, the form every debugger shows (Wine's +debugstr channel shows no other);
  // Windows itself passed the wide form on in it before Windows 10.
  const QByteArray text = (QStringLiteral("Quorvel_Tool1: ") + line + QLatin1Char('\n')).toLocal8Bit();
  OutputDebugStringA(text.constData());
}

}  // namespace

std::unique_ptr<TToolApplication> MakeSystemApplication(int& argc, char** argv) {
  TakeQtPluginsFromToolFolder();
  auto application = std::make_unique<TToolApplication>(argc, argv);
  // A PC lacks the faces the window is drawn in; they come with the tool. Loaded before the window
  // is laid out in them.
  for (const QString& missing : LoadShippedFaces(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")))
    WriteDiagnostic(missing);
  return application;
}

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform() { return std::make_unique<TWindowsSerialPlatform>(); }

std::unique_ptr<TPortWatcher> MakeSystemPortWatcher() { return std::make_unique<TDeviceChangeWatcher>(); }

// On Windows Qt's plugins come with the tool, beside its executable, and from nowhere else.
#include "system/QtPluginFolder.h"

#include <windows.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <string>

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

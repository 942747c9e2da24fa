// The program: the application, the main window on the system's serial ports, and the message loop.
#include "system/Diagnostics.h"
#include "system/QtPluginFolder.h"
#include "system/ShippedFaces.h"
#include "system/SystemPorts.h"
#include "system/TerminationSignals.h"
#include "ui/Quorvel_Tool1F.h"
#include "ui/ToolApplication.h"
#include "ui/WindowFont.h"

int main(int argc, char* argv[]) {
  // The application object loads the platform plugin.
  TakeQtPluginsFromToolFolder();
  TToolApplication application(argc, argv);
  // Before the window is laid out in them. Where the system's own faces serve, nothing is asked of
  // Qt: that would build its whole font database before the window shows.
  if (const QString faces = ShippedFacesFolder(); !faces.isEmpty())
    for (const QString& missing : LoadShippedFaces(faces)) WriteDiagnostic(missing);
  CloseWindowsOnTerminationRequest(application);
  const auto platform = MakeSystemSerialPlatform();
  const auto portWatcher = MakeSystemPortWatcher();
  TMainForm MainForm(*platform);
  MainForm.PortFollowing().WatchPorts(*portWatcher);
  MainForm.show();
  return application.exec();
}

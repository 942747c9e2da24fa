// The program: the application, the main window on the system's serial ports, and the message loop.
#include "ports/SystemPorts.h"
#include "ui/Quorvel_Tool1F.h"
#include "ui/TerminationSignals.h"
#include "ui/ToolApplication.h"

int main(int argc, char* argv[]) {
  TToolApplication application(argc, argv);
  CloseWindowsOnTerminationRequest(application);
  const auto platform = MakeSystemSerialPlatform();
  const auto portWatcher = MakeSystemPortWatcher();
  TMainForm MainForm(*platform);
  MainForm.WatchPorts(*portWatcher);
  MainForm.show();
  return application.exec();
}

// The program: the application, the main window on the system's serial ports, and the message loop.
#include "system/System.h"
#include "ui/Quorvel_Tool1F.h"

int main(int argc, char* argv[]) {
  const auto application = MakeSystemApplication(argc, argv);
  const auto platform = MakeSystemSerialPlatform();
  const auto portWatcher = MakeSystemPortWatcher();
  TMainForm MainForm(*platform);
  MainForm.PortFollowing().WatchPorts(*portWatcher);
  MainForm.show();
  return application->exec();
}

// The program: the application, the main window on the Linux serial platform, and the message loop.
#include "ports/linux/LinuxSerialPlatform.h"
#include "ports/linux/UdevPortWatcher.h"
#include "ui/Quorvel_Tool1F.h"
#include "ui/ToolApplication.h"

int main(int argc, char* argv[]) {
  TToolApplication application(argc, argv);
  TLinuxSerialPlatform platform;
  TUdevPortWatcher portWatcher;
  TMainForm MainForm(platform);
  MainForm.WatchPorts(portWatcher);
  MainForm.show();
  return application.exec();
}

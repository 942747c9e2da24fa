// On Linux: termios with the COM device table for the port, udev's announcements for the port list.
#include "system/SystemPorts.h"

#include "ports/linux/LinuxSerialPlatform.h"
#include "ports/linux/UdevPortWatcher.h"

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform() { return std::make_unique<TLinuxSerialPlatform>(); }

std::unique_ptr<TPortWatcher> MakeSystemPortWatcher() { return std::make_unique<TUdevPortWatcher>(); }

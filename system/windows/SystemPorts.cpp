// On Windows: the Win32 communications API for the port, and ports coming and going as window messages.
#include "system/SystemPorts.h"

#include "ports/windows/WindowsSerialPlatform.h"
#include "system/windows/DeviceChangeWatcher.h"

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform() { return std::make_unique<TWindowsSerialPlatform>(); }

std::unique_ptr<TPortWatcher> MakeSystemPortWatcher() { return std::make_unique<TDeviceChangeWatcher>(); }

// The one table between COM numbers and Linux serial devices, used both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device node the table gives a COM number, "/dev/ttyUSB0" for 33, whether or not the device is
// there; nothing for a number outside the table.
std::optional<std::string> TableDevicePathOf(int comNumber);

// 33 for "ttyUSB0" (a kernel device name, without /dev/); nothing for a device outside the table.
std::optional<int> ComNumberOf(std::string_view kernelName);

// "ttyS*", "ttyUSB*", ...: each family of the table as a pattern of kernel names, so that a device
// list can be narrowed to the table's devices before any of them is looked at.
std::vector<std::string> KernelNamePatterns();

// The one table between COM numbers and Linux serial devices, used both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "/dev/ttyUSB0" for 33; nothing for a number outside the table.
std::optional<std::string> DevicePathOf(int comNumber);

// 33 for "ttyUSB0" (a kernel device name, without /dev/); nothing for a device outside the table.
std::optional<int> ComNumberOf(std::string_view kernelName);

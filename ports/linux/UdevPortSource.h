// The kernel's hardware serial devices, as COM names, through libudev.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ports/SerialPlatform.h"

struct udev;
struct udev_device;

// Ascending by COM number; the active console and devices outside the COM table are left out. An
// on-board UART that the kernel found missing is listed, marked as having no hardware.
std::vector<TPortInfo> ListUdevPortNames();

// The kernel names of the active console's devices ("ttyS0"), which are never listed.
std::set<std::string> ActiveConsoles(udev* context);

// One tty device as the port list would list it: nothing for a virtual one, the console, or a
// device outside the COM table.
std::optional<TPortInfo> UdevPortNameOf(udev_device* device, const std::set<std::string>& consoles);

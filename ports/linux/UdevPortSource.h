// The kernel's hardware serial devices, as COM names, through libudev.
#pragma once

#include <vector>

#include "ports/SerialPlatform.h"

// Ascending by COM number; the active console and devices outside the COM table are left out. An
// on-board UART that the kernel found missing is listed, marked as having no hardware.
std::vector<TPortName> ListUdevPortNames();

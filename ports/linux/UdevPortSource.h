// The kernel's hardware serial devices, as COM names, through libudev.
#pragma once

#include <vector>

#include "ports/SerialPlatform.h"

// Ascending by COM number; the active console and devices outside the COM table are left out.
std::vector<TPortName> ListUdevPortNames();

// Windows' word that a serial port arrived or went: WM_DEVICECHANGE, as every top-level window
// gets it, read into the port change that the port list follows.
#pragma once

#include <cstdint>
#include <optional>

#include "ports/PortWatcher.h"

// A port's arrival (DBT_DEVICEARRIVAL) or removal (DBT_DEVICEREMOVECOMPLETE) with a port's
// broadcast record (DBT_DEVTYP_PORT, the name "COM7"); nothing for every other message, device type
// or name. The record comes from outside the process: its size field bounds every read.
std::optional<TPortChange> PortChangeOf(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

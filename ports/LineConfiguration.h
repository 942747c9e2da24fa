// The fixed line configuration of the port: speed table, line record and time-outs.
#pragma once

#include <array>
#include <cstdint>

#include "ports/CommTimeouts.h"
#include "ports/LineSettings.h"

inline constexpr std::array<std::uint32_t, 15> BaudTable = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

inline constexpr std::uint8_t DefaultBaudIndex = 6;  // 9600 baud

// Built afresh for each probe and each open; an index outside the table selects 9600.
constexpr TLineSettings LineSettings(std::uint8_t baudIndex) {
  TLineSettings settings;
  settings.BaudRate = baudIndex < BaudTable.size() ? BaudTable[baudIndex] : BaudTable[DefaultBaudIndex];
  return settings;
}

inline constexpr TCommTimeouts CommTimeouts{};

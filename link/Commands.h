// The one-byte commands the tool sends to the servo controller, and its status reply.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t CmdDefault0212 = 0x28;  // "("
inline constexpr std::uint8_t CmdDefault2040 = 0x29;  // ")"
inline constexpr std::uint8_t CmdStatus = 0x2A;       // "*", also the first byte of the status reply
inline constexpr std::uint8_t CmdPlus = 0x2B;         // "+"
inline constexpr std::uint8_t CmdMinus = 0x2C;        // ",", not "-"

// The angle a stands for a travel from a to a + TravelSpan degrees.
inline constexpr int TravelSpan = 50;

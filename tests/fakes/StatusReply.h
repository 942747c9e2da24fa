// The servo controller's reply to the status request, as it comes over the line.
#pragma once

#include <array>
#include <cstdint>

#include "link/Commands.h"
#include "link/Frame.h"

inline TBytes StatusReply(std::uint8_t angle) {
  const std::array<std::uint8_t, 2> payload{CmdStatus, angle};
  return EncodeFrame(payload);
}

// The port's time-outs, in milliseconds.
#pragma once

#include <cstdint>

struct TCommTimeouts {
  std::uint32_t ReadIntervalTimeout = 3;
  std::uint32_t ReadTotalTimeoutMultiplier = 1;
  std::uint32_t ReadTotalTimeoutConstant = 10;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
};

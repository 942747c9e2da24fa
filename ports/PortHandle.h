// An open port as the platform hands it out.
#pragma once

#include <cstdint>

// Wide enough for any platform's handle: a descriptor on Linux, a HANDLE (a pointer) on Windows,
// whose invalid value, all bits set, is -1 here too.
using TPortHandle = std::intptr_t;
inline constexpr TPortHandle InvalidPortHandle = -1;

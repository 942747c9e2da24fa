// What the Win32 error codes of a serial port mean to the tool.
#pragma once

#include <cstdint>

#include "ports/SerialPlatform.h"

// ERROR_NO_SUCH_DEVICE, which MinGW-w64's headers lack.
inline constexpr std::uint32_t ErrorNoSuchDevice = 433;

// Why CreateFileA could not open a COM port, from its GetLastError code.
TPortFailure FailureOfOpenError(std::uint32_t error);

// A call on an open port failed because the device has gone away (a USB adapter unplugged).
bool IsDeviceGoneError(std::uint32_t error);

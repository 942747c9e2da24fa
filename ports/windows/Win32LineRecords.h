// The line configuration as the Win32 records SetCommState and SetCommTimeouts take.
#pragma once

#include <windows.h>

#include "ports/SerialPlatform.h"

// Every field of the device-control record set explicitly from the line settings.
DCB DcbOf(const TLineSettings& settings);

// The read time-outs as given; a write that cannot go out is cut off rather than waited for.
COMMTIMEOUTS CommTimeoutsOf(const TCommTimeouts& timeouts);

// The write bound taken when none is given: ample for a frame at 9600 baud (about 1 ms a byte),
// short against the poll period.
inline constexpr DWORD WriteTimeoutPerByte = 2;
inline constexpr DWORD WriteTimeoutConstant = 20;

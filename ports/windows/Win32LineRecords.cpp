// The line configuration as the Win32 records SetCommState and SetCommTimeouts take.
#include "ports/windows/Win32LineRecords.h"

DCB DcbOf(const TLineSettings& settings) {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = settings.BaudRate;
  // Windows supports no other mode than binary.
  dcb.fBinary = TRUE;
  dcb.fParity = settings.Parity != 0;
  dcb.fOutxCtsFlow = settings.CtsRtsHandshake;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = settings.DtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = settings.XonXoff;
  dcb.fInX = settings.XonXoff;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = settings.CtsRtsHandshake ? RTS_CONTROL_HANDSHAKE
                    : settings.RtsOn        ? RTS_CONTROL_ENABLE
                                            : RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  dcb.wReserved = 0;
  dcb.XonLim = 0;
  dcb.XoffLim = 0;
  dcb.ByteSize = settings.ByteSize;
  dcb.Parity = settings.Parity;
  dcb.StopBits = settings.StopBits;
  dcb.XonChar = static_cast<char>(settings.XonChar);
  dcb.XoffChar = static_cast<char>(settings.XoffChar);
  dcb.ErrorChar = 0;
  dcb.EofChar = static_cast<char>(settings.EofChar);
  dcb.EvtChar = static_cast<char>(settings.EvtChar);
  dcb.wReserved1 = 0;
  return dcb;
}

COMMTIMEOUTS CommTimeoutsOf(const TCommTimeouts& timeouts) {
  COMMTIMEOUTS record{};
  record.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
  record.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
  record.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
  record.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
  record.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
  // With no write time-out a synchronous WriteFile waits for as long as the line will not take the
  // frame (a stalled adapter, a full driver queue), and the window with it.
  if (record.WriteTotalTimeoutMultiplier == 0 && record.WriteTotalTimeoutConstant == 0) {
    record.WriteTotalTimeoutMultiplier = WriteTimeoutPerByte;
    record.WriteTotalTimeoutConstant = WriteTimeoutConstant;
  }
  return record;
}

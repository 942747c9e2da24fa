// The line record: every field is set explicitly for each probe and each open.
#pragma once

#include <cstdint>

struct TLineSettings {
  std::uint32_t BaudRate = 9600;
  std::uint8_t ByteSize = 8;
  std::uint8_t Parity = 0;    // none
  std::uint8_t StopBits = 0;  // one
  bool DtrOn = false;
  bool RtsOn = false;
  bool CtsRtsHandshake = false;
  bool XonXoff = false;
  std::uint8_t XonChar = 0x11;
  std::uint8_t XoffChar = 0x13;
  std::uint8_t EofChar = 0x1A;
  std::uint8_t EvtChar = 0x1B;
};

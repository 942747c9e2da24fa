// The few operating-system services the link controller needs from a serial port.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ports/CommTimeouts.h"
#include "ports/IoResult.h"
#include "ports/LineSettings.h"
#include "ports/OpenResult.h"
#include "ports/PortHandle.h"
#include "ports/PortInfo.h"

inline constexpr std::uint32_t EvRxChar = 0x0001;

class TSerialPlatform {
 public:
  virtual ~TSerialPlatform() = default;
  // Opens port COMn for exclusive use, or says why it cannot.
  virtual TOpenResult Open(int comNumber) = 0;
  virtual bool SetLineSettings(TPortHandle h, const TLineSettings& settings) = 0;
  virtual bool SetTimeouts(TPortHandle h, const TCommTimeouts& timeouts) = 0;
  virtual bool SetEventMask(TPortHandle h, std::uint32_t mask) = 0;
  virtual TIoResult QueuedBytes(TPortHandle h) = 0;
  // Returns at once with what is queued, at most into.size() bytes.
  virtual TIoResult Read(TPortHandle h, std::span<std::uint8_t> into) = 0;
  // The whole frame in one call, never blocking; false when it could not go out now.
  virtual bool Write(TPortHandle h, std::span<const std::uint8_t> frame) = 0;
  // A probe puts back the line settings the device had when it was opened.
  virtual void Close(TPortHandle h, bool restoreLineSettings) = 0;
  // The ports the operating system knows of, in the order it lists them.
  virtual std::vector<TPortInfo> ListPortNames() = 0;
};

// The link controller: the one serial port, the frame decoder, the poll and the last reported angle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Frame.h"
#include "link/LinkOutputs.h"
#include "ports/SerialPlatform.h"

// The status text while no port is in use.
inline constexpr const char* NoPortStatusText = "Kein COM-Port belegt!";

struct TProbeResult {
  bool Ok = false;
  TPortFailure Failure = TPortFailure::None;
  explicit operator bool() const { return Ok; }
};

// The fields and operations of the servo link; it reaches the window only through TLinkOutputs.
class TLinkController : public TFrameDecoder {
 public:
  // A controller that answers no status request for this many ticks (2 s) no longer shows an angle.
  static constexpr int SilentTickLimit = 8;
  // Receive area of one read.
  static constexpr std::size_t ReadAreaSize = 65536;
  // A larger queue is read in pieces of this size.
  static constexpr std::size_t ReadChunkSize = 65520;

  TLinkController(TSerialPlatform& platform, TLinkOutputs& outputs);
  ~TLinkController();
  TLinkController(const TLinkController&) = delete;
  TLinkController& operator=(const TLinkController&) = delete;

  // Port connection.
  int ComPortNr = 0;
  TPortHandle ComHandle = InvalidPortHandle;
  std::string StatusText = NoPortStatusText;
  std::uint8_t BaudIndex = 6;
  // Why the last open failed, or why the open port was lost; None after a good open.
  TPortFailure LastFailure = TPortFailure::None;

  // Commands and polling.
  int ServoWinkel = -1;
  int TicksWithoutReply = 0;

  bool IsPortOpen() const { return ComHandle != InvalidPortHandle; }
  void SelectPort(int n);
  void OpenComPort();
  void CloseComPort();
  TProbeResult ProbeComPort(int n) const;
  std::size_t QueuedBytes();

  void SendCommand(std::uint8_t command);
  void ReadResponses();
  void HandleFrame(std::span<const std::uint8_t> buffer);
  void PollTick();

  // The controller is open but has not answered for SilentTickLimit ticks.
  bool IsControllerSilent() const { return IsPortOpen() && TicksWithoutReply >= SilentTickLimit; }

 private:
  TSerialPlatform& Platform;
  TLinkOutputs& Outputs;
  // Set by QueuedBytes or a read when the device has gone away.
  bool PortLost = false;

  bool ConfigurePort(TPortHandle h) const;
  void ShowNoAngle();
  void LosePort();
};

std::string ComPortName(int n);
std::string AngleText(int angle);

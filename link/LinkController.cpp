// The link controller: the status line of the port in use, the 250 ms poll, and the angle it brings.
#include "link/LinkController.h"

#include <array>

#include "link/Commands.h"

std::string AngleText(int angle) {
  if (angle < 0) return "Servowinkel: ???";
  return "Servowinkel: " + std::to_string(angle) + "° - " + std::to_string(angle + TravelSpan) + "°";
}

TLinkController::TLinkController(TSerialPlatform& platform, TLinkOutputs& outputs)
    : Platform(platform), Outputs(outputs), Port(platform) {}

void TLinkController::SelectPort(int n) {
  if (n >= 1 && n <= 255) {
    Port.SetPortNumber(n);
    OpenComPort();
    return;
  }
  Port.SetPortNumber(0);
  // The label must not go on naming a port that is being closed.
  StatusText = NoPortStatusText;
  CloseComPort();
}

void TLinkController::OpenComPort() {
  StatusText = NoPortStatusText;
  CloseComPort();
  TicksWithoutReply = 0;
  const TOpenOutcome outcome = Port.OpenComPort();
  const std::string name = ComPortName(Port.PortNumber());
  if (outcome == TOpenOutcome::Unavailable) {
    StatusText = name + " nicht verfügbar!";
  } else {
    StatusText = name + " bereit!";
    // Ticks go on while the dialog is open; they poll the port just opened.
    if (outcome == TOpenOutcome::ConfigurationRefused) Outputs.ShowError("Initialisierungsfehler an " + name + "!");
  }
  Outputs.ShowStatus(StatusText);
}

void TLinkController::CloseComPort() {
  Port.CloseComPort();
  Outputs.ShowStatus(StatusText);
  // The angle belongs to the port just closed: no label or drawing may go on showing it.
  ShowNoAngle();
}

void TLinkController::Disconnect() {
  StatusText = NoPortStatusText;
  CloseComPort();
}

TDiscoveryResult TLinkController::FindComPorts() const {
  return ::FindComPorts(Platform, [this](int n) { return Port.ProbeComPort(n); });
}

TDiscoveryResult TLinkController::FollowPorts() {
  const int inUse = IsPortOpen() ? Port.PortNumber() : 0;
  return ::FindComPorts(Platform, [this, inUse](int n) {
    return n == inUse ? TProbeResult{true, TPortFailure::None} : Port.ProbeComPort(n);
  });
}

void TLinkController::ShowNoAngle() {
  ServoWinkel = -1;
  Outputs.ShowAngle(AngleText(ServoWinkel));
  Outputs.RepaintBild();
}

void TLinkController::LosePort() {
  StatusText = ComPortName(Port.PortNumber()) + " nicht verfügbar!";
  CloseComPort();
}

void TLinkController::SendCommand(std::uint8_t command) {
  if (!IsPortOpen()) return;
  const std::array<std::uint8_t, 1> payload{command};
  // A frame that cannot go out now is dropped; the next tick polls again.
  Port.Write(EncodeFrame(payload));
}

void TLinkController::ReadResponses() {
  std::size_t request = QueuedBytes();
  if (request > ReadAreaSize) request = ReadChunkSize;
  std::array<std::uint8_t, ReadAreaSize> area;
  const TReadResult read = Port.Read(std::span(area).first(request));
  if (read.Status != TIoStatus::Ok) return;
  for (std::size_t i = 0; i < read.Count; ++i)
    Rx.DecodeByte(area[i], [this](std::span<const std::uint8_t> frame) { HandleFrame(frame); });
}

void TLinkController::HandleFrame(std::span<const std::uint8_t> buffer) {
  const auto payload = CheckFrame(buffer);
  if (!payload || payload->size() < 2 || (*payload)[0] != CmdStatus) return;
  ServoWinkel = (*payload)[1];
  TicksWithoutReply = 0;
  Outputs.ShowAngle(AngleText(ServoWinkel));
  Outputs.RepaintBild();
}

void TLinkController::PollTick() {
  if (!IsPortOpen()) return;
  // Counts up to one past the limit, so that the angle is taken away once per silence.
  if (TicksWithoutReply <= SilentTickLimit) ++TicksWithoutReply;
  ReadResponses();
  if (Port.IsLost()) {
    LosePort();
    return;
  }
  SendCommand(CmdStatus);
  if (TicksWithoutReply == SilentTickLimit) ShowNoAngle();
}

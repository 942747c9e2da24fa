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
  // The user's choice replaces the port that was waited for.
  LostPortNr = 0;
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
  LostPortNr = 0;
  StatusText = NoPortStatusText;
  CloseComPort();
}

TDiscoveryResult TLinkController::FindComPorts() const {
  return ::FindComPorts(Platform, [this](int n) { return Port.ProbeComPort(n); });
}

TDiscoveryResult TLinkController::FollowPorts() {
  // An adapter pulled and plugged back between two ticks leaves the port held on the old, dead
  // device; what a tick would read finds that out now, before the port is listed as in use.
  if (IsPortOpen()) {
    ReadResponses();
    if (Port.IsLost()) LosePort();
  }
  const std::vector<TPortName> listed = Platform.ListPortNames();
  if (AwaitsLostPort()) {
    const std::string lostName = ComPortName(LostPortNr);
    for (const TPortName& port : listed)
      if (port.Name == lostName) {
        ReopenLostPort();
        break;
      }
  }
  const int inUse = IsPortOpen() ? Port.PortNumber() : 0;
  return ::FindComPorts({listed}, [this, inUse](int n) {
    return n == inUse ? TProbeResult{true, TPortFailure::None} : Port.ProbeComPort(n);
  });
}

// One try, and quiet: the user did not ask for it, so a port that will not open or takes no line
// settings shows no dialog; the status keeps saying "nicht verfügbar!" and the rest is left to the user.
void TLinkController::ReopenLostPort() {
  Port.SetPortNumber(LostPortNr);
  LostPortNr = 0;
  if (Port.OpenComPort() != TOpenOutcome::Opened) {
    Port.CloseComPort();
    Outputs.ShowStatus(StatusText);
    return;
  }
  TicksWithoutReply = 0;
  StatusText = ComPortName(Port.PortNumber()) + " bereit!";
  Outputs.ShowStatus(StatusText);
}

void TLinkController::ShowNoAngle() {
  ServoWinkel = -1;
  Outputs.ShowAngle(AngleText(ServoWinkel));
  Outputs.RepaintBild();
}

void TLinkController::LosePort() {
  // Before the close puts out the status, so that the window can already say the port is waited for.
  LostPortNr = Port.PortNumber();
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

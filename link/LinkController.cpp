// The link controller: the status line of the port in use, the 250 ms poll, and the angle it brings.
#include "link/LinkController.h"

#include <algorithm>
#include <array>

#include "link/Commands.h"

std::string AngleText(int angle) {
  if (angle < 0) return "Servowinkel: ???";
  return "Servowinkel: " + std::to_string(angle) + "° - " + std::to_string(angle + TravelSpan) + "°";
}

TLinkController::TLinkController(TSerialPlatform& platform, TLinkOutputs& outputs)
    : Platform(platform), Outputs(outputs), Port(platform) {}

namespace {

bool HasUsbIdentity(const TPortName& port) { return !port.Serial.empty() && !port.VendorId.empty(); }

bool IsSameAdapter(const TPortName& a, const TPortName& b) {
  return a.Serial == b.Serial && a.VendorId == b.VendorId && a.ProductId == b.ProductId;
}

// The details the port list holds of a port, or only its name.
TPortName DetailsIn(const TDiscoveryResult& ports, const std::string& name) {
  for (const auto* found : {&ports.Listed, &ports.LeftOut})
    for (const TFoundPort& port : *found)
      if (port.Name == name) return port.Details;
  TPortName unlisted;
  unlisted.Name = name;
  return unlisted;
}

}  // namespace

void TLinkController::SelectPort(int n) {
  // The user's choice replaces the port that was waited for.
  LostPortNr = 0;
  RetryPortNr = 0;
  ConnectedAdapter = DetailsIn(PortList, ComPortName(n));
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
  RetryPortNr = 0;
  StatusText = NoPortStatusText;
  CloseComPort();
}

const TDiscoveryResult& TLinkController::FindComPorts() {
  PortList = ::FindComPorts(Platform, [this](int n) { return Port.ProbeComPort(n); });
  return PortList;
}

const TDiscoveryResult& TLinkController::FollowPorts(const std::vector<TPortChange>& changes) {
  // An adapter pulled and plugged back between two ticks leaves the port held on the old, dead
  // device; what a tick would read finds that out now, before the port is listed as in use.
  if (IsPortOpen()) {
    ReadResponses();
    if (Port.IsLost()) LosePort();
  }
  const bool lostTrack = std::any_of(changes.begin(), changes.end(),
                                     [](const TPortChange& c) { return c.Kind == TPortChange::TKind::Unknown; });
  if (lostTrack) {
    FollowAllPorts();
  } else {
    // Only the last word on each port counts: a port that came and went again is not probed, and
    // one announced twice is probed once.
    for (auto change = changes.begin(); change != changes.end(); ++change) {
      const bool saidAgain = std::any_of(std::next(change), changes.end(),
                                         [&](const TPortChange& later) { return later.Port.Name == change->Port.Name; });
      if (!saidAgain) FollowPortChange(*change);
    }
  }
  RetryLostPort();
  return PortList;
}

// Where the adapter and the arrival both tell their USB identity, that decides, whatever the names:
// the kernel gives a returning adapter another number while the old one is still held, and two
// adapters plugged back in the other order swap theirs. Otherwise the name does.
bool TLinkController::IsLostAdapter(const TPortName& port) const {
  if (!AwaitsLostPort()) return false;
  if (HasUsbIdentity(LostAdapter) && HasUsbIdentity(port)) return IsSameAdapter(LostAdapter, port);
  return ComNumberInName(port.Name) == LostPortNr;
}

void TLinkController::FollowAllPorts() {
  const std::vector<TPortName> listed = Platform.ListPortNames();
  if (AwaitsLostPort() && !RetriesLostPort()) {
    for (const TPortName& port : listed)
      if (IsLostAdapter(port)) {
        RetryPortNr = ComNumberInName(port.Name).value_or(0);
        RetryAdapter = port;
        RetriesLeft = LostPortTries;
        break;
      }
  }
  // The port in use is not probed, nor the one about to be opened again: it is put in by its try.
  const int inUse = IsPortOpen() ? Port.PortNumber() : 0;
  PortList = ::FindComPorts({listed}, [this, inUse](int n) {
    return n == inUse || n == RetryPortNr ? TProbeResult{true, TPortFailure::None} : Port.ProbeComPort(n);
  });
}

void TLinkController::FollowPortChange(const TPortChange& change) {
  const int n = ComNumberInName(change.Port.Name).value_or(0);
  if (n <= 0) return;
  TPortName port = change.Port;
  port.Name = ComPortName(n);
  if (change.Kind == TPortChange::TKind::Gone) {
    PortList.Drop(port.Name);
    // Gone again before its port would open: the adapter is waited for once more.
    if (n == RetryPortNr) RetryPortNr = 0;
    return;
  }
  if (IsLostAdapter(port)) {
    RetryPortNr = n;
    RetryAdapter = port;
    RetriesLeft = LostPortTries;
    return;
  }
  TFoundPort found{port.Name, port};
  if (IsPortOpen() && n == Port.PortNumber()) {
    // The port in use is not probed; its probe would fail on the tool's own hold.
  } else if (port.KnownUnusable != TPortFailure::None) {
    found.Failure = port.KnownUnusable;
  } else if (const TProbeResult probed = Port.ProbeComPort(n); !probed) {
    found.Failure = probed.Failure;
  }
  PortList.Put(std::move(found));
}

// Quiet: the user did not ask for it, so a port that will not open or takes no line settings shows
// no dialog; the status keeps saying "nicht verfügbar!", and after the last try the rest is left to
// the user.
void TLinkController::RetryLostPort() {
  if (!RetriesLostPort()) return;
  --RetriesLeft;
  Port.SetPortNumber(RetryPortNr);
  TFoundPort found{ComPortName(RetryPortNr), RetryAdapter};
  if (Port.OpenComPort() == TOpenOutcome::Opened) {
    ConnectedAdapter = RetryAdapter;
    LostPortNr = 0;
    RetryPortNr = 0;
    TicksWithoutReply = 0;
    StatusText = found.Name + " bereit!";
    Outputs.ShowStatus(StatusText);
    PortList.Put(std::move(found));
    return;
  }
  const bool refused = Port.IsPortOpen();
  Port.CloseComPort();
  found.Failure = refused ? TPortFailure::NotSerial : Port.Failure();
  PortList.Put(std::move(found));
  if (RetriesLeft > 0) return;
  LostPortNr = 0;
  RetryPortNr = 0;
  // The status stays; its hint now gives the last failure instead of the wait.
  Outputs.ShowStatus(StatusText);
}

void TLinkController::ShowNoAngle() {
  ServoWinkel = -1;
  Outputs.ShowAngle(AngleText(ServoWinkel));
  Outputs.RepaintBild();
}

void TLinkController::LosePort() {
  // Before the close puts out the status, so that the window can already say the port is waited for.
  LostPortNr = PortsAnnounced ? Port.PortNumber() : 0;
  LostAdapter = ConnectedAdapter;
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

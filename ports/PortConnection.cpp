// The one open port: open with the fixed line configuration, close, probe, and the status line.
#include "link/LinkController.h"
#include "ports/LineSettings.h"

std::string ComPortName(int n) { return "COM" + std::to_string(n); }

TLinkController::TLinkController(TSerialPlatform& platform, TLinkOutputs& outputs)
    : Platform(platform), Outputs(outputs) {}

TLinkController::~TLinkController() {
  // The window closes the port itself; this only keeps the descriptor from leaking.
  if (IsPortOpen()) Platform.Close(ComHandle, false);
}

void TLinkController::SelectPort(int n) {
  if (n >= 1 && n <= 255) {
    ComPortNr = n;
    OpenComPort();
    return;
  }
  ComPortNr = 0;
  // The label must not go on naming a port that is being closed.
  StatusText = NoPortStatusText;
  CloseComPort();
}

bool TLinkController::ConfigurePort(TPortHandle h) const {
  return Platform.SetLineSettings(h, LineSettings(BaudIndex)) && Platform.SetTimeouts(h, CommTimeouts) &&
         Platform.SetEventMask(h, EvRxChar);
}

void TLinkController::OpenComPort() {
  StatusText = NoPortStatusText;
  CloseComPort();
  const TOpenResult opened = Platform.Open(ComPortNr);
  ComHandle = opened.Handle;
  LastFailure = opened.Failure;
  TicksWithoutReply = 0;
  if (!IsPortOpen()) {
    StatusText = ComPortName(ComPortNr) + " nicht verfügbar!";
  } else {
    StatusText = ComPortName(ComPortNr) + " bereit!";
    // Ticks go on while the dialog is open; they poll the port just opened.
    if (!ConfigurePort(ComHandle)) Outputs.ShowError("Initialisierungsfehler an " + ComPortName(ComPortNr) + "!");
  }
  Outputs.ShowStatus(StatusText);
}

void TLinkController::CloseComPort() {
  if (IsPortOpen()) {
    Platform.Close(ComHandle, false);
    ComHandle = InvalidPortHandle;
  }
  PortLost = false;
  Outputs.ShowStatus(StatusText);
  // The angle belongs to the port just closed: no label or drawing may go on showing it.
  ShowNoAngle();
}

void TLinkController::ShowNoAngle() {
  ServoWinkel = -1;
  Outputs.ShowAngle(AngleText(ServoWinkel));
  Outputs.RepaintBild();
}

void TLinkController::LosePort() {
  LastFailure = TPortFailure::Gone;
  StatusText = ComPortName(ComPortNr) + " nicht verfügbar!";
  CloseComPort();
}

TProbeResult TLinkController::ProbeComPort(int n) const {
  const TOpenResult opened = Platform.Open(n);
  if (opened.Handle == InvalidPortHandle) return {false, opened.Failure};
  const bool configured = ConfigurePort(opened.Handle);
  Platform.Close(opened.Handle, true);
  return {configured, configured ? TPortFailure::None : TPortFailure::NotSerial};
}

std::size_t TLinkController::QueuedBytes() {
  if (!IsPortOpen()) return 0;
  const TQueuedResult queued = Platform.QueuedBytes(ComHandle);
  if (queued.Status == TIoStatus::Gone) PortLost = true;
  return queued.Status == TIoStatus::Ok ? queued.Count : 0;
}

// Commands and polling: the status request on every tick, its replies, and the angle they carry.
#include "link/LinkController.h"

#include <array>

#include "link/Commands.h"

std::string AngleText(int angle) {
  if (angle < 0) return "Servowinkel: ???";
  return "Servowinkel: " + std::to_string(angle) + "° - " + std::to_string(angle + TravelSpan) + "°";
}

void TLinkController::SendCommand(std::uint8_t command) {
  if (!IsPortOpen()) return;
  const std::array<std::uint8_t, 1> payload{command};
  // A frame that cannot go out now is dropped; the next tick polls again.
  Platform.Write(ComHandle, EncodeFrame(payload));
}

void TLinkController::ReadResponses() {
  std::size_t request = QueuedBytes();
  if (request > ReadAreaSize) request = ReadChunkSize;
  std::array<std::uint8_t, ReadAreaSize> area;
  const TReadResult read = Platform.Read(ComHandle, std::span(area).first(request));
  if (read.Status == TIoStatus::Gone) PortLost = true;
  if (read.Status != TIoStatus::Ok) return;
  for (std::size_t i = 0; i < read.Count; ++i)
    DecodeByte(area[i], [this](std::span<const std::uint8_t> frame) { HandleFrame(frame); });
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
  if (PortLost) {
    LosePort();
    return;
  }
  SendCommand(CmdStatus);
  if (TicksWithoutReply == SilentTickLimit) ShowNoAngle();
}

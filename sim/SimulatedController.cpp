// The simulated servo controller: what stands in for the real one in tests and the demo.
#include "sim/SimulatedController.h"

#include <algorithm>
#include <array>

#include "link/Commands.h"
#include "link/LockTypes.h"

namespace {

// A frame's wire bytes are at most twice its unstuffed bytes plus the two ENDs; anything
// longer is a frame the decoder throws away anyway.
constexpr std::size_t WireLimit = 2 * RxBufferLimit + 2;

}  // namespace

TBytes TSimulatedController::StatusReply(int angle) {
  const std::array<std::uint8_t, 2> payload{CmdStatus, static_cast<std::uint8_t>(angle)};
  return EncodeFrame(payload);
}

TBytes TSimulatedController::Receive(std::span<const std::uint8_t> bytes) {
  TBytes replies;
  for (const std::uint8_t b : bytes) {
    if (Wire.size() < WireLimit) Wire.push_back(b);
    Decoder.DecodeByte(b, [&](std::span<const std::uint8_t> buffer) { HandleFrame(buffer, replies); });
    // The closing END may open the next frame.
    if (b == End) Wire.assign(1, End);
  }
  return replies;
}

void TSimulatedController::HandleFrame(std::span<const std::uint8_t> buffer, TBytes& replies) {
  Frames.push_back(Wire);
  const auto payload = CheckFrame(buffer);
  // Every command is one byte; the controller ignores anything else.
  if (!payload || payload->size() != 1) return;
  switch ((*payload)[0]) {
    case CmdStatus:
      if (!Silent) {
        const TBytes reply = StatusReply(Angle);
        replies.insert(replies.end(), reply.begin(), reply.end());
      }
      break;
    case CmdPlus: Angle = std::min(Angle + 1, 255); break;
    case CmdMinus: Angle = std::max(Angle - 1, 0); break;
    default:
      if (const TLockType* lock = LockTypeOfDefault((*payload)[0])) Angle = lock->FirstAngle;
      break;
  }
}

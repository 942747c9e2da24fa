// Arbitrary bytes from the line through the frame decoder and the reply handling of the link controller.
#include <cstddef>
#include <cstdint>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/LinkController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFakeSerialPlatform platform;
  platform.Present = {3};
  TRecordingOutputs outputs;
  TLinkController link(platform, outputs);
  link.SelectPort(3);
  // The first byte splits the input into two reads, so frames cross read boundaries.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  platform.Receive(TBytes(data, data + cut));
  link.PollTick();
  platform.Receive(TBytes(data + cut, data + size));
  link.PollTick();
  if (link.Angle() < -1 || link.Angle() > 255) __builtin_trap();
  if (outputs.Angles.size() != static_cast<std::size_t>(outputs.Repaints)) __builtin_trap();
  // The decoder itself, byte by byte: its buffer never passes its bound.
  TFrameDecoder decoder;
  for (std::size_t i = 0; i < size; ++i) {
    decoder.DecodeByte(data[i], [](std::span<const std::uint8_t>) {});
    if (decoder.RxBuffer.size() > RxBufferLimit) __builtin_trap();
  }
  return 0;
}

// What a poll tick costs: decoding a burst that fills the read area, and one tick with a status reply waiting.
#include <benchmark/benchmark.h>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/Commands.h"
#include "link/LinkController.h"

namespace {

// Status replies back to back, as a chatty controller would send them.
TBytes Burst(std::size_t size) {
  TBytes burst;
  for (std::uint8_t a = 0; burst.size() < size; ++a) {
    const TBytes frame = EncodeFrame(TBytes{CmdStatus, a});
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  burst.resize(size);
  return burst;
}

void BM_DecodeBurst65536(benchmark::State& state) {
  const TBytes burst = Burst(65536);
  TFrameDecoder decoder;
  std::size_t frames = 0;
  for (auto _ : state) {
    for (std::uint8_t b : burst) decoder.DecodeByte(b, [&](std::span<const std::uint8_t>) { ++frames; });
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_DecodeBurst65536)->Unit(benchmark::kMicrosecond);

// Repaints and texts cost nothing here, so the figure is the controller's own share of a tick.
class TQuietOutputs : public TLinkOutputs {
 public:
  void ShowStatus(const std::string&) override {}
  void ShowAngle(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
  void RepaintBild() override {}
  void ShowError(const std::string&) override {}
};

void BM_PollTickWithReply(benchmark::State& state) {
  TFakeSerialPlatform platform;
  platform.Present = {3};
  TQuietOutputs outputs;
  TLinkController link(platform, outputs);
  link.SelectPort(3);
  const TBytes reply = EncodeFrame(TBytes{CmdStatus, 80});
  for (auto _ : state) {
    platform.Receive(reply);
    link.PollTick();
    platform.Written.clear();
    platform.ReadRequests.clear();
  }
  if (link.Angle() != 80) state.SkipWithError("the reply was not handled");
}
BENCHMARK(BM_PollTickWithReply)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();

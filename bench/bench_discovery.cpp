// One discovery run over 34 candidates, of which only two ports can be used: the refresh the
// window waits for. Once with the probe decided in memory (merging and parsing alone), once with
// the Linux platform probing pseudo-terminals and missing device nodes (the system calls' share).
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ports/PortDiscovery.h"
#include "ports/linux/LinuxSerialPlatform.h"

namespace {

constexpr int FailingCount = 32;
constexpr int FirstWorking = 33;
constexpr int WorkingCount = 2;

std::vector<TPortInfo> CandidateNames() {
  std::vector<TPortInfo> names;
  for (int n = 1; n <= FailingCount + WorkingCount; ++n)
    names.push_back({"COM" + std::to_string(n), "/dev/ttyQ" + std::to_string(n), "Vendor", "Model", ""});
  return names;
}

bool IsWorking(int n) { return n >= FirstWorking && n < FirstWorking + WorkingCount; }

// Pseudo-terminals for the working ports; the master sides stay open so that the slaves can be probed.
class TPtyPair {
 public:
  TPtyPair() {
    char name[256] = {};
    if (::openpty(&Master, &Slave, name, nullptr, nullptr) == 0) SlavePath = name;
  }
  ~TPtyPair() {
    if (Slave >= 0) ::close(Slave);
    if (Master >= 0) ::close(Master);
  }
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  std::string SlavePath;

 private:
  int Master = -1;
  int Slave = -1;
};

void BM_DiscoveryProbedInMemory(benchmark::State& state) {
  const std::vector<std::vector<TPortInfo>> sources{CandidateNames()};
  const TPortProbe probe = [](int n) {
    return IsWorking(n) ? TProbeResult{true, TPortFailure::None} : TProbeResult{false, TPortFailure::NoDevice};
  };
  for (auto _ : state) {
    TDiscoveryResult result = FindComPorts(sources, probe);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DiscoveryProbedInMemory);

void BM_DiscoveryProbedOnPtys(benchmark::State& state) {
  TPtyPair first;
  TPtyPair second;
  if (first.SlavePath.empty() || second.SlavePath.empty()) {
    state.SkipWithError("no pseudo-terminals");
    return;
  }
  const std::map<int, std::string> working{{FirstWorking, first.SlavePath}, {FirstWorking + 1, second.SlavePath}};
  // The failing ports point into a directory that does not exist: they fail in open(), as a
  // listed device that has gone does, and never reach a real device.
  TLinuxSerialPlatform platform([&](int n) -> std::optional<std::string> {
    const auto found = working.find(n);
    if (found != working.end()) return found->second;
    return "/nonexistent-quorvel-bench/ttyQ" + std::to_string(n);
  });
  const TPortConnection connection(platform);
  const std::vector<std::vector<TPortInfo>> sources{CandidateNames()};
  for (auto _ : state) {
    TDiscoveryResult result = FindComPorts(sources, [&](int n) { return connection.ProbeComPort(n); });
    if (result.Listed.size() != WorkingCount) {
      state.SkipWithError("the pseudo-terminals did not pass the probe");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DiscoveryProbedOnPtys);

}  // namespace

BENCHMARK_MAIN();

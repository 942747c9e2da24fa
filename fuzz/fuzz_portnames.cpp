// Arbitrary port name lists, as the registry and the spooler could report them, through the merge of
// the candidates and the parsing of their numbers.
//
// Input: sources separated by NUL bytes, names within a source by newlines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/PortDiscovery.h"

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "%.4d" of a non-negative number: at least four digits, zero-padded, no other leading zero.
bool IsCandidateKey(const std::string& key) {
  if (key.size() < 4) return false;
  for (const char c : key) {
    if (c < '0' || c > '9') return false;
  }
  char formatted[16];
  std::snprintf(formatted, sizeof formatted, "%.4d", PortNumberOf(key));
  return key == formatted;
}

// "COM" and a positive number in decimal without leading zeros.
bool IsListedName(const std::string& name) {
  if (name.size() < 4 || !name.starts_with("COM") || name[3] == '0') return false;
  const std::string_view digits = std::string_view(name).substr(3);
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return PortNumberOf(digits) > 0 && ComPortName(PortNumberOf(digits)) == name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::vector<TPortName>> sources;
  TPortCandidates candidates;
  for (const std::string_view source : Split(input, '\0')) {
    std::vector<TPortName>& names = sources.emplace_back();
    for (const std::string_view name : Split(source, '\n')) {
      names.push_back(TPortName{std::string(name), {}, {}, {}, {}});
      candidates.AddPortCandidate(names.back());
    }
  }

  const std::vector<std::string>& keys = candidates.Keys();
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) __builtin_trap();
  for (const std::string& key : keys) {
    if (!IsCandidateKey(key)) __builtin_trap();
  }

  // Every other number passes its probe, so that both the listed and the left-out path run.
  std::vector<int> probed;
  const TDiscoveryResult result = FindComPorts(sources, [&](int n) {
    probed.push_back(n);
    return TProbeResult{n % 2 == 0, n % 2 == 0 ? TPortFailure::None : TPortFailure::NoDevice};
  });
  for (const int n : probed) {
    if (n <= 0) __builtin_trap();
  }
  if (result.Names.size() + result.LeftOut.size() != probed.size() || probed.size() > keys.size()) __builtin_trap();
  for (const std::string& name : result.Names) {
    if (!IsListedName(name)) __builtin_trap();
  }
  return 0;
}

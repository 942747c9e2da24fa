// The candidate list of one discovery run, merged from the names the system lists, and the numbers
// that "COM" names carry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/SerialPlatform.h"

// The number at the start of text, as "COM" names carry it: leading decimal digits, 0 when none.
int PortNumberOf(std::string_view text);

// The number of a port name as the system lists it ("COM3", "com5:"); nothing for a name that does
// not start with "COM", 0 for one without a number.
std::optional<int> ComNumberInName(std::string_view name);

// "%.4d" keys in order of first discovery, no duplicates.
class TPortCandidates {
 public:
  void AddPortCandidate(const TPortInfo& port);
  const std::vector<std::string>& Keys() const { return CandidateKeys; }
  // The port whose name first brought the key in.
  const TPortInfo& InfoOf(std::size_t index) const { return CandidateInfos[index]; }

 private:
  std::vector<std::string> CandidateKeys;
  std::vector<TPortInfo> CandidateInfos;
};

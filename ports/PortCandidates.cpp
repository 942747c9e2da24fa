// The candidates of one discovery run: names the system lists, merged under "%.4d" keys.
#include "ports/PortCandidates.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

int PortNumberOf(std::string_view text) {
  constexpr long long Limit = std::numeric_limits<int>::max();
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // A number too large for the port number saturates; it stays positive and simply fails its probe.
    value = std::min(value * 10 + (c - '0'), Limit);
  }
  return static_cast<int>(value);
}

namespace {

bool StartsWithCom(std::string_view name) {
  if (name.size() < 3) return false;
  const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  return upper(name[0]) == 'C' && upper(name[1]) == 'O' && upper(name[2]) == 'M';
}

std::string CandidateKey(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%.4d", n);
  return key;
}

}  // namespace

std::optional<int> ComNumberInName(std::string_view name) {
  if (!StartsWithCom(name)) return std::nullopt;
  std::string_view rest = name.substr(3);
  // Names such as "COM1:" carry a colon; in "COM:" it is the rest's first character and nothing is cut.
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon != 0) rest = rest.substr(0, colon);
  return PortNumberOf(rest);
}

void TPortCandidates::AddPortCandidate(const TPortInfo& port) {
  const std::optional<int> number = ComNumberInName(port.Name);
  if (!number) return;
  std::string key = CandidateKey(*number);
  if (std::find(CandidateKeys.begin(), CandidateKeys.end(), key) != CandidateKeys.end()) return;
  CandidateKeys.push_back(std::move(key));
  CandidateInfos.push_back(port);
}

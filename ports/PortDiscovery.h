// Port discovery: the COM ports that can be used right now, from the names the system lists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/PortConnection.h"
#include "ports/SerialPlatform.h"

// The number at the start of text, as "COM" names carry it: leading decimal digits, 0 when none.
int PortNumberOf(std::string_view text);

// The number of a port name as the system lists it ("COM3", "com5:"); nothing for a name that does
// not start with "COM", 0 for one without a number.
std::optional<int> ComNumberInName(std::string_view name);

// The candidate list of one discovery run: "%.4d" keys in order of first discovery, no duplicates.
class TPortCandidates {
 public:
  void AddPortCandidate(const TPortName& port);
  const std::vector<std::string>& Keys() const { return CandidateKeys; }
  // The details of the name that first brought the key in.
  const TPortName& DetailsOf(std::size_t index) const { return CandidateDetails[index]; }

 private:
  std::vector<std::string> CandidateKeys;
  std::vector<TPortName> CandidateDetails;
};

struct TFoundPort {
  std::string Name;  // "COM33"
  TPortName Details;
  TPortFailure Failure = TPortFailure::None;  // why it was left out
};

struct TDiscoveryResult {
  std::vector<std::string> Names;   // what the port list shows, in discovery order
  std::vector<TFoundPort> Listed;   // the same ports, with their details
  std::vector<TFoundPort> LeftOut;  // candidates whose probe failed, with the cause

  // One port changed, every other entry stays as it was found: the port leaves the result...
  void Drop(const std::string& name);
  // ...or takes its place again, listed when it has no failure, else left out; in front of the
  // first entry with a higher number.
  void Put(TFoundPort port);
};

using TPortProbe = std::function<TProbeResult(int)>;

// Each source is one list of names as the system gives them ("COM3", "com5:", "LPT1:").
TDiscoveryResult FindComPorts(const std::vector<std::vector<TPortName>>& sources, const TPortProbe& probe);

// The tool's own discovery: the platform's list, each name probed.
TDiscoveryResult FindComPorts(TSerialPlatform& platform, const TPortProbe& probe);

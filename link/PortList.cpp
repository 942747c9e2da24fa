// The port list: the user's refresh and the system's announcements, one record per port.
#include "link/PortList.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "ports/PortDiscovery.h"

namespace {

// The port a system name stands for, under the name the list gives it; nothing for a name that is
// no port of the tool.
std::optional<TPortInfo> AsComPort(const TPortInfo& port) {
  const int n = ComNumberInName(port.Name).value_or(0);
  if (n <= 0) return std::nullopt;
  TPortInfo named = port;
  named.Name = ComPortName(n);
  return named;
}

}  // namespace

TPortList::TPortList(TSerialPlatform& platform, const TPortConnection& connection)
    : Platform(platform), Connection(connection) {}

TPortInfo TPortList::InfoOf(const std::string& name) const {
  if (const TFoundPort* found = Found.Find(name)) return found->Port;
  TPortInfo unlisted;
  unlisted.Name = name;
  return unlisted;
}

const TDiscoveryResult& TPortList::Refresh() {
  Found = FindComPorts(Platform, [this](int n) { return Connection.ProbeComPort(n); });
  return Found;
}

// Its probe would fail on the tool's own hold: the same answer, without touching the port.
TProbeResult TPortList::ProbeUnlessInUse(int n) const {
  if (Connection.IsPortOpen() && n == Connection.PortNumber()) return {false, TPortFailure::HeldHere};
  return Connection.ProbeComPort(n);
}

void TPortList::Follow(const std::vector<TPortChange>& changes, TPortClaimant& claimant) {
  const bool lostTrack = std::any_of(changes.begin(), changes.end(),
                                     [](const TPortChange& c) { return c.Kind == TPortChange::TKind::Unknown; });
  if (lostTrack) {
    Relist(claimant);
    return;
  }
  // A port that came and went again is not probed, and one announced twice is probed once.
  for (auto change = changes.begin(); change != changes.end(); ++change) {
    const bool saidAgain = std::any_of(std::next(change), changes.end(),
                                       [&](const TPortChange& later) { return later.Port.Name == change->Port.Name; });
    if (!saidAgain) FollowChange(*change, claimant);
  }
}

void TPortList::Relist(TPortClaimant& claimant) {
  std::vector<TPortInfo> listed;
  for (const TPortInfo& port : Platform.ListPortNames()) {
    const std::optional<TPortInfo> named = AsComPort(port);
    if (!named || !claimant.TakesArrival(*named)) listed.push_back(port);
  }
  Found = FindComPorts({listed}, [this](int n) { return ProbeUnlessInUse(n); });
}

void TPortList::FollowChange(const TPortChange& change, TPortClaimant& claimant) {
  const std::optional<TPortInfo> port = AsComPort(change.Port);
  if (!port) return;
  const int n = ComNumberInName(port->Name).value_or(0);
  if (change.Kind == TPortChange::TKind::Gone) {
    Found.Drop(port->Name);
    claimant.PortGone(n);
    return;
  }
  if (claimant.TakesArrival(*port)) return;
  TFoundPort found{*port};
  if (port->KnownUnusable != TPortFailure::None) {
    found.Failure = port->KnownUnusable;
  } else if (const TProbeResult probed = ProbeUnlessInUse(n); !probed) {
    found.Failure = probed.Failure;
  }
  Found.Put(std::move(found));
}

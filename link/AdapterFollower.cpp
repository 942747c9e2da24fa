// Following the adapters the system announces: the port list, and the adapter of a port lost to an unplug.
#include "link/AdapterFollower.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

bool HasUsbIdentity(const TPortName& port) { return !port.Serial.empty() && !port.VendorId.empty(); }

// An adapter with several ports gives each the same serial number and ids: the port's place on the
// adapter tells them apart.
bool IsSameAdapterPort(const TPortName& a, const TPortName& b) {
  return a.Serial == b.Serial && a.VendorId == b.VendorId && a.ProductId == b.ProductId &&
         a.PortOnAdapter == b.PortOnAdapter;
}

// The details the port list holds of a port, or only its name.
TPortName DetailsIn(const TDiscoveryResult& ports, const std::string& name) {
  for (const auto* found : {&ports.Listed, &ports.LeftOut})
    for (const TFoundPort& port : *found)
      if (port.Name == name) return port.Details;
  TPortName unlisted;
  unlisted.Name = name;
  return unlisted;
}

}  // namespace

TAdapterFollower::TAdapterFollower(TSerialPlatform& platform, const TPortConnection& connection)
    : Platform(platform), Connection(connection) {}

const TDiscoveryResult& TAdapterFollower::Refreshed(TDiscoveryResult found) {
  PortList = std::move(found);
  return PortList;
}

void TAdapterFollower::Connected(const std::string& name) {
  StopWaiting();
  ConnectedAdapter = DetailsIn(PortList, name);
}

void TAdapterFollower::StopWaiting() {
  LostPortNr = 0;
  RetryPortNr = 0;
}

void TAdapterFollower::Lost(int portNr) {
  // Without announcements nothing would tell that it is back: the user connects again.
  LostPortNr = PortsAnnounced ? portNr : 0;
  LostAdapter = ConnectedAdapter;
}

// Where the adapter and the arrival both tell their USB identity, that decides, whatever the names:
// the kernel gives a returning adapter another number while the old one is still held, and two
// adapters plugged back in the other order swap theirs. Otherwise the name does.
bool TAdapterFollower::IsLostAdapter(const TPortName& port) const {
  if (!AwaitsLostPort()) return false;
  if (HasUsbIdentity(LostAdapter) && HasUsbIdentity(port)) return IsSameAdapterPort(LostAdapter, port);
  return ComNumberInName(port.Name) == LostPortNr;
}

void TAdapterFollower::Retry(int portNr, const TPortName& port) {
  RetryPortNr = portNr;
  RetryAdapter = port;
  RetriesLeft = LostPortTries;
}

void TAdapterFollower::Follow(const std::vector<TPortChange>& changes) {
  const bool lostTrack = std::any_of(changes.begin(), changes.end(),
                                     [](const TPortChange& c) { return c.Kind == TPortChange::TKind::Unknown; });
  if (lostTrack) {
    FollowAllPorts();
    return;
  }
  // A port that came and went again is not probed, and one announced twice is probed once.
  for (auto change = changes.begin(); change != changes.end(); ++change) {
    const bool saidAgain = std::any_of(std::next(change), changes.end(),
                                       [&](const TPortChange& later) { return later.Port.Name == change->Port.Name; });
    if (!saidAgain) FollowPortChange(*change);
  }
}

void TAdapterFollower::FollowAllPorts() {
  const std::vector<TPortName> listed = Platform.ListPortNames();
  if (AwaitsLostPort() && !RetriesLostPort()) {
    const auto back =
        std::find_if(listed.begin(), listed.end(), [this](const TPortName& port) { return IsLostAdapter(port); });
    if (back != listed.end()) Retry(ComNumberInName(back->Name).value_or(0), *back);
  }
  // The port in use is not probed, nor the one about to be opened again: it is put in by its try.
  const int inUse = Connection.IsPortOpen() ? Connection.PortNumber() : 0;
  PortList = ::FindComPorts({listed}, [this, inUse](int n) {
    return n == inUse || n == RetryPortNr ? TProbeResult{true, TPortFailure::None} : Connection.ProbeComPort(n);
  });
}

void TAdapterFollower::FollowPortChange(const TPortChange& change) {
  const int n = ComNumberInName(change.Port.Name).value_or(0);
  if (n <= 0) return;
  TPortName port = change.Port;
  port.Name = ComPortName(n);
  if (change.Kind == TPortChange::TKind::Gone) {
    PortList.Drop(port.Name);
    // Gone again before its port would open: the adapter is waited for once more.
    if (n == RetryPortNr) RetryPortNr = 0;
    return;
  }
  // The first of the adapter's ports to come back is the one tried (its tries start again when it
  // is announced again); any other arrival, even one that tells too little to be told apart from
  // it, is listed as every arrival is.
  if (IsLostAdapter(port) && (!RetriesLostPort() || n == RetryPortNr)) {
    Retry(n, port);
    return;
  }
  TFoundPort found{port.Name, port};
  if (Connection.IsPortOpen() && n == Connection.PortNumber()) {
    // The port in use is not probed; its probe would fail on the tool's own hold.
  } else if (port.KnownUnusable != TPortFailure::None) {
    found.Failure = port.KnownUnusable;
  } else if (const TProbeResult probed = Connection.ProbeComPort(n); !probed) {
    found.Failure = probed.Failure;
  }
  PortList.Put(std::move(found));
}

void TAdapterFollower::TryOpened() {
  PortList.Put({ComPortName(RetryPortNr), RetryAdapter});
  StopWaiting();
  ConnectedAdapter = RetryAdapter;
}

bool TAdapterFollower::TryFailed(TPortFailure failure) {
  PortList.Put({ComPortName(RetryPortNr), RetryAdapter, failure});
  if (--RetriesLeft > 0) return true;
  StopWaiting();
  return false;
}

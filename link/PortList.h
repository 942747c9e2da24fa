// The port list: what the user's refresh finds, and from then on what the system announces. One
// record per port, listed or left out with its cause.
#pragma once

#include <vector>

#include "ports/PortConnection.h"
#include "ports/PortDiscovery.h"
#include "ports/PortWatcher.h"
#include "ports/SerialPlatform.h"

// Whoever follows a port of their own among the system's changes. A port taken on its arrival is
// neither probed nor listed here: its taker tries it and puts its entry.
class TPortClaimant {
 public:
  virtual bool TakesArrival(const TPortInfo& port) = 0;
  virtual void PortGone(int portNr) = 0;

 protected:
  ~TPortClaimant() = default;
};

class TPortList {
 public:
  // The list probes the platform's ports through the connection, whose own port it leaves alone;
  // the connection itself stays the link controller's to open and close.
  TPortList(TSerialPlatform& platform, const TPortConnection& connection);
  TPortList(const TPortList&) = delete;
  TPortList& operator=(const TPortList&) = delete;

  const TDiscoveryResult& Ports() const { return Found; }
  // What the list holds of port number n, or only its name and number.
  TPortInfo InfoOf(int n) const;

  // The user's refresh: every port the system lists is probed, the one in use as well, which fails
  // its probe as held by this tool.
  const TDiscoveryResult& Refresh();
  // The system's changes. Only the last word on each port counts. A port that arrived is probed and
  // listed unless the claimant takes it; one that went is dropped; every other entry stays as it
  // was. Lost announcements make one full refresh. The port in use is not probed: it is left out,
  // held by this tool, as the user's refresh finds it.
  void Follow(const std::vector<TPortChange>& changes, TPortClaimant& claimant);
  // A port tried outside the list, as its try found it.
  void Put(TFoundPort port) { Found.Put(std::move(port)); }

 private:
  TSerialPlatform& Platform;
  const TPortConnection& Connection;
  TDiscoveryResult Found;

  TProbeResult ProbeUnlessInUse(int n) const;
  void Relist(TPortClaimant& claimant);
  void FollowChange(const TPortChange& change, TPortClaimant& claimant);
};

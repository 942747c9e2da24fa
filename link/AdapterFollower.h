// Following the adapters the system announces: the port list takes in what arrives and lets go of
// what is gone, and the adapter of a port lost to an unplug is known again when it is back, under
// whatever name, so that its port can be opened again.
#pragma once

#include <string>
#include <vector>

#include "ports/PortConnection.h"
#include "ports/PortDiscovery.h"
#include "ports/PortWatcher.h"
#include "ports/SerialPlatform.h"

class TAdapterFollower {
 public:
  // A port that will not open at once is tried again this often, once per poll tick: about 5 s.
  static constexpr int LostPortTries = 20;

  // The follower lists the platform's ports and probes them through the connection, whose own port
  // it leaves alone; the connection itself stays the link controller's to open and close.
  TAdapterFollower(TSerialPlatform& platform, const TPortConnection& connection);
  TAdapterFollower(const TAdapterFollower&) = delete;
  TAdapterFollower& operator=(const TAdapterFollower&) = delete;

  // The port list as last found or followed.
  const TDiscoveryResult& Ports() const { return PortList; }
  // The user's refresh: its result is the port list from now on.
  const TDiscoveryResult& Refreshed(TDiscoveryResult found);

  // The system announces ports coming and going: from now on a port lost to an unplug is waited for.
  void FollowAnnouncedPorts() { PortsAnnounced = true; }
  // The user connects to a port (or to none): nothing is waited for any more, and the port's
  // adapter is the one the port list tells of.
  void Connected(const std::string& name);
  // "Trennen": nothing is waited for any more.
  void StopWaiting();
  // The port in use was lost to an unplug; its adapter is waited for where the system announces ports.
  void Lost(int portNr);
  bool AwaitsLostPort() const { return LostPortNr != 0; }
  // The lost adapter is back, and its port is to be opened (again) on the next try.
  bool RetriesLostPort() const { return RetryPortNr != 0; }
  // The number of that port, 0 while there is none.
  int PortToRetry() const { return RetryPortNr; }

  // The system's changes. Only the last word on each port counts. A port that arrived is probed and
  // listed, unless it is the lost adapter's, which is left to the next try; one that went is
  // dropped; every other entry stays as it was. Lost announcements make one full refresh, in which
  // the port in use is not probed.
  void Follow(const std::vector<TPortChange>& changes);
  // The try opened the port: it is the port in use from now on.
  void TryOpened();
  // The try failed; false once the tries are used up, when nothing is waited for any more.
  bool TryFailed(TPortFailure failure);

 private:
  TSerialPlatform& Platform;
  const TPortConnection& Connection;
  TDiscoveryResult PortList;
  bool PortsAnnounced = false;
  // The port in use as the port list told of it, so that its adapter can be known again.
  TPortName ConnectedAdapter;
  // The port lost to an unplug that is to be opened again when it is back (0 for none), and its adapter.
  int LostPortNr = 0;
  TPortName LostAdapter;
  // Where the lost adapter came back (0 while it is not), and the tries left there.
  int RetryPortNr = 0;
  TPortName RetryAdapter;
  int RetriesLeft = 0;

  bool IsLostAdapter(const TPortName& port) const;
  void Retry(int portNr, const TPortName& port);
  void FollowAllPorts();
  void FollowPortChange(const TPortChange& change);
};

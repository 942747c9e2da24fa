// Serves the simulated servo controller on the master side of a pseudo-terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/Frame.h"
#include "sim/SimulatedController.h"

// The server owns the descriptor it is given: it makes it non-blocking and closes it on HangUp
// and on destruction. To serve a descriptor that something else must keep open (a umockdev
// testbed's device), give it a dup() of that descriptor.
class TSimServer {
 public:
  explicit TSimServer(int masterFd);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  TSimulatedController Controller;

  // Reads everything the line holds now, lets the controller answer it and sends what fits;
  // never waits. Bytes that do not fit yet stay pending for the next call.
  void Pump();
  // Sends bytes as they are, past the controller: garbage, bad checksums, split frames, floods.
  void SendRaw(std::span<const std::uint8_t> bytes);
  // Closes the master, so that the tool's side sees the device go away.
  void HangUp();

  bool IsHungUp() const { return MasterFd < 0; }
  int Fd() const { return MasterFd; }
  // Bytes waiting for room on the line.
  std::size_t PendingBytes() const { return Pending.size(); }

 private:
  int MasterFd;
  TBytes Pending;

  void Flush();
};

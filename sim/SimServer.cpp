// Serves the simulated servo controller on the master side of a pseudo-terminal.
#include "sim/SimServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

TSimServer::TSimServer(int masterFd) : MasterFd(masterFd) {
  // A test pumps the server on its own thread between the tool's steps; it must never wait there.
  const int flags = ::fcntl(MasterFd, F_GETFL);
  if (flags >= 0) ::fcntl(MasterFd, F_SETFL, flags | O_NONBLOCK);
}

TSimServer::~TSimServer() { HangUp(); }

void TSimServer::Pump() {
  std::array<std::uint8_t, 4096> area;
  while (!IsHungUp()) {
    const ssize_t n = ::read(MasterFd, area.data(), area.size());
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more now. EIO: no one has the slave side open at the moment.
    if (n <= 0) break;
    const TBytes replies = Controller.Receive(std::span(area).first(static_cast<std::size_t>(n)));
    Pending.insert(Pending.end(), replies.begin(), replies.end());
  }
  Flush();
}

void TSimServer::SendRaw(std::span<const std::uint8_t> bytes) {
  Pending.insert(Pending.end(), bytes.begin(), bytes.end());
  Flush();
}

void TSimServer::HangUp() {
  if (IsHungUp()) return;
  ::close(MasterFd);
  MasterFd = -1;
  Pending.clear();
}

void TSimServer::Flush() {
  while (!IsHungUp() && !Pending.empty()) {
    const ssize_t n = ::write(MasterFd, Pending.data(), Pending.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    Pending.erase(Pending.begin(), Pending.begin() + n);
  }
}

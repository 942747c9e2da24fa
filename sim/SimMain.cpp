// quorvel_sim: the simulated servo controller on a new pseudo-terminal, until it is killed.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sim/SimServer.h"

int main() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("quorvel_sim: pseudo-terminal");
    return 1;
  }
  const char* slavePath = ::ptsname(master);
  if (slavePath == nullptr) {
    std::perror("quorvel_sim: ptsname");
    return 1;
  }
  // Holding the slave open keeps the master from reading as hung up between the tool's opens,
  // which would turn the poll below into a busy loop.
  const int keepSlave = ::open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keepSlave < 0) {
    std::perror("quorvel_sim: slave");
    return 1;
  }
  std::printf("%s\n", slavePath);
  std::fflush(stdout);

  TSimServer server(master);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (server.PendingBytes() > 0) p.events |= POLLOUT;
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) {
      std::perror("quorvel_sim: poll");
      return 1;
    }
    server.Pump();
  }
}

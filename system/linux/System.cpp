// What the program asks of Linux: termios with the COM device table for the port, udev's
// announcements for the port list, and the termination signals taken into the event loop. The tool
// links the system's Qt, whose plugins are the system's, and the window's faces are the system's
// copies, which the package depends on: nothing is asked for them, not even of Qt, which would
// build its whole font database before the window shows.
//
// SIGTERM (the desktop session ending), SIGINT and SIGHUP (a terminal) end the tool through its
// windows' close. A signal handler may do next to nothing, so it only writes a byte into a pipe;
// the window's event loop reads it and closes the windows there. SIGINT and SIGHUP that were ignored
// when the tool started (nohup, a script, a service manager) stay ignored: whoever started it chose so.
#include "system/System.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "ports/linux/LinuxSerialPlatform.h"
#include "ports/linux/UdevPortWatcher.h"

namespace {

int SignalPipe[2] = {-1, -1};

void NoteSignal(int) {
  const int saved = errno;
  const char byte = 0;
  // A full pipe already holds a request to close; nothing is lost.
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
  errno = saved;
}

void CloseWindowsOnTerminationRequest(QApplication& application) {
  if (SignalPipe[0] >= 0 || ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* requests = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(requests, &QSocketNotifier::activated, &application, [] {
    char bytes[16];
    while (::read(SignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    // Every window, an open error box too, so that the last one closed ends the event loop.
    QApplication::closeAllWindows();
  });
  // A handler for the whole process rather than signals blocked for signalfd: Qt's own threads,
  // started before this, would still take the signals with their default action.
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  for (const int signal : {SIGINT, SIGHUP}) {
    struct sigaction atStart {};
    if (::sigaction(signal, nullptr, &atStart) == 0 && atStart.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

std::unique_ptr<TToolApplication> MakeSystemApplication(int& argc, char** argv) {
  auto application = std::make_unique<TToolApplication>(argc, argv);
  CloseWindowsOnTerminationRequest(*application);
  return application;
}

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform() { return std::make_unique<TLinuxSerialPlatform>(); }

std::unique_ptr<TPortWatcher> MakeSystemPortWatcher() { return std::make_unique<TUdevPortWatcher>(); }

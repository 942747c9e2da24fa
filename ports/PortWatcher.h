// Word from the system that serial ports may have come or gone, so that the port list can follow.
#pragma once

class TPortWatcher {
 public:
  virtual ~TPortWatcher() = default;
  // Readable while changes wait to be taken; the window watches it on its event loop. Negative when
  // the system offers no such word: the list then changes only on the user's refresh.
  virtual int Descriptor() const = 0;
  // Takes every change that waits, without blocking; true when a serial port appeared or went away.
  virtual bool TakeChanges() = 0;
};

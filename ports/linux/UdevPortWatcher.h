// The tty devices coming and going, as udev announces them.
#pragma once

#include "ports/PortWatcher.h"

struct udev;
struct udev_monitor;

class TUdevPortWatcher : public TPortWatcher {
 public:
  // Listens to udev's announcements for the tty subsystem; without udev it watches nothing.
  TUdevPortWatcher();
  ~TUdevPortWatcher() override;
  TUdevPortWatcher(const TUdevPortWatcher&) = delete;
  TUdevPortWatcher& operator=(const TUdevPortWatcher&) = delete;

  int Descriptor() const override;
  // Ports of the COM table that were added or removed; an error on the monitor (its socket
  // overflowed, so announcements were lost) is a change of unknown ports.
  std::vector<TPortChange> TakeChanges() override;

 private:
  udev* Context = nullptr;
  udev_monitor* Monitor = nullptr;
};

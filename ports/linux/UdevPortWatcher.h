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
  bool TakeChanges() override;

 private:
  udev* Context = nullptr;
  udev_monitor* Monitor = nullptr;
};

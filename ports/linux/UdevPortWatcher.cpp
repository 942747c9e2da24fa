// The tty devices coming and going: udev's monitor, read without blocking on the window's thread.
#include "ports/linux/UdevPortWatcher.h"

#include <libudev.h>

#include <cstring>

#include "ports/linux/ComDeviceTable.h"

namespace {

// Only devices that can be listed matter: a virtual terminal or a device outside the COM table
// coming or going leaves the port list as it is.
bool ChangesPortList(udev_device* device) {
  const char* action = udev_device_get_action(device);
  const char* kernelName = udev_device_get_sysname(device);
  if (!action || !kernelName) return false;
  if (std::strcmp(action, "add") != 0 && std::strcmp(action, "remove") != 0) return false;
  return ComNumberOf(kernelName).has_value();
}

}  // namespace

TUdevPortWatcher::TUdevPortWatcher() : Context(udev_new()) {
  if (!Context) return;
  // "udev", not "kernel": its announcement comes once the device node is there and its rules are
  // applied, so the port can be probed at once.
  Monitor = udev_monitor_new_from_netlink(Context, "udev");
  if (Monitor && udev_monitor_filter_add_match_subsystem_devtype(Monitor, "tty", nullptr) >= 0 &&
      udev_monitor_enable_receiving(Monitor) >= 0)
    return;
  if (Monitor) udev_monitor_unref(Monitor);
  Monitor = nullptr;
}

TUdevPortWatcher::~TUdevPortWatcher() {
  if (Monitor) udev_monitor_unref(Monitor);
  if (Context) udev_unref(Context);
}

int TUdevPortWatcher::Descriptor() const { return Monitor ? udev_monitor_get_fd(Monitor) : -1; }

bool TUdevPortWatcher::TakeChanges() {
  if (!Monitor) return false;
  bool changed = false;
  // The monitor's socket does not block: this returns nothing once the queue is empty.
  while (udev_device* device = udev_monitor_receive_device(Monitor)) {
    if (ChangesPortList(device)) changed = true;
    udev_device_unref(device);
  }
  return changed;
}

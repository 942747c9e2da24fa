// The kernel's serial devices as COM names, read from the udev device list and never from /dev.
#include "ports/linux/UdevPortSource.h"

#include <libudev.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "ports/ComPortName.h"
#include "ports/PortCandidates.h"
#include "ports/linux/ComDeviceTable.h"

namespace {

struct TUdevUnref {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

template <typename T>
using TUdevPtr = std::unique_ptr<T, TUdevUnref>;

std::string PropertyOf(udev_device* device, const char* name) {
  const char* value = udev_device_get_property_value(device, name);
  return value ? value : "";
}

// The database's names are the readable ones; the device's own strings are what is left otherwise.
std::string FirstPropertyOf(udev_device* device, const char* preferred, const char* fallback) {
  std::string value = PropertyOf(device, preferred);
  return value.empty() ? PropertyOf(device, fallback) : value;
}

// The serial core keeps a device for each on-board UART it was told of (ttyS0-ttyS3 on most PCs),
// and marks one where no UART answered with type 0 (PORT_UNKNOWN). Devices of other drivers have no
// such attribute.
bool HasNoUart(udev_device* device) {
  const char* type = udev_device_get_sysattr_value(device, "type");
  return type && std::string_view(type) == "0";
}

// Which of a USB adapter's ports the device is, as udev names its interface or, where udev's
// database lacks it, as the interface says of itself; drivers with several ports on one interface
// number them on the usb-serial port. Empty for a device that hangs on no USB interface.
std::string PortOnAdapterOf(udev_device* device) {
  std::string place = PropertyOf(device, "ID_USB_INTERFACE_NUM");
  if (place.empty()) {
    // The parents belong to the device: they are not released here.
    udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    const char* number = usbInterface ? udev_device_get_sysattr_value(usbInterface, "bInterfaceNumber") : nullptr;
    if (number) place = number;
  }
  udev_device* serialPort = udev_device_get_parent_with_subsystem_devtype(device, "usb-serial", nullptr);
  const char* portNumber = serialPort ? udev_device_get_sysattr_value(serialPort, "port_number") : nullptr;
  if (portNumber && std::string_view(portNumber) != "0") place.append(".").append(portNumber);
  return place;
}

}  // namespace

// The kernel names the console's devices in one line ("tty0 ttyS0"). Read through libudev, so that
// a mocked device tree supplies its own console.
std::set<std::string> ActiveConsoles(udev* context) {
  std::set<std::string> names;
  const TUdevPtr<udev_device> console(udev_device_new_from_subsystem_sysname(context, "tty", "console"));
  if (!console) return names;
  const char* active = udev_device_get_sysattr_value(console.get(), "active");
  if (!active) return names;
  std::istringstream words(active);
  for (std::string name; words >> name;) names.insert(name);
  return names;
}

std::optional<TPortInfo> UdevPortNameOf(udev_device* device, const std::set<std::string>& consoles) {
  // Virtual terminals and ptys have no parent device: no hardware behind them.
  if (!udev_device_get_parent(device)) return std::nullopt;
  const char* kernelName = udev_device_get_sysname(device);
  const char* node = udev_device_get_devnode(device);
  if (!kernelName || !node || consoles.contains(kernelName)) return std::nullopt;
  const std::optional<int> number = ComNumberOf(kernelName);
  if (!number) return std::nullopt;
  TPortInfo port;
  port.Name = ComPortName(*number);
  port.DevicePath = node;
  port.Vendor = FirstPropertyOf(device, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR");
  port.Model = FirstPropertyOf(device, "ID_MODEL_FROM_DATABASE", "ID_MODEL");
  port.Serial = PropertyOf(device, "ID_SERIAL_SHORT");
  port.VendorId = PropertyOf(device, "ID_VENDOR_ID");
  port.ProductId = PropertyOf(device, "ID_MODEL_ID");
  port.PortOnAdapter = PortOnAdapterOf(device);
  if (HasNoUart(device)) port.KnownUnusable = TPortFailure::NoHardware;
  return port;
}

std::vector<TPortInfo> ListUdevPortNames() {
  std::vector<TPortInfo> ports;
  const TUdevPtr<udev> context(udev_new());
  if (!context) return ports;
  const TUdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
  if (!enumeration) return ports;
  udev_enumerate_add_match_subsystem(enumeration.get(), "tty");
  // Only the table's families: the tty class holds a device for every virtual terminal as well
  // (tty0-tty63), and each device built here costs reads of /sys.
  for (const std::string& pattern : KernelNamePatterns())
    udev_enumerate_add_match_sysname(enumeration.get(), pattern.c_str());
  if (udev_enumerate_scan_devices(enumeration.get()) < 0) return ports;
  const std::set<std::string> consoles = ActiveConsoles(context.get());

  std::vector<std::pair<int, TPortInfo>> numbered;
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
    const TUdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;
    std::optional<TPortInfo> port = UdevPortNameOf(device.get(), consoles);
    if (!port) continue;
    const int number = ComNumberInName(port->Name).value_or(0);
    numbered.emplace_back(number, std::move(*port));
  }

  std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [number, port] : numbered) ports.push_back(std::move(port));
  return ports;
}

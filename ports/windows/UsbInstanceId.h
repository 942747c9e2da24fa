// What a Windows device instance ID tells of a USB serial adapter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TUsbIdentity {
  std::string VendorId;   // "0403"
  std::string ProductId;  // "6001"
  std::string Serial;     // empty when the device has none
  // Which of the adapter's ports it is: the interface of a device with several ("01" for "MI_01"),
  // or the port letter FTDI's bus driver appends to the serial number ("B"); empty otherwise.
  std::string PortOnAdapter{};
};

// "USB\VID_0403&PID_6001\A50285BI" (the USB device itself), "USB\VID_10C4&PID_EA70&MI_01\6&2D6F7A1B&0&0001"
// (one interface of a device with several, whose serial number its parent's ID holds) or
// "FTDIBUS\VID_0403+PID_6010+FT2D1B\0000" (FTDI's own bus driver); nothing for devices of other buses.
std::optional<TUsbIdentity> UsbIdentityOf(std::string_view instanceId);

// The identity of a port's device from its instance ID, where the ID of the device it hangs on
// (parentId, empty when unknown) lends the serial number that one interface of an adapter with
// several ports lacks: only a parent of the same vendor and product, the adapter itself, does.
std::optional<TUsbIdentity> PortIdentityOf(std::string_view instanceId, std::string_view parentId);

// What a Windows device instance ID tells of a USB serial adapter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TUsbIdentity {
  std::string VendorId;   // "0403"
  std::string ProductId;  // "6001"
  std::string Serial;     // empty when the device has none
};

// "USB\VID_0403&PID_6001\A50285BI" (the USB device itself) or "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000"
// (FTDI's own bus driver); nothing for devices of other buses.
std::optional<TUsbIdentity> UsbIdentityOf(std::string_view instanceId);

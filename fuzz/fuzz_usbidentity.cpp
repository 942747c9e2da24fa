// Arbitrary Windows device instance IDs, which come from the device and its driver, through the
// reading of a USB adapter's identity. Whatever is read must stand in the ID as a USB identity does,
// the port's place on the adapter too; and an ID made from a known identity must give it back, an
// interface's with its adapter's serial number.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ports/windows/UsbInstanceId.h"

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool IsHexId(const std::string& id) {
  return id.size() == 4 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

void CheckRead(std::string_view instanceId) {
  const auto identity = UsbIdentityOf(instanceId);
  if (!identity) return;
  const std::string upper = Upper(instanceId);
  const bool usb = upper.starts_with("USB\\");
  if (!usb && !upper.starts_with("FTDIBUS\\")) __builtin_trap();
  if (!IsHexId(identity->VendorId) || !IsHexId(identity->ProductId)) __builtin_trap();
  if (upper.find("VID_" + identity->VendorId) == std::string::npos) __builtin_trap();
  if (upper.find("PID_" + identity->ProductId) == std::string::npos) __builtin_trap();
  const std::string& serial = identity->Serial;
  if (instanceId.find(serial) == std::string_view::npos || serial.find('\\') != std::string::npos) __builtin_trap();
  // A serial number with '&' is one Windows made up for a device without one.
  if (usb && serial.find('&') != std::string::npos) __builtin_trap();
  // An interface's two hex digits after "MI_", or FTDI's port letter right behind the serial number.
  const std::string& place = identity->PortOnAdapter;
  if (place.empty()) return;
  if (usb && (!IsHexId("00" + place) || upper.find("&MI_" + place) == std::string::npos)) __builtin_trap();
  if (!usb && (place.size() != 1 || instanceId.find(serial + place) == std::string_view::npos)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckRead(std::string_view(reinterpret_cast<const char*>(data), size));

  // An identity from the input: ids in hex of either case, a serial number of letters and digits.
  if (size < 8) return 0;
  static constexpr char Hex[] = "0123456789abcdef";
  static constexpr char SerialChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string vendor;
  std::string product;
  for (std::size_t i = 0; i < 4; ++i) {
    vendor += static_cast<char>(data[i] & 0x10 ? std::toupper(Hex[data[i] & 15]) : Hex[data[i] & 15]);
    product += static_cast<char>(data[i + 4] & 0x10 ? std::toupper(Hex[data[i + 4] & 15]) : Hex[data[i + 4] & 15]);
  }
  std::string serial;
  for (std::size_t i = 8; i < size && serial.size() < 32; ++i) serial += SerialChars[data[i] % 36];

  const auto usb = UsbIdentityOf("USB\\VID_" + vendor + "&PID_" + product + "\\" + serial);
  if (!usb || usb->VendorId != Upper(vendor) || usb->ProductId != Upper(product) || usb->Serial != serial ||
      !usb->PortOnAdapter.empty())
    __builtin_trap();
  // FTDI's bus driver adds the chip's port letter to the serial number (where there is one).
  const std::string letter(1, static_cast<char>('A' + data[0] % 4));
  const auto ftdi = UsbIdentityOf("FTDIBUS\\VID_" + vendor + "+PID_" + product + "+" + serial + letter + "\\0000");
  if (!ftdi || ftdi->VendorId != Upper(vendor) || ftdi->ProductId != Upper(product) || ftdi->Serial != serial ||
      ftdi->PortOnAdapter != (serial.empty() ? "" : letter))
    __builtin_trap();
  // One interface of a device with several: its number, and no serial number.
  const std::string interfaceNumber{Hex[data[1] & 15], Hex[data[2] & 15]};
  const std::string partId =
      "USB\\VID_" + vendor + "&PID_" + product + "&MI_" + interfaceNumber + "\\6&" + serial + "&0&1";
  const auto part = UsbIdentityOf(partId);
  if (!part || part->PortOnAdapter != Upper(interfaceNumber) || !part->Serial.empty()) __builtin_trap();
  // Its serial number is the adapter's, where the device it hangs on is the adapter.
  const auto withParent = PortIdentityOf(partId, "USB\\VID_" + vendor + "&PID_" + product + "\\" + serial);
  if (!withParent || withParent->Serial != serial || withParent->PortOnAdapter != Upper(interfaceNumber))
    __builtin_trap();
  CheckRead("USB\\VID_" + vendor + "&PID_" + product + "\\5&" + serial + "&0&2");
  return 0;
}

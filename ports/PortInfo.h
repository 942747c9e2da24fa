// A port as the operating system lists it, with what tells it apart from the others.
#pragma once

#include <string>

#include "ports/PortFailure.h"

struct TPortInfo {
  std::string Name;        // "COM33"
  std::string DevicePath;  // "/dev/ttyUSB0"
  std::string Vendor;
  std::string Model;
  std::string Serial;
  // The USB vendor and product ids ("0403", "6001") where the port is a USB adapter's; with the
  // serial number they tell the adapter apart from every other, whatever port name it gets.
  std::string VendorId{};
  std::string ProductId{};
  // Which of the adapter's ports this is, where one adapter has several under one serial number:
  // the USB interface ("01"), with the port's number on that interface where it carries several
  // ("00.1"), or the port letter FTDI gives ("B"). Empty where the system does not tell.
  std::string PortOnAdapter{};
  // Why the port cannot be used, when the system already says so: it is then left out unopened.
  TPortFailure KnownUnusable = TPortFailure::None;
};

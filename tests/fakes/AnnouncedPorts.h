// Ports as the system lists and announces them, for the tests of following adapters: a USB adapter
// by its serial number, vendor and product, one port of a two-port adapter, and the announcements.
#pragma once

#include <string>

#include "ports/PortWatcher.h"
#include "ports/SerialPlatform.h"

inline TPortInfo Adapter(const char* name, const char* serial = "", const char* vendorId = "",
                         const char* productId = "") {
  TPortInfo port;
  port.Name = name;
  port.Serial = serial;
  port.VendorId = vendorId;
  port.ProductId = productId;
  return port;
}

inline TPortInfo Ftdi(const char* name, const char* serial) { return Adapter(name, serial, "0403", "6001"); }

// One port of a two-port adapter: both carry one serial number, vendor and product.
inline TPortInfo Dual(const char* name, const char* place) {
  TPortInfo port = Adapter(name, "D1", "0403", "6010");
  port.PortOnAdapter = place;
  return port;
}

inline TPortChange Arrived(const TPortInfo& port) { return {TPortChange::TKind::Arrived, port}; }
inline TPortChange Gone(const std::string& name) { return {TPortChange::TKind::Gone, Adapter(name.c_str())}; }
inline TPortChange LostTrack() { return {TPortChange::TKind::Unknown, {}}; }

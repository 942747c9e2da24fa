// Why a port could not be used; kept so that the window can explain a "nicht verfügbar!".
#pragma once

enum class TPortFailure {
  None,
  NoPermission,  // the user may not open the device
  Busy,          // another program holds it
  HeldHere,      // this tool's own connection holds it
  NoDevice,      // no such device, or a number without a device
  Gone,          // the device went away while in use
  NotSerial,     // the device is not a serial port
  NoHardware,    // the system keeps the name, but no port answers behind it
  NoComNumber,   // a device past the highest COM number a connection takes
  Other,
};

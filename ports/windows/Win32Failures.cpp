// What the Win32 error codes of a serial port mean to the tool.
#include "ports/windows/Win32Failures.h"

#include <windows.h>

TPortFailure FailureOfOpenError(std::uint32_t error) {
  switch (error) {
    // A COM port that another program holds answers "access denied", not a sharing violation.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return TPortFailure::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ErrorNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      return TPortFailure::NoDevice;
    case ERROR_PRIVILEGE_NOT_HELD:
      return TPortFailure::NoPermission;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return TPortFailure::NotSerial;
    default:
      return TPortFailure::Other;
  }
}

bool IsDeviceGoneError(std::uint32_t error) {
  switch (error) {
    // Each driver says it its own way once its USB device is gone: usbser and Prolific's driver
    // answer "access denied" or a general failure, FTDI's "bad command", others what they mean.
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    // A device that is not ready cannot serve the port either; it is also what Wine reports once
    // the terminal behind a COM port has hung up.
    case ERROR_NOT_READY:
    case ErrorNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      return true;
    default:
      return false;
  }
}

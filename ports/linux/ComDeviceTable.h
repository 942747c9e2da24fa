// The one table between COM numbers and Linux serial devices, used both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The numbers from here on name whatever serial devices the fixed rows leave over, in the order of
// their kernel names; up to the highest number a connection takes.
inline constexpr int FirstBandComNumber = 193;
inline constexpr int LastComNumber = 255;

// The family's letters of a kernel name: "ttyCH341USB" for "ttyCH341USB0".
std::string_view FamilyOf(std::string_view kernelName);

// The fixed rows, told by the kernel name alone: "ttyUSB0" for 33, whether or not the device is
// there; nothing for a number of the band or outside the table.
std::optional<std::string> FixedRowKernelNameOf(int comNumber);
// 33 for "ttyUSB0" (a kernel name, without /dev/); nothing for a device outside the fixed rows.
std::optional<int> FixedRowComNumberOf(std::string_view kernelName);

// The whole table for the serial devices present: the fixed rows, and the band from COM193 for the
// other devices, numbered in the order of their kernel names (the family's letters, then the index,
// so ttySC0, ttyTHS1, ttyUSB40).
class TComDeviceTable {
 public:
  // Every serial device present with hardware behind it, by kernel name, in any order.
  explicit TComDeviceTable(std::vector<std::string> kernelNames);

  // Nothing for a device the band has no number left for, past COM255.
  std::optional<int> ComNumberOf(std::string_view kernelName) const;
  std::optional<std::string> KernelNameOf(int comNumber) const;

 private:
  // The devices outside the fixed rows, in the band's order.
  std::vector<std::string> Band;
};

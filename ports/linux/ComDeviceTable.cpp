// The one table between COM numbers and Linux serial devices, read in both directions.
#include "ports/linux/ComDeviceTable.h"

#include <array>
#include <charconv>

namespace {

struct TDeviceFamily {
  std::string_view KernelPrefix;
  int FirstComNumber;
};

inline constexpr int DevicesPerFamily = 32;

inline constexpr std::array<TDeviceFamily, 5> DeviceFamilies{{
    {"ttyS", 1},       // on-board UARTs
    {"ttyUSB", 33},    // USB serial converters
    {"ttyACM", 65},    // USB CDC-ACM devices
    {"ttyAMA", 97},    // ARM on-chip UARTs
    {"rfcomm", 129},   // Bluetooth serial
}};

}  // namespace

std::optional<std::string> TableDevicePathOf(int comNumber) {
  for (const TDeviceFamily& family : DeviceFamilies) {
    const int index = comNumber - family.FirstComNumber;
    if (index >= 0 && index < DevicesPerFamily)
      return "/dev/" + std::string(family.KernelPrefix) + std::to_string(index);
  }
  return std::nullopt;
}

std::vector<std::string> KernelNamePatterns() {
  std::vector<std::string> patterns;
  for (const TDeviceFamily& family : DeviceFamilies) patterns.push_back(std::string(family.KernelPrefix) + "*");
  return patterns;
}

std::optional<int> ComNumberOf(std::string_view kernelName) {
  for (const TDeviceFamily& family : DeviceFamilies) {
    if (!kernelName.starts_with(family.KernelPrefix)) continue;
    const std::string_view digits = kernelName.substr(family.KernelPrefix.size());
    // "ttyS01" or "ttyS+1" is no kernel name; only the plain decimal index counts.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    int index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (index < 0 || index >= DevicesPerFamily) return std::nullopt;
    return family.FirstComNumber + index;
  }
  return std::nullopt;
}

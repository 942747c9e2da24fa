// The one table between COM numbers and Linux serial devices, read in both directions.
#include "ports/linux/ComDeviceTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>

namespace {

struct TDeviceFamily {
  std::string_view Letters;
  int FirstComNumber;
  int Devices;
};

inline constexpr std::array<TDeviceFamily, 9> DeviceFamilies{{
    {"ttyS", 1, 32},            // on-board UARTs
    {"ttyUSB", 33, 32},         // USB serial converters
    {"ttyACM", 65, 32},         // USB CDC-ACM devices
    {"ttyAMA", 97, 32},         // ARM on-chip UARTs
    {"rfcomm", 129, 32},        // Bluetooth serial
    {"ttyCH341USB", 161, 8},    // the makers' own USB drivers
    {"ttyCH343USB", 169, 8},
    {"ttyCH9344USB", 177, 8},
    {"ttyXRUSB", 185, 8},
}};

// A kernel name as its family's letters and its index: "ttyCH341USB" and 0 for "ttyCH341USB0".
struct TSplitName {
  std::string_view Letters;
  std::optional<int> Index;  // nothing where the digits are no plain decimal index ("ttyS01")
};

TSplitName Split(std::string_view kernelName) {
  std::size_t letters = kernelName.size();
  while (letters > 0 && kernelName[letters - 1] >= '0' && kernelName[letters - 1] <= '9') --letters;
  const std::string_view digits = kernelName.substr(letters);
  TSplitName split{kernelName.substr(0, letters), std::nullopt};
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return split;
  int index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error == std::errc() && end == digits.data() + digits.size()) split.Index = index;
  return split;
}

// The band's order: by letters, then by the index as a number (ttyUSB40 before ttyUSB100).
bool BandsBefore(std::string_view a, std::string_view b) {
  const TSplitName x = Split(a);
  const TSplitName y = Split(b);
  return std::tuple(x.Letters, x.Index.value_or(-1), a) < std::tuple(y.Letters, y.Index.value_or(-1), b);
}

inline constexpr std::size_t BandSize = LastComNumber - FirstBandComNumber + 1;

}  // namespace

std::string_view FamilyOf(std::string_view kernelName) { return Split(kernelName).Letters; }

std::optional<std::string> FixedRowKernelNameOf(int comNumber) {
  for (const TDeviceFamily& family : DeviceFamilies) {
    const int index = comNumber - family.FirstComNumber;
    if (index >= 0 && index < family.Devices) return std::string(family.Letters) + std::to_string(index);
  }
  return std::nullopt;
}

std::optional<int> FixedRowComNumberOf(std::string_view kernelName) {
  const TSplitName split = Split(kernelName);
  for (const TDeviceFamily& family : DeviceFamilies) {
    if (split.Letters != family.Letters) continue;
    if (!split.Index || *split.Index >= family.Devices) return std::nullopt;
    return family.FirstComNumber + *split.Index;
  }
  return std::nullopt;
}

TComDeviceTable::TComDeviceTable(std::vector<std::string> kernelNames) : Band(std::move(kernelNames)) {
  std::erase_if(Band, [](const std::string& name) { return FixedRowComNumberOf(name).has_value(); });
  std::sort(Band.begin(), Band.end(), BandsBefore);
  Band.erase(std::unique(Band.begin(), Band.end()), Band.end());
}

std::optional<int> TComDeviceTable::ComNumberOf(std::string_view kernelName) const {
  if (const std::optional<int> fixed = FixedRowComNumberOf(kernelName)) return fixed;
  const auto found = std::find(Band.begin(), Band.end(), kernelName);
  const auto position = static_cast<std::size_t>(found - Band.begin());
  if (found == Band.end() || position >= BandSize) return std::nullopt;
  return FirstBandComNumber + static_cast<int>(position);
}

std::optional<std::string> TComDeviceTable::KernelNameOf(int comNumber) const {
  if (comNumber < FirstBandComNumber) return FixedRowKernelNameOf(comNumber);
  const auto position = static_cast<std::size_t>(comNumber - FirstBandComNumber);
  if (comNumber > LastComNumber || position >= Band.size()) return std::nullopt;
  return Band[position];
}

// Whether a face's file is a whole font, told from its bytes before any font engine reads them.
#include "ui/FontFile.h"

#include <cstdint>

namespace {

// The sfnt header: version (4 bytes), number of tables (2), search fields (6); then one record of
// 16 bytes per table: tag, checksum, offset, length, each 4 bytes, all big-endian.
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t RecordSize = 16;
constexpr std::uint32_t TrueType = 0x00010000;
constexpr std::uint32_t AppleTrueType = 0x74727565;  // 'true'
constexpr std::uint32_t OpenTypeCff = 0x4F54544F;    // 'OTTO'

std::uint32_t BigEndian(std::span<const std::byte> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + i]);
  return value;
}

}  // namespace

bool IsWholeFont(std::span<const std::byte> file) {
  if (file.size() < HeaderSize) return false;
  const std::uint32_t version = BigEndian(file, 0, 4);
  if (version != TrueType && version != AppleTrueType && version != OpenTypeCff) return false;
  const std::size_t tables = BigEndian(file, 4, 2);
  if (tables == 0 || file.size() < HeaderSize + tables * RecordSize) return false;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = HeaderSize + i * RecordSize;
    const std::size_t offset = BigEndian(file, record + 8, 4);
    const std::size_t length = BigEndian(file, record + 12, 4);
    // Compared so that no sum can wrap.
    if (offset > file.size() || length > file.size() - offset) return false;
  }
  return true;
}

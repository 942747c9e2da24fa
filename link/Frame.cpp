// Frames on the serial line: SLIP (RFC 1055) plus an additive checksum.
#include "link/Frame.h"

#include <numeric>

void AppendEscaped(TBytes& frame, std::uint8_t b) {
  if (b == End) {
    frame.push_back(Esc);
    frame.push_back(EscEnd);
  } else if (b == Esc) {
    frame.push_back(Esc);
    frame.push_back(EscEsc);
  } else {
    frame.push_back(b);
  }
}

static std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  // Summed wide, sent as its low 8 bits.
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0}) & 0xFFu);
}

TBytes EncodeFrame(std::span<const std::uint8_t> payload) {
  TBytes frame{End};
  for (std::uint8_t b : payload) AppendEscaped(frame, b);
  AppendEscaped(frame, Checksum(payload));
  frame.push_back(End);
  return frame;
}

std::optional<std::span<const std::uint8_t>> CheckFrame(std::span<const std::uint8_t> buffer) {
  if (buffer.empty()) return std::nullopt;
  const auto payload = buffer.first(buffer.size() - 1);
  if (Checksum(payload) != buffer.back()) return std::nullopt;
  return payload;
}

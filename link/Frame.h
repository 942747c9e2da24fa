// Frames on the serial line: SLIP (RFC 1055) plus an additive checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t End = 0xC0;
inline constexpr std::uint8_t Esc = 0xDB;
inline constexpr std::uint8_t EscEnd = 0xDC;
inline constexpr std::uint8_t EscEsc = 0xDD;

// A frame from the controller is a few bytes; a peer that never sends END must not
// make the receive buffer grow without end.
inline constexpr std::size_t RxBufferLimit = 4096;

void AppendEscaped(TBytes& frame, std::uint8_t b);

// The payload must not be empty.
TBytes EncodeFrame(std::span<const std::uint8_t> payload);

// The payload of a completed buffer whose last byte is the checksum of the others, or nothing.
std::optional<std::span<const std::uint8_t>> CheckFrame(std::span<const std::uint8_t> buffer);

// The receiving half of the frame format: bytes go in one at a time, completed frames come out.
struct TFrameDecoder {
  TBytes RxBuffer;
  bool RxEscaped = false;
  // Set once RxBuffer has passed RxBufferLimit: the rest of that frame is thrown away up to the next END.
  bool RxDiscarding = false;

  // Calls handler(std::span<const std::uint8_t>) with each completed frame.
  template <class THandler>
  void DecodeByte(std::uint8_t b, THandler&& handler) {
    if (b == End) {
      // Unlike RFC 1055, an END after ESC still ends the frame.
      if (!RxBuffer.empty() && !RxDiscarding) handler(std::span<const std::uint8_t>(RxBuffer));
      RxBuffer.clear();
      RxEscaped = false;
      RxDiscarding = false;
      return;
    }
    if (b == Esc) {
      // Unlike RFC 1055, ESC ESC drops both bytes and leaves the flag set.
      RxEscaped = true;
      return;
    }
    if (RxEscaped) {
      if (b == EscEnd) b = End;
      else if (b == EscEsc) b = Esc;
      RxEscaped = false;
    }
    if (RxDiscarding) return;
    if (RxBuffer.size() == RxBufferLimit) {
      RxBuffer.clear();
      RxDiscarding = true;
      return;
    }
    RxBuffer.push_back(b);
  }
};

// The simulated servo controller: what stands in for the real one in tests and the demo.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/Frame.h"

// Keeps an angle, answers the status request with it and moves it on the other commands: a lock
// type's default command sets it where that lock's band starts (link/LockTypes.h).
class TSimulatedController {
 public:
  static constexpr int StartAngle = 80;

  int Angle = StartAngle;
  // Takes in and carries out commands but answers nothing.
  bool Silent = false;
  // Every completed frame received, as its bytes came over the wire, the opening END included
  // (absent only for bytes before the first END), good checksum or not.
  std::vector<TBytes> Frames;

  // Takes bytes from the line in arrival order; returns what the controller sends back.
  TBytes Receive(std::span<const std::uint8_t> bytes);

  // The status reply the controller sends for an angle.
  static TBytes StatusReply(int angle);

 private:
  TFrameDecoder Decoder;
  // The current frame's bytes as they came, for Frames.
  TBytes Wire;

  void HandleFrame(std::span<const std::uint8_t> buffer, TBytes& replies);
};

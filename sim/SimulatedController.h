// The simulated servo controller: what stands in for the real one in tests and the demo.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/Frame.h"

// Keeps an angle, answers the status request with it and moves it on the other commands.
class TSimulatedController {
 public:
  static constexpr int StartAngle = 80;
  static constexpr int Angle0212 = 75;  // the 0212 lock's band starts at 75°
  static constexpr int Angle2040 = 90;  // the 2040 lock's band starts at 90°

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

// Where the tool's window has its controls and draws its travel lines, in its client area, and how
// the test reads the drawing back: the same on every platform the window runs on.
#pragma once

#include "VirtualDisplay.h"

struct TSpot {
  int X;
  int Y;
};
inline constexpr TSpot ComBox{60, 24};
inline constexpr TSpot ConnectBtn{168, 23};
inline constexpr TSpot DisconnectBtn{272, 23};
inline constexpr TSpot SearchBtn{59, 51};
inline constexpr TSpot PlusBtn{277, 204};
inline constexpr TSpot MinusBtn{347, 204};
inline constexpr TSpot Init0212Btn{476, 188};
inline constexpr TSpot Init2040Btn{476, 220};

inline constexpr int ClientWidth = 554;
inline constexpr int ClientHeight = 273;
inline constexpr int BildTop = 81;

// The x of each travel line in Bild, -1 when it is not drawn.
struct TTravelLines {
  int Lime = -1;
  int Red = -1;
  bool operator==(const TTravelLines&) const = default;
};

// Where the lines stand for angle a: 4 pixels per degree, 65° at x 200.
TTravelLines LinesFor(int angle);

// The part of the window to grab for TravelLinesIn: one row of Bild between its two bars.
struct TBildRow {
  static constexpr int X = 0;
  static constexpr int Y = BildTop + 35;
  static constexpr int Width = ClientWidth;
};
TTravelLines TravelLinesIn(const TPixels& row);

// A pixel inside the yellow bar of the 0212 lock: yellow once the window has drawn Bild.
inline constexpr TSpot BarSpot{205, BildTop + 20};
inline constexpr std::uint32_t BarYellow = 0xFFFF00;

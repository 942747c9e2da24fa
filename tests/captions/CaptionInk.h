// The ink of a control's caption in a picture of it: the box around its dark pixels, clear of the
// control's frame. Any picture will do: the caller says which pixel is dark.
#pragma once

#include <algorithm>

struct TInk {
  int Left = 0, Right = -1, Top = 0, Bottom = -1;
  bool Empty() const { return Right < Left; }
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
};

template <typename IsDark>
TInk CaptionInk(int width, int height, int frame, IsDark isDark) {
  TInk ink{width, -1, height, -1};
  for (int y = frame; y < height - frame; ++y)
    for (int x = frame; x < width - frame; ++x)
      if (isDark(x, y)) {
        ink.Left = std::min(ink.Left, x);
        ink.Right = std::max(ink.Right, x);
        ink.Top = std::min(ink.Top, y);
        ink.Bottom = std::max(ink.Bottom, y);
      }
  return ink;
}

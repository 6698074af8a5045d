#pragma once
#include <cstdint>

// Colours are 0xRRGGBB.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kGray = 0x808080,
                   kBlue = 0x0000FF, kDarkRed = 0x800000, kGreen = 0x00FF00;

// The drawing surface of a view image, with the classic canvas conventions:
// LineTo draws from the pen position up to but not including the end point and
// leaves the pen there; Rectangle(l, t, r, b) outlines the pixels l..r-1 and
// t..b-1 with the pen and, with a solid brush, fills the inside with the brush
// colour (white).
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void SetPenColor(uint32_t rgb) = 0;
  virtual void SetPenWidth(int width) = 0;
  virtual void SetBrushSolid(bool solid) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
};

#pragma once
#include <cstdint>

#include "platform/Canvas.h"

// A canvas that writes straight into a 32-bit pixel buffer it does not own:
// 0xFFRRGGBB per pixel (the layout of QImage::Format_RGB32), rows top-down,
// `stridePixels` pixels from the start of one row to the next.
//
// Conventions it keeps, pixel for pixel:
//  - LineTo walks a Bresenham line from the pen position towards the end point
//    and stops before the end point, which it does not draw; the pen moves
//    there. A line to the pen position itself draws nothing. Along the major
//    axis every step draws one pixel; the minor coordinate of step i is
//    i * minor / major rounded to the nearest whole number, an exact half
//    rounded towards the start point. The walk is computed exactly for any
//    int coordinates, so clipping never moves a pixel.
//  - A pen of width w >= 2 stamps a w x w square at every pixel of the walk,
//    covering x - (w-1)/2 .. x + w/2 (width 2: x..x+1 and y..y+1). Widths
//    below 1 draw as 1; widths above kMaxPenWidth as kMaxPenWidth.
//  - Rectangle(l, t, r, b) first swaps l and r when l > r and t and b when
//    t > b. It then fills l+1..r-2 x t+1..b-2 with white when the brush is
//    solid and outlines the pixels l..r-1 x t..b-1 with the pen; a rectangle
//    with r == l or b == t draws nothing. A pen of width w draws a frame w
//    pixels thick inside that outline (the fill then starts w pixels in).
//  - Everything is clipped to the buffer before it is walked, so coordinates
//    anywhere in the int range write nothing outside the buffer and cost no
//    more than the pixels inside it.
//  - ClipRows narrows the writes to a band of rows; the pixels written inside
//    the band are those that drawing without it would write there. Attach
//    clears it. Canvases on one buffer with bands that do not overlap may
//    draw at the same time.
//  - The pen (colour, width, position) and the brush survive Attach: a frame
//    may rely on the pen that the previous frame left. The start state is a
//    black pen of width 1 at (0, 0) and a hollow brush.
class TPixelCanvas final : public Canvas {
 public:
  static constexpr int kMaxPenWidth = 64;

  TPixelCanvas() = default;
  TPixelCanvas(uint32_t* pixels, int width, int height, int stridePixels) {
    Attach(pixels, width, height, stridePixels);
  }

  // Points the canvas at another buffer (for example after the view was
  // resized). A null buffer or a size below 1 makes every call draw nothing.
  // stridePixels below width is taken as width.
  void Attach(uint32_t* pixels, int width, int height, int stridePixels);

  // From now on only rows top .. bottom-1 of the buffer are written (an empty
  // band: none).
  void ClipRows(int top, int bottom);

  void SetPenColor(uint32_t rgb) override { penColor_ = 0xFF000000u | (rgb & 0xFFFFFFu); }
  void SetPenWidth(int width) override;
  void SetBrushSolid(bool solid) override { brushSolid_ = solid; }
  void MoveTo(int x, int y) override { penX_ = x, penY_ = y; }
  void LineTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;

  int PenX() const { return penX_; }
  int PenY() const { return penY_; }
  uint32_t PenColor() const { return penColor_ & 0xFFFFFFu; }
  int PenWidth() const { return penWidth_; }
  bool BrushSolid() const { return brushSolid_; }
  int ClipTop() const { return clipTop_; }
  int ClipBottom() const { return clipBottom_; }

 private:
  void FillBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t color);  // inclusive
  void Plot(int64_t x, int64_t y);

  uint32_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  int clipTop_ = 0, clipBottom_ = 0;  // the rows written: clipTop_ .. clipBottom_ - 1
  uint32_t penColor_ = 0xFF000000u;
  int penWidth_ = 1;
  bool brushSolid_ = false;
  int penX_ = 0, penY_ = 0;
};

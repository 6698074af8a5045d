#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Canvas.h"

class TPixelCanvas;
class TWorkerPool;

// A canvas that keeps what is drawn on it, then draws it all into a
// TPixelCanvas in bands of rows, each band a chunk of a worker pool. Every band
// draws every primitive that reaches its rows, in the order drawn, clipped to
// those rows: each pixel takes the writes it would take drawn straight, in the
// same order, so the image is the same however many bands there are.
//
// A line is left out when the same line (the same start and end, in that order,
// the same colour and pen width) is drawn again later: the later one writes
// each of its pixels again, so no pixel's last write changes. A line walked the
// other way round is another line (its end pixel and its halves differ) and is
// kept. Only lines long enough to pay for the look-up are compared.
class TBandedCanvas final : public Canvas {
 public:
  // Lines shorter than this (major length times pen width) are not compared.
  static constexpr int64_t kCompareFrom = 32;

  // Starts with the target's pen, brush and pen position.
  explicit TBandedCanvas(const TPixelCanvas& target);

  // Room for this many primitives without growing.
  void Reserve(size_t primitives) { prims_.reserve(primitives); }

  void SetPenColor(uint32_t rgb) override { penColor_ = rgb & 0xFFFFFFu; }
  void SetPenWidth(int width) override;
  void SetBrushSolid(bool solid) override { brushSolid_ = solid; }
  void MoveTo(int x, int y) override { penX_ = x, penY_ = y; }
  void LineTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;

  // Draws what was kept into `target` in `bands` bands of rows (below 1: one)
  // on `pool`, then leaves the target's pen, brush and pen position as drawing
  // straight into it would have, and forgets what was kept.
  void DrawInto(TPixelCanvas& target, TWorkerPool& pool, int bands);

  // Primitives kept to be drawn, and lines left out as drawn again later.
  size_t Kept() const { return prims_.size() - dropped_; }
  size_t Dropped() const { return dropped_; }

 private:
  enum TKind : uint8_t { kLine, kRect, kDropped };
  struct TPrimitive {
    int x0, y0, x1, y1;   // line: start and end; rect: left, top, right, bottom
    int firstRow, lastRow;  // the rows it can write, its pen's stamp included
    uint32_t color;
    uint8_t width;
    TKind kind;
    bool solid;
  };

  void Compare(uint32_t index);
  void Grow();

  std::vector<TPrimitive> prims_;
  // open addressing over the compared lines: index + 1 into prims_, 0 free
  std::vector<uint32_t> slots_;
  size_t compared_ = 0, dropped_ = 0;
  uint32_t penColor_;
  int penWidth_;
  bool brushSolid_;
  int penX_, penY_;
};

#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Canvas.h"

class TPixelCanvas;
class TWorkerPool;

// Finds lines drawn before among the lines shown to it: each line is shown as
// an id, its hash, and a way to compare two ids' lines.
class TRepeatedLines {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  static uint32_t Hash(int x0, int y0, int x1, int y1, uint32_t color, int width);

  // The id shown last for a line the same as this one, or kNone; this id takes its place.
  template <class TSame>
  uint32_t Replace(uint32_t hash, uint32_t id, const TSame& same) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      TSlot& slot = slots_[s];
      if (slot.idPlusOne == 0) {
        slot = {hash, id + 1};
        ++used_;
        return kNone;
      }
      if (slot.hash == hash && same(slot.idPlusOne - 1, id)) {
        const uint32_t earlier = slot.idPlusOne - 1;
        slot.idPlusOne = id + 1;
        return earlier;
      }
    }
  }

 private:
  struct TSlot {
    uint32_t hash, idPlusOne;  // 0: free
  };
  void Grow();

  std::vector<TSlot> slots_;
  size_t used_ = 0;
};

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

  // A part of the drawing that draws itself when the bands are drawn: `draw` is
  // called in its place among the primitives with the canvas of every band
  // whose rows meet firstRow .. lastRow, from several threads at once. It sets
  // the pen and brush it draws with, draws the same into every band, and reads
  // only what stays unchanged until DrawInto returns. The pen of this canvas
  // stays as it is: the caller puts it where the part leaves it.
  void DrawLater(int firstRow, int lastRow, std::function<void(TPixelCanvas&)> draw);

  // Lines a part leaves out as drawn again later, counted in Dropped.
  void CountDropped(size_t lines) { dropped_ += lines; }

  uint32_t PenColor() const { return penColor_; }
  int PenWidth() const { return penWidth_; }
  bool BrushSolid() const { return brushSolid_; }

  // Draws what was kept into `target` in `bands` bands of rows (below 1: one)
  // on `pool`, then leaves the target's pen, brush and pen position as drawing
  // straight into it would have, and forgets what was kept.
  void DrawInto(TPixelCanvas& target, TWorkerPool& pool, int bands);

  // Primitives kept to be drawn (a part counts as one), and lines left out as
  // drawn again later.
  size_t Kept() const { return prims_.size() - keptDropped_; }
  size_t Dropped() const { return dropped_; }

 private:
  enum TKind : uint8_t { kLine, kRect, kPart, kDropped };
  struct TPrimitive {
    int x0, y0, x1, y1;   // line: start and end; rect: left, top, right, bottom; part: x0 its index
    int firstRow, lastRow;  // the rows it can write, its pen's stamp included
    uint32_t color;
    uint8_t width;
    TKind kind;
    bool solid;
  };

  std::vector<TPrimitive> prims_;
  std::vector<std::function<void(TPixelCanvas&)>> parts_;
  TRepeatedLines repeats_;  // over the compared lines, by index into prims_
  size_t dropped_ = 0, keptDropped_ = 0;  // all lines left out; those among prims_
  uint32_t penColor_;
  int penWidth_;
  bool brushSolid_;
  int penX_, penY_;
};

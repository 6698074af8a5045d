/*
 * Records lines, rectangles and self-drawing parts with the rows they can touch, then replays them
 * on a worker pool. Recording only appends to a list and tracks the pen; DrawInto sorts the list
 * by band, lets each band replay its share in order, hands the pen state to the target and empties
 * the record. Long lines also pass through a hash table of list indexes, which finds earlier
 * copies to drop.
 */
#include "views/BandedCanvas.h"

#include <algorithm>
#include <climits>

#include "platform/WorkerPool.h"
#include "views/PixelCanvas.h"

namespace {

// Widening a row near the int limits by the pen would overflow, so callers add in 64 bits and
// clamp here.
int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

uint64_t Mix(uint64_t h) {  // a 64-bit finaliser: every input bit moves every output bit
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

TBandedCanvas::TBandedCanvas(const TPixelCanvas& target)
    : penColor_(target.PenColor()),
      penWidth_(target.PenWidth()),
      brushSolid_(target.BrushSolid()),
      penX_(target.PenX()),
      penY_(target.PenY()) {}

void TBandedCanvas::SetPenWidth(int width) {
  penWidth_ = std::clamp(width, 1, TPixelCanvas::kMaxPenWidth);
}

void TBandedCanvas::LineTo(int x, int y) {
  const int x0 = penX_, y0 = penY_;
  penX_ = x, penY_ = y;
  if (x == x0 && y == y0) return;  // draws nothing
  // a pen of width w stamps rows y - (w-1)/2 .. y + w/2 around every walk pixel
  const int lo = (penWidth_ - 1) / 2, hi = penWidth_ / 2;
  // With width 2, lo is 0 and hi is 1, so a line from y 10 to y 4 is kept with rows 4 to 11.
  prims_.push_back({x0, y0, x, y, ClampToInt(int64_t(std::min(y0, y)) - lo),
                    ClampToInt(int64_t(std::max(y0, y)) + hi), penColor_, uint8_t(penWidth_), kLine,
                    false});
  const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0;
  const int64_t length = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  if (length * penWidth_ >= kCompareFrom && prims_.size() < TRepeatedLines::kNone) {
    const uint32_t index = uint32_t(prims_.size() - 1);
    auto same = [&](uint32_t a, uint32_t b) {
      const TPrimitive &p = prims_[a], &q = prims_[b];
      return p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1 && p.color == q.color &&
             p.width == q.width;
    };
    const uint32_t hash = TRepeatedLines::Hash(x0, y0, x, y, penColor_, penWidth_);
    const uint32_t earlier = repeats_.Replace(hash, index, same);
    if (earlier != TRepeatedLines::kNone) {
      // The earlier line is marked, not erased: erasing would shift the indexes held in repeats_.
      prims_[earlier].kind = kDropped;
      ++dropped_, ++keptDropped_;
    }
  }
}

void TBandedCanvas::Rectangle(int left, int top, int right, int bottom) {
  // Corners may come swapped, and the larger edge is exclusive: top 9 and bottom 5 give rows 5 to
  // 8.
  if (left == right || top == bottom) return;  // draws nothing
  prims_.push_back({left, top, right, bottom, std::min(top, bottom), std::max(top, bottom) - 1,
                    penColor_, uint8_t(penWidth_), kRect, brushSolid_});
}

void TBandedCanvas::DrawLater(int firstRow, int lastRow, std::function<void(TPixelCanvas&)> draw) {
  prims_.push_back({int(parts_.size()), 0, 0, 0, firstRow, lastRow, 0, 1, kPart, false});
  parts_.push_back(std::move(draw));
}

// Mixing the end point separately keeps a line and its reverse from hashing alike by symmetry. A
// collision costs only a comparison, as Replace also calls same.
uint32_t TRepeatedLines::Hash(int x0, int y0, int x1, int y1, uint32_t color, int width) {
  return uint32_t(Mix((uint64_t(uint32_t(x0)) << 32 | uint32_t(y0)) ^
                      Mix(uint64_t(uint32_t(x1)) << 32 | uint32_t(y1)) ^
                      (uint64_t(color) << 8 | uint32_t(width))));
}

void TRepeatedLines::Grow() {
  std::vector<TSlot> old = std::move(slots_);
  // Sizes stay powers of two so that the mask can stand in for a modulo. Replace grows the table
  // before it is over half full, so a probe always meets a free slot.
  slots_.assign(std::max<size_t>(1024, old.size() * 2), TSlot{0, 0});
  const size_t mask = slots_.size() - 1;
  for (const TSlot& slot : old) {
    if (slot.idPlusOne == 0) continue;
    size_t s = slot.hash & mask;
    while (slots_[s].idPlusOne != 0) s = (s + 1) & mask;
    slots_[s] = slot;
  }
}

void TBandedCanvas::DrawInto(TPixelCanvas& target, TWorkerPool& pool, int bands) {
  // the bands share out the rows the target may write
  const int64_t first = target.ClipTop(), rows = target.ClipBottom() - first;
  const size_t count = rows > 0 && !prims_.empty() ? size_t(std::max(bands, 1)) : 0;
  // Neighbouring bands share a boundary, so no row is missed or drawn twice: 10 rows in 3 bands
  // start at 0, 3 and 6. With more bands than rows, some are empty.
  auto bandTop = [&](size_t band) { return first + rows * int64_t(band) / int64_t(count); };
  std::vector<uint32_t> bandOfRow(static_cast<size_t>(rows));  // row - first to its band
  for (size_t band = 0; band < count; ++band)
    std::fill(bandOfRow.begin() + (bandTop(band) - first), bandOfRow.begin() + (bandTop(band + 1) - first),
              uint32_t(band));

  // First the primitives are sorted to the bands they reach, in parts of the
  // table at once; a band then takes its lists part after part, which keeps the
  // order drawn. A primitive reaching no band is in no list.
  const size_t parts = count;
  std::vector<std::vector<uint32_t>> lists(parts * count);
  // Each part fills only its own row of lists, so the threads need no lock.
  pool.Run(parts, [&](size_t part) {
    const size_t begin = prims_.size() * part / parts, end = prims_.size() * (part + 1) / parts;
    const int64_t last = first + rows - 1;
    for (size_t i = begin; i < end; ++i) {
      const TPrimitive& p = prims_[i];
      if (p.kind == kDropped || p.lastRow < first || p.firstRow > last) continue;
      // The test above leaves only primitives that meet the target's rows; clamping keeps the
      // look-up inside the table. With 10 rows in 3 bands, rows 2 to 6 go to bands 0 to 2.
      const size_t from = bandOfRow[size_t(std::max<int64_t>(p.firstRow, first) - first)];
      const size_t to = bandOfRow[size_t(std::min<int64_t>(p.lastRow, last) - first)];
      for (size_t band = from; band <= to; ++band) lists[part * count + band].push_back(uint32_t(i));
    }
  });
  pool.Run(count, [&](size_t band) {
    const int top = int(bandTop(band)), bottom = int(bandTop(band + 1));
    if (top >= bottom) return;
    // Each band's own copy holds its pen, brush and clip, so threads never disturb each other's
    // state.
    TPixelCanvas canvas = target;
    canvas.ClipRows(top, bottom);
    for (size_t part = 0; part < parts; ++part)
      for (uint32_t i : lists[part * count + band]) {
        const TPrimitive& p = prims_[i];
        if (p.kind == kPart) {
          parts_[size_t(p.x0)](canvas);
          continue;
        }
        // State is set for each primitive, since a part drawn before may have changed it.
        canvas.SetPenColor(p.color);
        canvas.SetPenWidth(p.width);
        if (p.kind == kLine) {
          canvas.MoveTo(p.x0, p.y0);
          canvas.LineTo(p.x1, p.y1);
        } else {
          canvas.SetBrushSolid(p.solid);
          canvas.Rectangle(p.x0, p.y0, p.x1, p.y1);
        }
      }
  });
  // The bands drew through copies, so the target's own state has not moved yet.
  target.SetPenColor(penColor_);
  target.SetPenWidth(penWidth_);
  target.SetBrushSolid(brushSolid_);
  target.MoveTo(penX_, penY_);
  prims_.clear();
  parts_.clear();
  // The table's indexes point into the list just emptied; kept, they would match unrelated
  // primitives later.
  repeats_ = {};
  dropped_ = keptDropped_ = 0;
}

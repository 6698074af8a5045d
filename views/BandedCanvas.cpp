#include "views/BandedCanvas.h"

#include <algorithm>
#include <climits>

#include "platform/WorkerPool.h"
#include "views/PixelCanvas.h"

namespace {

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
  prims_.push_back({x0, y0, x, y, ClampToInt(int64_t(std::min(y0, y)) - lo),
                    ClampToInt(int64_t(std::max(y0, y)) + hi), penColor_, uint8_t(penWidth_), kLine,
                    false});
  const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0;
  const int64_t length = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  if (length * penWidth_ >= kCompareFrom && prims_.size() < UINT32_MAX)
    Compare(uint32_t(prims_.size() - 1));
}

void TBandedCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (left == right || top == bottom) return;  // draws nothing
  prims_.push_back({left, top, right, bottom, std::min(top, bottom), std::max(top, bottom) - 1,
                    penColor_, uint8_t(penWidth_), kRect, brushSolid_});
}

void TBandedCanvas::Compare(uint32_t index) {
  if ((compared_ + 1) * 2 > slots_.size()) Grow();
  const TPrimitive& p = prims_[index];
  auto same = [&](const TPrimitive& q) {
    return q.x0 == p.x0 && q.y0 == p.y0 && q.x1 == p.x1 && q.y1 == p.y1 && q.color == p.color &&
           q.width == p.width;
  };
  const uint64_t key = Mix((uint64_t(uint32_t(p.x0)) << 32 | uint32_t(p.y0)) ^
                           Mix(uint64_t(uint32_t(p.x1)) << 32 | uint32_t(p.y1)) ^
                           (uint64_t(p.color) << 8 | p.width));
  const size_t mask = slots_.size() - 1;
  for (size_t s = key & mask;; s = (s + 1) & mask) {
    if (slots_[s] == 0) {
      slots_[s] = index + 1;
      ++compared_;
      return;
    }
    TPrimitive& earlier = prims_[slots_[s] - 1];
    if (same(earlier)) {
      earlier.kind = kDropped;
      ++dropped_;
      slots_[s] = index + 1;
      return;
    }
  }
}

void TBandedCanvas::Grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
  compared_ = 0;
  for (uint32_t entry : old)
    if (entry != 0) Compare(entry - 1);
}

void TBandedCanvas::DrawInto(TPixelCanvas& target, TWorkerPool& pool, int bands) {
  // the bands share out the rows the target may write
  const int64_t first = target.ClipTop(), rows = target.ClipBottom() - first;
  const size_t count = rows > 0 && !prims_.empty() ? size_t(std::max(bands, 1)) : 0;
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
  pool.Run(parts, [&](size_t part) {
    const size_t begin = prims_.size() * part / parts, end = prims_.size() * (part + 1) / parts;
    const int64_t last = first + rows - 1;
    for (size_t i = begin; i < end; ++i) {
      const TPrimitive& p = prims_[i];
      if (p.kind == kDropped || p.lastRow < first || p.firstRow > last) continue;
      const size_t from = bandOfRow[size_t(std::max<int64_t>(p.firstRow, first) - first)];
      const size_t to = bandOfRow[size_t(std::min<int64_t>(p.lastRow, last) - first)];
      for (size_t band = from; band <= to; ++band) lists[part * count + band].push_back(uint32_t(i));
    }
  });
  pool.Run(count, [&](size_t band) {
    const int top = int(bandTop(band)), bottom = int(bandTop(band + 1));
    if (top >= bottom) return;
    TPixelCanvas canvas = target;
    canvas.ClipRows(top, bottom);
    for (size_t part = 0; part < parts; ++part)
      for (uint32_t i : lists[part * count + band]) {
        const TPrimitive& p = prims_[i];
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
  target.SetPenColor(penColor_);
  target.SetPenWidth(penWidth_);
  target.SetBrushSolid(brushSolid_);
  target.MoveTo(penX_, penY_);
  prims_.clear();
  slots_.clear();
  compared_ = dropped_ = 0;
}

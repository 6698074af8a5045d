#include "views/PixelCanvas.h"

#include <algorithm>
#include <cstddef>

namespace {

using Wide = __int128;  // products of two 33-bit differences need more than 64 bits

Wide FloorDiv(Wide a, Wide b) {  // b > 0
  Wide q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

Wide CeilDiv(Wide a, Wide b) {  // b > 0
  Wide q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return q;
}

int64_t Clamp64(Wide v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return int64_t(v);
}

}  // namespace

void TPixelCanvas::Attach(uint32_t* pixels, int width, int height, int stridePixels) {
  if (pixels == nullptr || width < 1 || height < 1) {
    pixels_ = nullptr;
    width_ = height_ = stride_ = 0;
    clipTop_ = clipBottom_ = 0;
    return;
  }
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  stride_ = std::max(stridePixels, width);
  clipTop_ = 0, clipBottom_ = height;
}

void TPixelCanvas::ClipRows(int top, int bottom) {
  clipTop_ = std::clamp(top, 0, height_);
  clipBottom_ = std::clamp(bottom, clipTop_, height_);
}

void TPixelCanvas::SetPenWidth(int width) { penWidth_ = std::clamp(width, 1, kMaxPenWidth); }

void TPixelCanvas::FillBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t color) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, clipTop_);
  x1 = std::min<int64_t>(x1, width_ - 1);
  y1 = std::min<int64_t>(y1, clipBottom_ - 1);
  if (x0 > x1 || y0 > y1) return;
  for (int64_t y = y0; y <= y1; ++y) {
    uint32_t* row = pixels_ + y * stride_;
    std::fill(row + x0, row + x1 + 1, color);
  }
}

void TPixelCanvas::Plot(int64_t x, int64_t y) {
  const int lo = (penWidth_ - 1) / 2, hi = penWidth_ / 2;
  FillBox(x - lo, y - lo, x + hi, y + hi, penColor_);
}

namespace {

// Walk pixels count .. from p: one step of `major` a pixel, and one of `minor`
// when the remainder passes twoNa. All pixels of a walk are distinct and take the
// same colour, so the walk is split in two halves walked side by side, which
// keeps the two remainder chains in flight together; the pixels are the same.
void WalkPixels(uint32_t* p, int64_t count, std::ptrdiff_t major, std::ptrdiff_t minor, int64_t rem,
                int64_t twoNa, int64_t twoNb, uint32_t color) {
  constexpr int64_t kSplit = 32;  // shorter walks are not worth the division
  if (count >= kSplit) {
    const int64_t half = count / 2;
    // the state after `half` steps: q grows by the carries, rem is what is left
    const Wide total = Wide(rem) + Wide(half) * twoNb;
    const int64_t carries = int64_t(total / twoNa);
    uint32_t* p2 = p + half * major + carries * minor;
    int64_t rem2 = int64_t(total - Wide(carries) * twoNa);
    for (int64_t k = 0; k < half; ++k) {
      *p = color;
      *p2 = color;
      p += major;
      p2 += major;
      rem += twoNb;
      rem2 += twoNb;
      const bool carry = rem >= twoNa, carry2 = rem2 >= twoNa;
      rem -= carry ? twoNa : 0;
      rem2 -= carry2 ? twoNa : 0;
      p += carry ? minor : 0;
      p2 += carry2 ? minor : 0;
    }
    if (count - half > half) *p2 = color;
    return;
  }
  for (int64_t k = 0; k < count; ++k) {
    *p = color;
    p += major;
    rem += twoNb;
    const bool carry = rem >= twoNa;
    rem -= carry ? twoNa : 0;
    p += carry ? minor : 0;
  }
}

}  // namespace

void TPixelCanvas::LineTo(int x, int y) {
  const int64_t x0 = penX_, y0 = penY_;
  penX_ = x, penY_ = y;
  if (pixels_ == nullptr || clipTop_ >= clipBottom_) return;
  const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0;
  if (dx == 0 && dy == 0) return;

  // Walk pixels whose stamp can touch the buffer (the band) lie in this box.
  const int lo = (penWidth_ - 1) / 2, hi = penWidth_ / 2;
  const int64_t xMin = -hi, xMax = int64_t(width_) - 1 + lo;
  const int64_t yMin = int64_t(clipTop_) - hi, yMax = int64_t(clipBottom_) - 1 + lo;
  // the walk stays within the box of its two ends: a line wholly beside the
  // buffer costs these tests alone
  if (std::max<int64_t>(x0, x) < xMin || std::min<int64_t>(x0, x) > xMax ||
      std::max<int64_t>(y0, y) < yMin || std::min<int64_t>(y0, y) > yMax)
    return;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int64_t da = xMajor ? dx : dy, db = xMajor ? dy : dx;
  const int64_t na = da < 0 ? -da : da, nb = db < 0 ? -db : db;
  const int64_t sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  const int64_t aMin = xMajor ? xMin : yMin, aMax = xMajor ? xMax : yMax;
  const int64_t bMin = xMajor ? yMin : xMin, bMax = xMajor ? yMax : xMax;

  // Pixel i (0 <= i < na) is (a0 + sa*i, b0 + sb*q(i)) with
  // q(i) = floor((2*i*nb + na - 1) / (2*na)): i*nb/na rounded, halves down.
  int64_t iLo = 0, iHi = na - 1;
  const int64_t aLast = a0 + sa * (na - 1), bEnd = b0 + db;
  const bool inside = std::min(a0, aLast) >= aMin && std::max(a0, aLast) <= aMax &&
                      std::min(b0, bEnd) >= bMin && std::max(b0, bEnd) <= bMax;
  if (!inside) {
    // the walk's minor coordinate never leaves the range from b0 to bEnd, so a
    // walk inside both ranges needs no clipping
    if (sa > 0) iLo = std::max(iLo, aMin - a0), iHi = std::min(iHi, aMax - a0);
    else iLo = std::max(iLo, a0 - aMax), iHi = std::min(iHi, a0 - aMin);
    if (iLo > iHi) return;
    const int64_t qLo = sb > 0 ? bMin - b0 : b0 - bMax;
    const int64_t qHi = sb > 0 ? bMax - b0 : b0 - bMin;
    if (nb == 0) {
      if (qLo > 0 || qHi < 0) return;
    } else {
      // q(i) >= qLo  <=>  i >= ceil(((2*qLo - 1)*na + 1) / (2*nb))
      // q(i) <= qHi  <=>  i <= floor((2*qHi + 1)*na / (2*nb))
      const Wide twoNb = Wide(2) * nb;
      iLo = Clamp64(std::max<Wide>(iLo, CeilDiv((Wide(2) * qLo - 1) * na + 1, twoNb)), iLo, na);
      iHi = Clamp64(std::min<Wide>(iHi, FloorDiv((Wide(2) * qHi + 1) * na, twoNb)), -1, iHi);
      if (iLo > iHi) return;
    }
  }

  const int64_t twoNa = 2 * na, twoNbStep = 2 * nb;
  int64_t q = 0, rem = na - 1;  // q(0) is 0 with this remainder
  if (iLo > 0) {
    const Wide n0 = Wide(2) * iLo * nb + na - 1;
    q = int64_t(n0 / twoNa);
    rem = int64_t(n0 - Wide(q) * twoNa);
  }
  int64_t a = a0 + sa * iLo;
  const int64_t count = iHi - iLo + 1;
  if (penWidth_ == 1) {
    // Every pixel of the clipped walk is inside the buffer.
    const int64_t b = b0 + sb * q;
    const std::ptrdiff_t stride = stride_;
    uint32_t* start = xMajor ? pixels_ + b * stride + a : pixels_ + a * stride + b;
    const std::ptrdiff_t major = xMajor ? sa : sa * stride, minor = xMajor ? sb * stride : sb;
    WalkPixels(start, count, major, minor, rem, twoNa, twoNbStep, penColor_);
  } else if (inside && std::min(a0, aLast) >= aMin + lo + hi && std::max(a0, aLast) <= aMax - lo - hi &&
             std::min(b0, bEnd) >= bMin + lo + hi && std::max(b0, bEnd) <= bMax - lo - hi) {
    // every stamp lies inside the buffer: stamped where it stands, without clipping
    const std::ptrdiff_t stride = stride_;
    const int64_t b = b0;
    uint32_t* p = (xMajor ? pixels_ + b * stride + a : pixels_ + a * stride + b) - lo * stride - lo;
    const std::ptrdiff_t major = xMajor ? sa : sa * stride, minor = xMajor ? sb * stride : sb;
    const int width = penWidth_;
    for (int64_t k = 0; k < count; ++k) {
      for (int row = 0; row < width; ++row) std::fill_n(p + row * stride, width, penColor_);
      p += major;
      rem += twoNbStep;
      if (rem >= twoNa) rem -= twoNa, p += minor;
    }
  } else {
    for (int64_t k = 0; k < count; ++k) {
      const int64_t b = b0 + sb * q;
      if (xMajor) Plot(a, b);
      else Plot(b, a);
      a += sa;
      rem += twoNbStep;
      if (rem >= twoNa) rem -= twoNa, ++q;
    }
  }
}

void TPixelCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (pixels_ == nullptr) return;
  int64_t l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l == r || t == b) return;
  const int64_t xr = r - 1, yb = b - 1, w = penWidth_;
  if (brushSolid_) FillBox(l + w, t + w, xr - w, yb - w, 0xFF000000u | kWhite);
  if (w == 1 && l >= 0 && t >= clipTop_ && xr < width_ && yb < clipBottom_) {
    // an outline inside the buffer: its rows and columns need no clipping
    uint32_t* row = pixels_ + t * stride_;
    std::fill(row + l, row + xr + 1, penColor_);
    for (int64_t y = t + 1; y < yb; ++y) {
      row += stride_;
      row[l] = penColor_;
      row[xr] = penColor_;
    }
    if (yb > t) std::fill(pixels_ + yb * stride_ + l, pixels_ + yb * stride_ + xr + 1, penColor_);
    return;
  }
  FillBox(l, t, xr, std::min(t + w - 1, yb), penColor_);
  FillBox(l, std::max(yb - w + 1, t), xr, yb, penColor_);
  FillBox(l, t, std::min(l + w - 1, xr), yb, penColor_);
  FillBox(std::max(xr - w + 1, l), t, xr, yb, penColor_);
}

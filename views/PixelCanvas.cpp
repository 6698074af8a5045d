#include "views/PixelCanvas.h"

#include <algorithm>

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
    return;
  }
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  stride_ = std::max(stridePixels, width);
}

void TPixelCanvas::SetPenWidth(int width) { penWidth_ = std::clamp(width, 1, kMaxPenWidth); }

void TPixelCanvas::FillBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t color) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, width_ - 1);
  y1 = std::min<int64_t>(y1, height_ - 1);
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

void TPixelCanvas::LineTo(int x, int y) {
  const int64_t x0 = penX_, y0 = penY_;
  penX_ = x, penY_ = y;
  if (pixels_ == nullptr) return;
  const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0;
  if (dx == 0 && dy == 0) return;

  // Walk pixels whose stamp can touch the buffer lie in this box.
  const int lo = (penWidth_ - 1) / 2, hi = penWidth_ / 2;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int64_t da = xMajor ? dx : dy, db = xMajor ? dy : dx;
  const int64_t na = da < 0 ? -da : da, nb = db < 0 ? -db : db;
  const int64_t sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  const int64_t aMin = -hi, aMax = int64_t(xMajor ? width_ : height_) - 1 + lo;
  const int64_t bMin = -hi, bMax = int64_t(xMajor ? height_ : width_) - 1 + lo;

  // Pixel i (0 <= i < na) is (a0 + sa*i, b0 + sb*q(i)) with
  // q(i) = floor((2*i*nb + na - 1) / (2*na)): i*nb/na rounded, halves down.
  int64_t iLo = 0, iHi = na - 1;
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

  const Wide n0 = Wide(2) * iLo * nb + na - 1;
  const int64_t twoNa = 2 * na, twoNbStep = 2 * nb;
  int64_t q = int64_t(n0 / twoNa);
  int64_t rem = int64_t(n0 - Wide(q) * twoNa);
  int64_t a = a0 + sa * iLo;
  const int64_t count = iHi - iLo + 1;
  if (penWidth_ == 1) {
    // Every pixel of the clipped walk is inside the buffer.
    for (int64_t k = 0; k < count; ++k) {
      const int64_t b = b0 + sb * q;
      if (xMajor) pixels_[b * stride_ + a] = penColor_;
      else pixels_[a * stride_ + b] = penColor_;
      a += sa;
      rem += twoNbStep;
      if (rem >= twoNa) rem -= twoNa, ++q;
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
  FillBox(l, t, xr, std::min(t + w - 1, yb), penColor_);
  FillBox(l, std::max(yb - w + 1, t), xr, yb, penColor_);
  FillBox(l, t, std::min(l + w - 1, xr), yb, penColor_);
  FillBox(std::max(xr - w + 1, l), t, xr, yb, penColor_);
}

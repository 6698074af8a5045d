/*
 * Decides from a few header fields whether a BMP holds the bytes it promises, without touching a
 * pixel. Each size test comes before the reads or the subtraction it protects, so the order of the
 * checks matters, and the first one to fail gives the answer. Both header forms are reduced to the
 * same width, height and depth, which the final switch weighs against the bytes after the pixel
 * offset.
 */
#include "files/BmpFile.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kMaxHeaderSize = 124;  // the largest header in use (version 5)

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

uint32_t U16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

}  // namespace

TBmpProblem CheckBmp(const uint8_t* data, size_t size) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return TBmpProblem::kNotBmp;
  // 18 bytes cover the offset at 10-13 and the header size at 14-17, both read next.
  if (size < kFileHeaderSize + 4) return TBmpProblem::kTruncated;
  const uint32_t pixelOffset = U32(data + 10);
  const uint32_t headerSize = U32(data + kFileHeaderSize);
  if (headerSize != kCoreHeaderSize && (headerSize < kInfoHeaderSize || headerSize > kMaxHeaderSize))
    return TBmpProblem::kUnsupported;
  if (size < kFileHeaderSize + headerSize) return TBmpProblem::kTruncated;
  const uint8_t* h = data + kFileHeaderSize;

  // 64 bits wide, so that negating a height of -2147483648 does not overflow.
  int64_t width, height;
  uint32_t bits, compression = kRgb, imageSize = 0;
  if (headerSize == kCoreHeaderSize) {
    width = U16(h + 4);
    height = U16(h + 6);
    bits = U16(h + 10);
  } else {
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    bits = U16(h + 14);
    compression = U32(h + 16);
    imageSize = U32(h + 20);
  }
  if (height < 0) height = -height;  // rows stored top down
  if (width <= 0 || height == 0) return TBmpProblem::kUnsupported;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return TBmpProblem::kUnsupported;
  if (pixelOffset < kFileHeaderSize + headerSize) return TBmpProblem::kUnsupported;
  // Must precede the subtraction below, which would otherwise wrap to a huge count.
  if (pixelOffset > size) return TBmpProblem::kTruncated;
  const uint64_t available = size - pixelOffset;

  switch (compression) {
    case kRgb:
    case kBitFields:
    case kAlphaBitFields: {
      if (compression != kRgb && bits != 16 && bits != 32) return TBmpProblem::kUnsupported;
      // Rounds the bits up to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
      // bytes. Width is at least 1 here, so the divisor below is never zero.
      const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
      // compared by division: rowBytes * height may not fit in 64 bits
      if (static_cast<uint64_t>(height) > available / rowBytes) return TBmpProblem::kTruncated;
      return TBmpProblem::kNone;
    }
    case kRle8:
    case kRle4:
      if (bits != (compression == kRle8 ? 8u : 4u)) return TBmpProblem::kUnsupported;
      // run-length data has no length but the one the header declares
      if (imageSize == 0) return TBmpProblem::kUnsupported;
      if (imageSize > available) return TBmpProblem::kTruncated;
      return TBmpProblem::kNone;
    default:
      return TBmpProblem::kUnsupported;
  }
}

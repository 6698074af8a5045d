#pragma once
// BMP files built byte by byte for tests: a 14-byte file header and a 40-byte
// information header, uncompressed rows padded to four bytes.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace bmp {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// pixels are 0xRRGGBB, the top row first. 24 and 32 bits store the colours
// themselves (the fourth byte of a 32-bit pixel is `spare`); 8 bits store indices
// into a palette of the distinct colours padded to 256 entries. topDown writes a
// negative height and the rows from the top.
inline std::vector<uint8_t> Make(int width, int height, int bits, const std::vector<uint32_t>& pixels,
                                 bool topDown = false, uint8_t spare = 0) {
  if (pixels.size() != static_cast<size_t>(width) * height) throw std::logic_error("pixel count");
  std::vector<uint32_t> palette;
  if (bits == 8) {
    for (uint32_t c : pixels)
      if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    palette.resize(256, 0);
  }
  const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t offset = 14 + 40 + palette.size() * 4;
  std::vector<uint8_t> b(offset + rowBytes * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bits));
  Put32(b, 34, static_cast<uint32_t>(rowBytes * height));
  Put32(b, 46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    b[54 + i * 4] = static_cast<uint8_t>(palette[i]);
    b[54 + i * 4 + 1] = static_cast<uint8_t>(palette[i] >> 8);
    b[54 + i * 4 + 2] = static_cast<uint8_t>(palette[i] >> 16);
  }
  for (int row = 0; row < height; ++row) {
    int y = topDown ? row : height - 1 - row;  // file row `row` holds picture row y
    uint8_t* out = &b[offset + rowBytes * row];
    for (int x = 0; x < width; ++x) {
      uint32_t c = pixels[static_cast<size_t>(y) * width + x];
      if (bits == 8) {
        out[x] = static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
        continue;
      }
      uint8_t* p = out + x * (bits / 8);
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
      if (bits == 32) p[3] = spare;
    }
  }
  return b;
}

}  // namespace bmp

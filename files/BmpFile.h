#pragma once
#include <cstddef>
#include <cstdint>

// What is wrong with the bytes of a BMP file, judged from its headers alone,
// before a decoder sees it. A decoder given a file shorter than its headers
// declare fills the missing pixels with garbage; this check refuses such a file.
enum class TBmpProblem {
  kNone,         // the headers are sound and the pixel data is all there
  kNotBmp,       // no "BM" at the start
  kTruncated,    // shorter than its headers, its palette or its pixel data need
  kUnsupported,  // a header, size, depth or compression this program does not read
};

// Layout: a 14-byte file header ("BM", file size, two reserved words, offset of
// the pixel data), then an information header of 12 bytes (16-bit sizes) or of
// 40 bytes or more (32-bit sizes; a negative height stores the rows top down).
// Uncompressed rows are padded to four bytes; RLE data declares its own length.
TBmpProblem CheckBmp(const uint8_t* data, size_t size);

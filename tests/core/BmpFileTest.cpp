/*
 * Feeds BMP files built in memory to CheckBmp and compares the problem it reports. Sound files
 * come from bmp::Make or CoreHeaderBmp; the tests then cut them short or overwrite single header
 * fields with Put16 and Put32. Offsets count from the start of the file, and the second header
 * begins at byte 14.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/BmpFile.h"
#include "support/BmpBytes.h"

namespace {

const std::vector<uint32_t> kSixColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};

TBmpProblem Check(const std::vector<uint8_t>& b) { return CheckBmp(b.data(), b.size()); }

// a 12-byte header (16-bit sizes), 2 x 1 pixels of 24 bits
std::vector<uint8_t> CoreHeaderBmp() {
  // A row of 2 pixels at 3 bytes each is 6 bytes, padded to a multiple of 4, hence the 8 after the
  // two headers.
  std::vector<uint8_t> b(14 + 12 + 8, 0);
  b[0] = 'B';
  b[1] = 'M';
  bmp::Put32(b, 10, 26);
  bmp::Put32(b, 14, 12);
  bmp::Put16(b, 18, 2);
  bmp::Put16(b, 20, 1);
  bmp::Put16(b, 22, 1);
  bmp::Put16(b, 24, 24);
  return b;
}

TEST(BmpFile, SoundFilesPass) {
  EXPECT_EQ(Check(bmp::Make(3, 2, 24, kSixColours)), TBmpProblem::kNone);
  EXPECT_EQ(Check(bmp::Make(3, 2, 24, kSixColours, true)), TBmpProblem::kNone);
  EXPECT_EQ(Check(bmp::Make(3, 2, 8, kSixColours)), TBmpProblem::kNone);
  EXPECT_EQ(Check(bmp::Make(3, 2, 32, kSixColours)), TBmpProblem::kNone);
  EXPECT_EQ(Check(CoreHeaderBmp()), TBmpProblem::kNone);
  auto longer = bmp::Make(3, 2, 24, kSixColours);
  longer.resize(longer.size() + 100, 0xAA);  // bytes after the pixels do no harm
  EXPECT_EQ(Check(longer), TBmpProblem::kNone);
}

// Each sample ends with its last pixel byte, so any shorter prefix lacks something. Below two
// bytes the magic itself is incomplete, which gives kNotBmp.
TEST(BmpFile, EveryTruncationIsRefused) {
  for (auto whole : {bmp::Make(3, 2, 24, kSixColours), bmp::Make(3, 2, 8, kSixColours),
                     bmp::Make(5, 3, 32, std::vector<uint32_t>(15, 0x808080), true), CoreHeaderBmp()}) {
    for (size_t n = 0; n < whole.size(); ++n) {
      // the bytes past n are not the check's to read: a copy of exactly n bytes
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(Check(cut), n < 2 ? TBmpProblem::kNotBmp : TBmpProblem::kTruncated) << n << " of " << whole.size();
    }
  }
}

TEST(BmpFile, RefusalsByKind) {
  struct Case {
    const char* what;
    size_t at;       // where to write
    int bytes;       // 2 or 4
    uint32_t value;
    TBmpProblem problem;
  };
  // 0xFFFFFFFD is -3 as a signed width and is refused outright, while the negative height
  // 0x80000000 counts as a size and fails only for want of pixels. A width of 0x7FFFFFFF at 3
  // bytes a pixel needs 6442450941 bytes a row, more than 32 bits hold.
  const Case cases[] = {
      {"another magic", 0, 2, 'B' | ('A' << 8), TBmpProblem::kNotBmp},
      {"header of 20 bytes", 14, 4, 20, TBmpProblem::kUnsupported},
      {"header of 200 bytes", 14, 4, 200, TBmpProblem::kUnsupported},
      {"width 0", 18, 4, 0, TBmpProblem::kUnsupported},
      {"negative width", 18, 4, 0xFFFFFFFD, TBmpProblem::kUnsupported},
      {"height 0", 22, 4, 0, TBmpProblem::kUnsupported},
      {"7 bits a pixel", 28, 2, 7, TBmpProblem::kUnsupported},
      {"JPEG inside", 30, 4, 4, TBmpProblem::kUnsupported},
      {"bit fields at 24 bits", 30, 4, 3, TBmpProblem::kUnsupported},
      {"RLE8 at 24 bits", 30, 4, 1, TBmpProblem::kUnsupported},
      {"pixels inside the header", 10, 4, 20, TBmpProblem::kUnsupported},
      {"pixels past the end", 10, 4, 1000, TBmpProblem::kTruncated},
      {"a huge width", 18, 4, 0x7FFFFFFF, TBmpProblem::kTruncated},
      {"a huge height", 22, 4, 0x80000000, TBmpProblem::kTruncated},
  };
  for (const Case& c : cases) {
    auto b = bmp::Make(3, 2, 24, kSixColours);
    // Two-byte fields need the narrow write: four bytes at 28 would also overwrite the compression
    // field at 30.
    if (c.bytes == 2) bmp::Put16(b, c.at, c.value);
    else bmp::Put32(b, c.at, c.value);
    EXPECT_EQ(Check(b), c.problem) << c.what;
  }
  const std::string png = "\x89PNG\r\n\x1a\n and more than twenty bytes of it";
  EXPECT_EQ(CheckBmp(reinterpret_cast<const uint8_t*>(png.data()), png.size()), TBmpProblem::kNotBmp);
}

TEST(BmpFile, RunLengthDataIsMeasuredByItsDeclaredSize) {
  auto b = bmp::Make(3, 2, 8, kSixColours);
  const uint32_t pixelOffset = 14 + 40 + 256 * 4;
  // Uncompressed, two rows of 3 bytes padded to 4 would need 8 bytes; 6 are enough here because
  // the size declared at 34 is what counts.
  b.resize(pixelOffset + 6);
  bmp::Put32(b, 30, 1);  // RLE8
  bmp::Put32(b, 34, 6);
  EXPECT_EQ(Check(b), TBmpProblem::kNone);
  bmp::Put32(b, 34, 7);
  EXPECT_EQ(Check(b), TBmpProblem::kTruncated);
  bmp::Put32(b, 34, 0);
  EXPECT_EQ(Check(b), TBmpProblem::kUnsupported);
}

}  // namespace

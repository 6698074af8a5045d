// LoadBitmap on files written in the test: by QImage::save and byte by byte.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>

#include "app/platform/BitmapReader.h"
#include "platform/Errors.h"
#include "support/BmpBytes.h"

namespace {

// 3 x 2: three-pixel rows need padding in every depth
const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA, 0x000000};

// Gives the layout that LoadBitmap must leave in Pixels: red, green, blue for each pixel, top row
// first, rows packed without padding. Six colours make 18 bytes, and 0x123456 becomes 0x12, 0x34,
// 0x56.
std::vector<uint8_t> ExpectedPixels() {
  std::vector<uint8_t> p;
  for (uint32_t c : kColours) p.insert(p.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return p;
}

QImage ColoursImage(QImage::Format format) {
  QImage image(3, 2, QImage::Format_RGB32);
  // Index i runs along the top row first, so i = 4 lands at x = 1, y = 1. The alpha byte is set to
  // opaque, as kColours holds none.
  for (int i = 0; i < 6; ++i) image.setPixel(i % 3, i / 3, 0xFF000000u | kColours[i]);
  if (format != QImage::Format_Indexed8) return image.convertToFormat(format);
  // more than 16 colours, so that the file is written with 8 bits a pixel
  QList<QRgb> table;
  // The six colours head the table, so the conversion finds an exact match for each. The 250
  // fillers all have blue 7, which none of the six has, and bring the table to 256 entries.
  for (uint32_t c : kColours) table.push_back(0xFF000000u | c);
  for (int i = 0; i < 250; ++i) table.push_back(qRgb(i, 255 - i, 7));
  return image.convertToFormat(QImage::Format_Indexed8, table);
}

std::vector<uint8_t> Saved(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions that
  // return void.
  EXPECT_TRUE(image.save(&buffer, format));
  return {bytes.begin(), bytes.end()};
}

// A PNG file of a header and no pixels: its size is known, its pixels never come.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: length, type, data, checksum. The data is taken by value because the type
  // is put in front of it here.
  const auto chunk = [&png](const char* type, std::vector<uint8_t> data) {
    // The length counts the data alone, so it is taken before the type is inserted; the checksum
    // covers both.
    const uint32_t n = uint32_t(data.size());
    png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    data.insert(data.begin(), type, type + 4);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
      crc ^= b;
      // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is mixed
      // in only when the bit shifted out is 1.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    png.insert(png.end(), data.begin(), data.end());
    png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  };
  std::vector<uint8_t> header;
  // PNG numbers are big-endian: 20000 is written as 0x00, 0x00, 0x4E, 0x20.
  for (uint32_t v : {width, height}) header.insert(header.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  chunk("IHDR", header);
  chunk("IDAT", {});
  chunk("IEND", {});
  return png;
}

class BitmapReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned. Binary mode keeps bytes equal to a newline from being
    // translated.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Each test gets its own directory, removed with its files when the fixture is destroyed.
  QTemporaryDir dir_;
};

TEST_F(BitmapReaderTest, ReadsEveryDepthTopRowFirst) {
  ASSERT_TRUE(dir_.isValid());
  const std::vector<uint8_t> eight = Saved(ColoursImage(QImage::Format_Indexed8), "BMP");
  // Byte 28 of a BMP file is the low byte of its bits per pixel.
  ASSERT_EQ(eight[28], 8) << "the fixture must be an 8-bit file";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // One picture in several encodings, all of which must give the same pixels. A 24-bit row has 9
  // bytes padded to 12, an 8-bit row 3 padded to 4.
  const Case cases[] = {
      {"saved24.bmp", Saved(ColoursImage(QImage::Format_RGB32), "BMP")},
      {"saved8.bmp", eight},
      {"hand24.bmp", bmp::Make(3, 2, 24, kColours)},
      {"hand24topdown.bmp", bmp::Make(3, 2, 24, kColours, true)},
      {"hand8.bmp", bmp::Make(3, 2, 8, kColours)},
      {"hand32.bmp", bmp::Make(3, 2, 32, kColours)},
      {"hand32spare.bmp", bmp::Make(3, 2, 32, kColours, true, 0x55)},
  };
  for (const Case& c : cases) {
    // A fresh texture for each case, so pixels left from the one before cannot satisfy the checks.
    TTextureGL t;
    LoadBitmap(t, Write(c.name, c.bytes));
    EXPECT_EQ(t.Width, 3) << c.name;
    EXPECT_EQ(t.Height, 2) << c.name;
    EXPECT_EQ(t.Pixels, ExpectedPixels()) << c.name;
  }
}

// An uncompressed 24-bit TGA 2.0 file, top row first (Qt reads TGA but does not write it).
std::vector<uint8_t> Tga(const QImage& image) {
  const int w = image.width(), h = image.height();
  // The 18-byte header: type 2 is uncompressed true colour, width and height are 16-bit
  // little-endian, so 48 is 0x30, 0x00, and 0x20 marks the top row as first.
  std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8),
                                uint8_t(h), uint8_t(h >> 8), 24, 0x20};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = image.pixel(x, y);
      bytes.insert(bytes.end(), {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))});
    }
  // the TGA 2.0 footer, which Qt's reader asks for
  const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
  // The size comes from sizeof, 26 bytes, since a string function would stop at the leading zeros.
  bytes.insert(bytes.end(), footer, footer + sizeof footer);  // with its final NUL
  return bytes;
}

// PNG, JPEG and TGA textures by their names' endings, in any case; JPEG loses a
// little colour, the others none.
TEST_F(BitmapReaderTest, ReadsPngJpegAndTgaByTheirNames) {
  const struct {
    const char* name;
    const char* format;
    int tolerance;
  } cases[] = {{"skin.png", "PNG", 0}, {"skin.TGA", "TGA", 0}, {"skin.jpeg", "JPEG", 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each of the 3 x 2 pixels grows into a 16 x 16 block, and the default fast scaling does not
    // blend neighbours.
    QImage big = ColoursImage(QImage::Format_RGB32).scaled(48, 32);  // JPEG wants room
    const std::string path =
        Write(c.name, std::string(c.format) == "TGA" ? Tga(big) : Saved(big, c.format));
    TTextureGL t;
    ASSERT_NO_THROW(LoadBitmap(t, path));
    EXPECT_EQ(t.Width, 48);
    EXPECT_EQ(t.Height, 32);
    // the top left block is red
    EXPECT_NEAR(t.Pixels[0], 255, c.tolerance);
    EXPECT_NEAR(t.Pixels[1], 0, c.tolerance);
    EXPECT_NEAR(t.Pixels[2], 0, c.tolerance);
  }
  // The ending selects PNG, but the signature breaks off after four bytes.
  const std::string broken = Write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  TTextureGL t;
  try {
    LoadBitmap(t, broken);
    ADD_FAILURE() << "read";
  } catch (const TFormatError& e) {
    EXPECT_EQ(std::string(e.what()), "The image file \"" + broken + "\" cannot be read as PNG");
  }
}

TEST_F(BitmapReaderTest, RefusesBrokenFilesNamingThemAndKeepsTheTexture) {
  ASSERT_TRUE(dir_.isValid());
  std::vector<uint8_t> whole = bmp::Make(3, 2, 24, kColours);
  std::vector<uint8_t> truncated(whole.begin(), whole.end() - 1);
  const std::string cut = Write("cut.bmp", truncated);
  const std::string png = Write("picture.bmp", Saved(ColoursImage(QImage::Format_RGB32), "PNG"));
  std::vector<uint8_t> jpegInside = whole;
  // The field at byte 30 is the compression, where 4 stands for embedded JPEG data.
  bmp::Put32(jpegInside, 30, 4);
  const std::string odd = Write("odd.bmp", jpegInside);
  const std::string missing = dir_.filePath("missing.bmp").toStdString();
  // At three bytes a pixel this would be 900,000,000 bytes. The file holds no pixels, so the
  // refusal has to come from the declared size.
  const std::string huge = Write("huge.png", PngHeader(20000, 15000));

  struct Case {
    std::string path;
    std::string message;
    // True where TIoError is expected, false for TFormatError.
    bool io;
  };
  const Case cases[] = {
      {cut, "The bitmap file \"" + cut + "\" is truncated", false},
      {png, "\"" + png + "\" is not a BMP file", false},
      {odd, "The bitmap file \"" + odd + "\" is of a kind that cannot be read", false},
      {missing, "Cannot read the bitmap file \"" + missing + "\": File not found", true},
      {huge, "The image is 20000 x 15000 pixels, larger than a texture may be (128 MB of pixels): \"" + huge + "\"",
       false},
  };
  for (const Case& c : cases) {
    // Recognisable old contents, checked after the failed load to show that it left them alone.
    TTextureGL t;
    t.Width = 1;
    t.Height = 1;
    t.Pixels = {9, 8, 7};
    try {
      LoadBitmap(t, c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const TIoError& e) {
      EXPECT_TRUE(c.io) << c.path;
      EXPECT_EQ(e.what(), c.message);
    } catch (const TFormatError& e) {
      EXPECT_FALSE(c.io) << c.path;
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_EQ(t.Width, 1);
    EXPECT_EQ(t.Pixels, (std::vector<uint8_t>{9, 8, 7}));
  }
}

}  // namespace

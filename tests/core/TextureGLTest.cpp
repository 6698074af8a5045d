/*
 * Checks how an image is enlarged to power-of-two sides and which OpenGL contexts need that.
 * Labelled builds images whose pixels name their own origin, so the scaled result shows which old
 * pixel was copied to each place.
 */
#include <gtest/gtest.h>

#include "views/TextureGL.h"

namespace {

// Each pixel's red byte is its column, green its row, blue 7: where a copied
// pixel came from can be read off it.
TTextureGL Labelled(int32_t width, int32_t height) {
  // Pixels are stored row by row, three bytes each with no padding. The labels are single bytes,
  // so columns and rows are distinct only up to 256.
  TTextureGL t;
  t.Width = width;
  t.Height = height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      t.Pixels.push_back(static_cast<uint8_t>(x));
      t.Pixels.push_back(static_cast<uint8_t>(y));
      t.Pixels.push_back(7);
    }
  return t;
}

// Powers of two stay as they are, other sizes go up to the next one, and anything below 1 gives 1.
TEST(TextureGL, NextPowerOfTwo) {
  const std::pair<int32_t, int32_t> cases[] = {{-5, 1}, {0, 1}, {1, 1},      {2, 2},       {3, 4},
                                               {4, 4},  {5, 8}, {255, 256}, {256, 256}, {257, 512}};
  for (auto [n, p] : cases) EXPECT_EQ(NextPowerOfTwo(n), p) << n;
}

TEST(TextureGL, ScalingTakesThePixelUnderEachNewCentre) {
  TTextureGL scaled = NextPowerOfTwoImage(Labelled(3, 5));
  ASSERT_EQ(scaled.Width, 4);
  ASSERT_EQ(scaled.Height, 8);
  ASSERT_EQ(scaled.Pixels.size(), 4u * 8u * 3u);
  // a new centre (x + 0.5) lies over the old pixel (x + 0.5) * 3 / 4, rows alike with 5 / 8
  const int columns[4] = {0, 1, 1, 2};
  const int rows[8] = {0, 0, 1, 2, 2, 3, 4, 4};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = &scaled.Pixels[(y * 4 + x) * 3];
      EXPECT_EQ(p[0], columns[x]) << x << "," << y;
      EXPECT_EQ(p[1], rows[y]) << x << "," << y;
      EXPECT_EQ(p[2], 7);
    }
}

TEST(TextureGL, PowerOfTwoEmptyAndInconsistentImagesStayAsTheyAre) {
  TTextureGL square = Labelled(4, 2);
  TTextureGL same = NextPowerOfTwoImage(square);
  EXPECT_EQ(same.Width, 4);
  EXPECT_EQ(same.Height, 2);
  EXPECT_EQ(same.Pixels, square.Pixels);

  TTextureGL empty;
  EXPECT_TRUE(NextPowerOfTwoImage(empty).Pixels.empty());

  TTextureGL shortOfBytes = Labelled(3, 3);
  // A 3 by 3 image needs 27 bytes, so with 5 it is returned unscaled.
  shortOfBytes.Pixels.resize(5);  // must not be read past its end
  TTextureGL kept = NextPowerOfTwoImage(shortOfBytes);
  EXPECT_EQ(kept.Width, 3);
  EXPECT_EQ(kept.Pixels.size(), 5u);
}

TEST(TextureGL, WhichContextsNeedPowerOfTwoTextures) {
  struct Case {
    const char* version;
    const char* extensions;
    bool needs;
  };
  // From version 2.0 no extension is needed; below it the extension must appear as a whole word,
  // so longer names containing it do not count. The row 10.0 requires the major version to be read
  // as a number, not as one digit.
  const Case cases[] = {
      {"1.1 Mesa 3.0", "GL_EXT_texture_object GL_EXT_vertex_array", true},
      {"1.1", nullptr, true},
      {"1.5.0", "GL_ARB_multitexture GL_ARB_texture_non_power_of_two GL_EXT_bgra", false},
      {"1.4", "GL_ARB_texture_non_power_of_two", false},
      {"1.4", "GL_ARB_texture_non_power_of_two_extra", true},
      {"1.4", "XGL_ARB_texture_non_power_of_two", true},
      {"2.0.3", nullptr, false},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", nullptr, false},
      {"10.0", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsPowerOfTwo(c.version, c.extensions), c.needs) << c.version;
}

}  // namespace

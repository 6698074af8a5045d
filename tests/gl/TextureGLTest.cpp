// TTextureGL handing its image to a real Mesa context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "support/EglSurface.h"
#include "views/TextureGL.h"

namespace {

// Red encodes the column and green the row, so a shifted or swapped pixel shows: in a 3 by 2 image
// the first pixel is (1, 2, 200) and the last (21, 12, 200). The bytes stay distinct up to 25
// columns and rows.
TTextureGL Columns(int32_t width, int32_t height) {
  TTextureGL t;
  t.Width = width;
  t.Height = height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      t.Pixels.push_back(static_cast<uint8_t>(10 * x + 1));
      t.Pixels.push_back(static_cast<uint8_t>(10 * y + 2));
      t.Pixels.push_back(200);
    }
  return t;
}

// Asks about level 0 of the bound texture. GL reports a width of 0 while no image has been
// specified; -1 remains if the query itself fails.
GLint TexLevel(GLenum what) {
  GLint v = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
  return v;
}

class TextureGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(egl_.Ok()) << egl_.Error();
    ASSERT_TRUE(egl_.Resize(16, 16)) << egl_.Error();
  }
  TEglSurface egl_;
};

TEST_F(TextureGLTest, ApplyHandsOverTheImageRowForRow) {
  // 3 pixels make 9-byte rows: the rows have no padding and must not be read as
  // if they had; a context of 2.0 or newer takes the odd size as it is
  TTextureGL t = Columns(3, 2);
  t.Apply();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(TexLevel(GL_TEXTURE_WIDTH), 3);
  EXPECT_EQ(TexLevel(GL_TEXTURE_HEIGHT), 2);
  std::vector<uint8_t> back(t.Pixels.size());
  // With the default pack alignment of 4, GL would start the second row at byte 12 and write up to
  // byte 21, past the 18 bytes of the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, t.Pixels);

  GLint alignment = 0, env = 0, minFilter = 0, magFilter = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the context keeps its default unpack alignment";
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_DECAL);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0) << "the image goes into the default texture";
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

  t.Disable();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextureGLTest, WithoutCurrentContextNothingHappens) {
  TTextureGL t = Columns(4, 4);
  egl_.Release();
  t.Apply();
  // The state can only be queried with a context, so it is made current again before looking at
  // what Apply left.
  ASSERT_TRUE(egl_.MakeCurrent());
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(TexLevel(GL_TEXTURE_WIDTH), 0);

  // Now the other half: texturing is switched on with a context, and a Disable without one must
  // leave it on.
  t.Apply();
  egl_.Release();
  t.Disable();
  ASSERT_TRUE(egl_.MakeCurrent());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextureGLTest, AnImageShortOfBytesIsNotHandedOver) {
  TTextureGL broken = Columns(4, 4);
  broken.Pixels.resize(10);  // GL would read 48 bytes
  broken.Apply();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Only the upload is skipped: no image arrives, yet texturing is still enabled.
  EXPECT_EQ(TexLevel(GL_TEXTURE_WIDTH), 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace

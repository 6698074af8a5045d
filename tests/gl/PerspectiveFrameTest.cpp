// The perspective frame rendered by Mesa into an EGL pbuffer and read back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "support/EglSurface.h"
#include "views/PerspectiveCamera.h"
#include "support/TriangleByTriangle.h"
#include "views/PerspectiveFrame.h"
#include "views/Projection.h"

namespace {

constexpr uint32_t kWhiteRgb = 0xFFFFFF;
// the quadrants of the test bitmap, as seen in the file (top row first)
constexpr uint32_t kTopLeft = 0xFF0000, kTopRight = 0x00FF00, kBottomLeft = 0x0000FF, kBottomRight = 0xFFFF00;

TTextureGL QuadrantBitmap() {
  TTextureGL t;
  t.Width = t.Height = 64;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t c = y < 32 ? (x < 32 ? kTopLeft : kTopRight) : (x < 32 ? kBottomLeft : kBottomRight);
      t.Pixels.push_back(static_cast<uint8_t>(c >> 16));
      t.Pixels.push_back(static_cast<uint8_t>(c >> 8));
      t.Pixels.push_back(static_cast<uint8_t>(c));
    }
  return t;
}

// A wall in the plane x = 0, facing +x, with y from y0 to y1 and z from z0 to z1,
// textured with u running along y and v along z over the whole texture.
struct TWall {
  std::vector<TVec3> Vertices, TexVertices;
  std::vector<TFace> Faces, TexFaces;
};

TWall Wall(float y0, float y1, float z0, float z1) {
  TWall w;
  w.Vertices = {{0, y0, z0}, {0, y1, z0}, {0, y1, z1}, {0, y0, z1}};
  w.TexVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  w.Faces = {{0, 1, 2}, {0, 2, 3}};
  w.TexFaces = w.Faces;
  return w;
}

struct TBox {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // inclusive
  int Count = 0;
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
};

TBox NonWhite(const std::vector<uint32_t>& px, int width) {
  TBox b;
  for (size_t i = 0; i < px.size(); ++i) {
    if (px[i] == kWhiteRgb) continue;
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    b.Left = std::min(b.Left, x);
    b.Right = std::max(b.Right, x);
    b.Top = std::min(b.Top, y);
    b.Bottom = std::max(b.Bottom, y);
    ++b.Count;
  }
  return b;
}

class PerspectiveFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(egl_.Ok()) << egl_.Error();
    ASSERT_TRUE(egl_.Resize(120, 100)) << egl_.Error();  // the 6 to 5 shape of the fixed aspect
    SetUpPerspective(&texture_);
    camera_.CameraDistance = 10;
  }

  std::vector<uint32_t> Frame(const TWall& wall, float maxHeight = 2) {
    DrawPerspectiveFrame(camera_, maxHeight, wall.Vertices, wall.Faces, wall.TexVertices, wall.TexFaces);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "the frame must leave the model-view stack as it found it";
    return egl_.ReadPixels();
  }

  uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[y * egl_.Width() + x]; }

  TEglSurface egl_;
  TTextureGL texture_ = QuadrantBitmap();
  TViewState camera_;
};

TEST_F(PerspectiveFrameTest, DecalShowsTheBitmapWithV0AtItsBottomRow) {
  // seen from +x, +y is to the right and z up: the wall's corner (u, v) = (0, 0)
  // is at its bottom left on the screen and (1, 1) at its top right
  auto px = Frame(Wall(-1, 1, 0, 2));
  TBox box = NonWhite(px, egl_.Width());
  ASSERT_GT(box.Count, 0);
  ASSERT_GT(box.Width(), 20);
  ASSERT_GT(box.Height(), 20);
  int x1 = box.Left + box.Width() / 4, x3 = box.Left + box.Width() * 3 / 4;
  int y1 = box.Top + box.Height() / 4, y3 = box.Top + box.Height() * 3 / 4;
  // decal mode: the texture colour alone, not tinted by the current colour
  EXPECT_EQ(At(px, x1, y3), kBottomLeft);
  EXPECT_EQ(At(px, x3, y3), kBottomRight);
  EXPECT_EQ(At(px, x1, y1), kTopLeft);
  EXPECT_EQ(At(px, x3, y1), kTopRight);
  EXPECT_EQ(At(px, 0, 0), kWhiteRgb);
  EXPECT_EQ(At(px, 119, 99), kWhiteRgb);
}

TEST_F(PerspectiveFrameTest, WithoutTextureTrianglesTakeTheCurrentColour) {
  glDisable(GL_TEXTURE_2D);
  SetUpPerspective(nullptr);
  auto px = Frame(Wall(-1, 1, 0, 2));
  EXPECT_EQ(At(px, 60, 50), 0x669999u);  // (0.4, 0.6, 0.6)
}

TEST_F(PerspectiveFrameTest, CameraLooksFromItsSideAtHalfTheModelHeight) {
  // a wall whose bottom left corner is the point looked at, (0, 0, MaxHeight / 2):
  // that corner is the middle of the picture, and the wall lies above it, to the
  // right when seen from +x and to the left when seen from -x
  struct Case {
    float distance, azimuth;
    bool right;
  };
  const Case cases[] = {{10, 0, true}, {-10, 0, false}, {10, 3.14159265f, false}, {25, 0, true}};
  for (const Case& c : cases) {
    camera_.CameraDistance = c.distance;
    camera_.CameraAzimuth = c.azimuth;
    auto px = Frame(Wall(0, 1, 1, 2), 2);
    int inside = c.right ? 63 : 56, outside = c.right ? 56 : 63;
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << " azimuth " << c.azimuth);
    EXPECT_NE(At(px, inside, 46), kWhiteRgb);
    EXPECT_EQ(At(px, outside, 46), kWhiteRgb);
    EXPECT_EQ(At(px, inside, 54), kWhiteRgb);
    EXPECT_EQ(At(px, outside, 54), kWhiteRgb);
  }
}

TEST_F(PerspectiveFrameTest, PlusMovesTheCameraCloser) {
  auto before = NonWhite(Frame(Wall(-1, 1, 0, 2)), egl_.Width());
  float unusedScale = 1;
  ApplyViewButton(kZoomIn, kPerspective, unusedScale, camera_);
  ASSERT_EQ(camera_.CameraDistance, 9);
  auto after = NonWhite(Frame(Wall(-1, 1, 0, 2)), egl_.Width());
  EXPECT_GT(after.Width(), before.Width());
  EXPECT_GT(after.Height(), before.Height());
  // the area grows with the square of 10 / 9
  EXPECT_NEAR(static_cast<double>(after.Count) / before.Count, 100.0 / 81.0, 0.06);
}

TEST_F(PerspectiveFrameTest, AnotherSurfaceShapeStretchesTheModel) {
  // raised so that the line of sight is level: a square wall faces the camera
  // squarely and shows square on a 6 to 5 surface, twice as wide on a 12 to 5 one
  camera_.CameraElevation = std::asin(0.1f);
  auto narrow = NonWhite(Frame(Wall(-1, 1, 0, 2)), egl_.Width());
  EXPECT_NEAR(narrow.Width(), narrow.Height(), 1);
  ASSERT_TRUE(egl_.Resize(240, 100));
  auto wide = NonWhite(Frame(Wall(-1, 1, 0, 2)), egl_.Width());
  EXPECT_NEAR(wide.Height(), narrow.Height(), 1);
  EXPECT_NEAR(wide.Width(), 2 * narrow.Height(), 2);
}

TEST_F(PerspectiveFrameTest, CameraOnTheUpAxisOnlyClears) {
  ASSERT_GT(NonWhite(Frame(Wall(-1, 1, 0, 2)), egl_.Width()).Count, 0);
  // distance 0 puts the camera at the origin, straight under the point looked at
  for (float distance : {0.0f, -0.0f}) {
    camera_.CameraDistance = distance;
    auto px = Frame(Wall(-1, 1, 0, 2));
    EXPECT_EQ(NonWhite(px, egl_.Width()).Count, 0) << distance;
  }
  // the distance is kept, and the next step away draws again
  float unusedScale = 1;
  ApplyViewButton(kZoomOut, kPerspective, unusedScale, camera_);
  EXPECT_EQ(camera_.CameraDistance, 1);
  EXPECT_GT(NonWhite(Frame(Wall(-1, 1, 0, 2)), egl_.Width()).Count, 0);
}

// Texture coordinates over a quarter of (0, 0)-(1, 1) show that quarter of the
// bitmap, v = 0 at its bottom row.
TEST_F(PerspectiveFrameTest, TextureCoordinatesPickAPartOfTheBitmap) {
  struct Case {
    float u0, v0, u1, v1;
    uint32_t colour;
  };
  const Case cases[] = {{0, 0, 0.5f, 0.5f, kBottomLeft},
                        {0.5f, 0, 1, 0.5f, kBottomRight},
                        {0, 0.5f, 0.5f, 1, kTopLeft},
                        {0.5f, 0.5f, 1, 1, kTopRight}};
  for (const Case& c : cases) {
    TWall wall = Wall(-1, 1, 0, 2);
    wall.TexVertices = {{c.u0, c.v0, 0}, {c.u1, c.v0, 0}, {c.u1, c.v1, 0}, {c.u0, c.v1, 0}};
    auto px = Frame(wall);
    TBox box = NonWhite(px, egl_.Width());
    ASSERT_GT(box.Count, 0);
    // the whole wall in the one colour: no other quarter reaches it
    const int x1 = box.Left + box.Width() / 4, x3 = box.Left + box.Width() * 3 / 4;
    const int y1 = box.Top + box.Height() / 4, y3 = box.Top + box.Height() * 3 / 4;
    for (const auto& [x, y] : {std::pair{x1, y1}, {x3, y1}, {x1, y3}, {x3, y3}})
      EXPECT_EQ(At(px, x, y), c.colour) << c.u0 << " " << c.v0 << " " << c.u1 << " " << c.v1 << " at " << x
                                        << "," << y;
  }
}

TEST_F(PerspectiveFrameTest, TrianglesWithIndicesOutsideTheirTablesAreNotSent) {
  TWall good = Wall(-1, 1, 0, 2);
  auto expected = Frame(good);
  TWall bad = good;
  bad.Faces.insert(bad.Faces.begin(), TFace{0, 4, 1});     // vertex 4 does not exist
  bad.TexFaces.insert(bad.TexFaces.begin(), TFace{0, 1, 2});
  bad.Faces.push_back({3, 1, 0});
  bad.TexFaces.push_back({0, 1, 65535});                   // nor texture vertex 65535
  bad.Faces.push_back({0, 1, 3});                          // no texture triangle at all
  EXPECT_EQ(Frame(bad), expected);
}

// The arrays of one glDrawArrays call must give the pixels of one glBegin/glEnd
// pair per triangle: a heap of triangles crossing each other at random depths,
// coplanar pairs whose order decides the depth test, a texture seam (texture
// triangles that share no corners with their neighbours) and triangles with an
// index outside their tables, seen from several sides, with texture coordinates
// over the whole texture and within a part of it.
TEST_F(PerspectiveFrameTest, OneArrayCallGivesThePixelsOfOneTriangleAtATime) {
  uint32_t state = 77;
  auto unit = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
  TWall heap;
  for (int i = 0; i < 300; ++i) {
    heap.Vertices.push_back({unit() * 2 - 1, unit() * 2 - 1, unit() * 2});
    heap.TexVertices.push_back({unit(), unit(), 0});
  }
  for (uint16_t i = 0; i + 2 < 300; i += 3) {
    heap.Faces.push_back({i, uint16_t(i + 1), uint16_t(i + 2)});
    heap.TexFaces.push_back({uint16_t(299 - i), uint16_t(298 - i), uint16_t(297 - i)});
    // the same triangle again, textured otherwise: it loses every depth tie
    heap.Faces.push_back({i, uint16_t(i + 1), uint16_t(i + 2)});
    heap.TexFaces.push_back({i, i, uint16_t(i + 1)});
  }
  heap.Faces.push_back({0, 300, 1});
  heap.TexFaces.push_back({0, 1, 2});
  heap.Faces.push_back({0, 1, 2});
  heap.TexFaces.push_back({0, 1, 300});
  heap.Faces.push_back({3, 4, 5});  // no texture triangle

  TTexturedArrays arrays;
  BuildTexturedArrays(arrays, heap.Vertices, heap.Faces, heap.TexVertices, heap.TexFaces);
  EXPECT_EQ(arrays.Positions.size(), 200u * 9) << "the three broken triangles are left out";
  for (const float azimuth : {0.0f, 1.3f, 3.0f, -2.2f}) {
    SCOPED_TRACE(azimuth);
    camera_.CameraAzimuth = azimuth;
    camera_.CameraElevation = azimuth / 4;
    DrawPerspectiveFrameTriangleByTriangle(camera_, 2, heap.Vertices, heap.Faces, heap.TexVertices, heap.TexFaces);
    const std::vector<uint32_t> want = egl_.ReadPixels();
    ASSERT_GT(NonWhite(want, egl_.Width()).Count, 2000);
    EXPECT_TRUE(Frame(heap) == want) << "from the mesh's tables";
    DrawPerspectiveFrame(camera_, 2, arrays);
    EXPECT_TRUE(egl_.ReadPixels() == want) << "from kept arrays";
  }

  // the texture coordinates squeezed into the bitmap's bottom right quarter
  TWall part = heap;
  for (TVec3& t : part.TexVertices) t = {0.5f + 0.5f * t.x, 0.5f * t.y, 0};
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  gluLookAt(10, 0, 0, 0, 0, 1, 0, 0, 1);
  DrawTexturedTriangleByTriangle(part.Vertices, part.Faces, part.TexVertices, part.TexFaces);
  const std::vector<uint32_t> window = egl_.ReadPixels();
  ASSERT_GT(NonWhite(window, egl_.Width()).Count, 2000);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawTextured(part.Vertices, part.Faces, part.TexVertices, part.TexFaces);
  EXPECT_TRUE(egl_.ReadPixels() == window) << "a part of the texture";
  glPopMatrix();
  GLboolean vertexArray = GL_TRUE, texCoordArray = GL_TRUE;
  glGetBooleanv(GL_VERTEX_ARRAY, &vertexArray);
  glGetBooleanv(GL_TEXTURE_COORD_ARRAY, &texCoordArray);
  EXPECT_FALSE(vertexArray || texCoordArray) << "the client arrays are disabled again";
}

// The skeleton lies behind the wall and shows all the same: the bones black,
// the chosen one red, the vertices blue, and the frame's state is as before.
TEST_F(PerspectiveFrameTest, SkeletonIsDrawnOverTheMeshWithTheChosenBoneRed) {
  glDisable(GL_TEXTURE_2D);
  SetUpPerspective(nullptr);
  const TWall wall = Wall(-1, 1, 0, 2);
  TTexturedArrays arrays;
  BuildTexturedArrays(arrays, wall.Vertices, wall.Faces, wall.TexVertices, wall.TexFaces);
  const std::vector<TVec3> skel = {{-0.5f, -0.5f, 1.2f}, {-0.5f, 0.5f, 1.2f}, {-0.5f, -0.5f, 0.4f}};
  const std::vector<TBone> bones = {{0, 1}, {0, 2}, {0, 7}};  // the last ends outside the table
  TPerspectiveExtras extras;
  extras.Skeleton = true;
  extras.SkelVertices = skel;
  extras.Bones = bones;
  extras.ChosenBone = 1;
  DrawPerspectiveFrame(camera_, 2, arrays, extras);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint32_t> px = egl_.ReadPixels();

  const TPerspectiveCamera camera(camera_, 2, egl_.Width(), egl_.Height());
  auto pixel = [&](const TVec3& p) {
    const std::optional<TWindowPoint> w = camera.Project(p);
    EXPECT_TRUE(w);
    return std::pair{int(w->sx), int(w->sy)};
  };
  auto middle = [](const TVec3& a, const TVec3& b) { return TVec3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; };
  const auto [x01, y01] = pixel(middle(skel[0], skel[1]));
  const auto [x02, y02] = pixel(middle(skel[0], skel[2]));
  EXPECT_EQ(At(px, x01, y01), 0x000000u) << "bone 0";
  EXPECT_EQ(At(px, x02, y02), 0xFF0000u) << "bone 1, chosen";
  for (const TVec3& v : skel) {
    const auto [x, y] = pixel(v);
    EXPECT_EQ(At(px, x, y), 0x0000FFu) << "vertex at " << x << ", " << y;
  }
  EXPECT_EQ(At(px, 60, 40), 0x669999u) << "the wall where no bone runs";

  // the extras leave the colour, the depth test and the widths as they were
  GLfloat colour[4], lineWidth = 0, pointSize = 0;
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  EXPECT_FLOAT_EQ(colour[0], 0.4f);
  EXPECT_FLOAT_EQ(colour[1], 0.6f);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(lineWidth, 1);
  EXPECT_EQ(pointSize, 1);
  extras.Skeleton = false;
  DrawPerspectiveFrame(camera_, 2, arrays, extras);
  EXPECT_EQ(egl_.ReadPixels(), Frame(wall)) << "without the skeleton: the plain frame";
}

// Shaded, a face lit square on keeps the texture's colours, one turned 60
// degrees away shows them at 0.2 + cos 60 of their strength, from either side;
// unshaded the frame is the plain one.
TEST_F(PerspectiveFrameTest, ShadeLightsTheFacesByTheirNormals) {
  camera_.CameraElevation = std::asin(0.1f);  // the line of sight level, at the wall's middle
  auto turned = [](TWall w, float degrees) {
    const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
    for (TVec3& v : w.Vertices) v = {-v.y * s, v.y * c, v.z};
    return w;
  };
  struct TCase {
    float turn, azimuth;
    double strength;
  } cases[] = {{0, 0, 1}, {60, 0, 0.7}, {-60, 0, 0.7}, {0, 3.14159265f, 1}, {60, 3.14159265f, 0.7}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "turn " << c.turn << " azimuth " << c.azimuth);
    camera_.CameraAzimuth = c.azimuth;
    const TWall wall = turned(Wall(-1, 1, 0, 2), c.turn);
    TTexturedArrays arrays;
    BuildTexturedArrays(arrays, wall.Vertices, wall.Faces, wall.TexVertices, wall.TexFaces);
    const std::vector<uint32_t> plain = Frame(wall);
    TPerspectiveExtras extras;
    DrawPerspectiveFrame(camera_, 2, arrays, extras);
    ASSERT_EQ(egl_.ReadPixels(), plain);
    extras.Shade = true;
    DrawPerspectiveFrame(camera_, 2, arrays, extras);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(arrays.Normals.size(), arrays.Positions.size());
    const std::vector<uint32_t> shaded = egl_.ReadPixels();
    const TBox box = NonWhite(plain, egl_.Width());
    ASSERT_GT(box.Count, 200);
    EXPECT_EQ(NonWhite(shaded, egl_.Width()).Count, box.Count);
    for (const int fx : {1, 3})
      for (const int fy : {1, 3}) {
        const int x = box.Left + box.Width() * fx / 4, y = box.Top + box.Height() * fy / 4;
        const uint32_t p = At(plain, x, y), s = At(shaded, x, y);
        ASSERT_NE(p, kWhiteRgb);
        for (const int shift : {16, 8, 0})
          EXPECT_NEAR(double((s >> shift) & 0xFF), c.strength * ((p >> shift) & 0xFF), 3)
              << std::hex << p << " lit " << s << " at " << std::dec << x << ", " << y;
      }
  }
  // the state is the unlit one again: the next plain frame is the plain frame
  const TWall wall = turned(Wall(-1, 1, 0, 2), 60);
  const std::vector<uint32_t> before = Frame(wall);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_DECAL);
  EXPECT_EQ(Frame(wall), before);
}

}  // namespace

// The perspective camera against the pixels the GL frame lights.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "support/EglSurface.h"
#include "views/PerspectiveCamera.h"
#include "views/PerspectiveFrame.h"

namespace {

constexpr uint32_t kBlueRgb = 0x0000FF;

TEST(PerspectiveCameraGL, TheProjectionIsGluPerspectives) {
  TEglSurface egl;
  ASSERT_TRUE(egl.Ok()) << egl.Error();
  ASSERT_TRUE(egl.Resize(120, 100)) << egl.Error();
  SetUpPerspective(nullptr);
  GLdouble ours[16], glu[16];
  glGetDoublev(GL_PROJECTION_MATRIX, ours);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(20, 1.2, 1, 10000);
  glGetDoublev(GL_PROJECTION_MATRIX, glu);
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ours[i], glu[i]) << i;
}

// Skeleton vertices drawn by the frame are points 5 pixels wide centred on the
// pixel the camera puts them in: for each camera and window shape, the blue
// pixels are exactly the 5 x 5 blocks about the camera's places. Points whose
// place lies within a hair of a pixel edge (where GL's rounding may fall either
// way) or whose blocks would touch are left out of the frame.
TEST(PerspectiveCameraGL, PointsLightThePixelsTheCameraPutsThemIn) {
  TEglSurface egl;
  ASSERT_TRUE(egl.Ok()) << egl.Error();
  struct TView {
    float distance, azimuth, elevation;
  } views[] = {{10, 0, 0}, {7, 2.5f, 0.4f}, {-30, -1, -1.2f}, {4, 0.8f, 1.3f}, {12, -2.9f, -0.3f}};
  const std::pair<int, int> windows[] = {{120, 100}, {200, 90}, {90, 160}};
  const float maxHeight = 2;
  int checked = 0;
  for (const auto& [width, height] : windows) {
    ASSERT_TRUE(egl.Resize(width, height));
    SetUpPerspective(nullptr);
    for (const TView& v : views) {
      TViewState view;
      view.CameraDistance = v.distance;
      view.CameraAzimuth = v.azimuth;
      view.CameraElevation = v.elevation;
      const TPerspectiveCamera camera(view, maxHeight, width, height);
      std::vector<TVec3> points;
      std::vector<std::pair<int, int>> pixels;
      for (float x = -1; x <= 1; x += 0.25f)
        for (float y = -1; y <= 1; y += 0.25f)
          for (float z = 0; z <= 2; z += 0.5f) {
            const std::optional<TWindowPoint> w = camera.Project({x, y, z});
            if (!w || w->sx < 3 || w->sy < 3 || w->sx > width - 3 || w->sy > height - 3) continue;
            const double fx = w->sx - std::floor(w->sx), fy = w->sy - std::floor(w->sy);
            if (fx < 0.02 || fx > 0.98 || fy < 0.02 || fy > 0.98) continue;
            const std::pair<int, int> pixel{int(std::floor(w->sx)), int(std::floor(w->sy))};
            bool apart = true;
            for (const auto& [px, py] : pixels)
              apart = apart && (std::abs(px - pixel.first) > 5 || std::abs(py - pixel.second) > 5);
            if (!apart) continue;
            points.push_back({x, y, z});
            pixels.push_back(pixel);
          }
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", distance " << v.distance << " azimuth "
                                      << v.azimuth << " elevation " << v.elevation);
      ASSERT_GE(points.size(), 8u);
      std::set<std::pair<int, int>> want;
      for (const auto& [px, py] : pixels)
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) want.insert({px + dx, py + dy});

      TTexturedArrays noMesh;
      TPerspectiveExtras extras;
      extras.Skeleton = true;
      extras.SkelVertices = points;
      DrawPerspectiveFrame(view, maxHeight, noMesh, extras);
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      const std::vector<uint32_t> px = egl.ReadPixels();
      std::set<std::pair<int, int>> lit;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (px[size_t(y) * width + x] == kBlueRgb) lit.insert({x, y});
      EXPECT_TRUE(lit == want) << lit.size() << " blue pixels, " << want.size() << " expected";
      checked += int(points.size());
    }
  }
  EXPECT_GT(checked, 300);
}

}  // namespace

// The modeller's perspective tab: the output window laid over the view image,
// a new context each time with the texture handed over again, the camera kept.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/ViewImage.h"
#include "app/OutputWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "support/ScriptedDialogs.h"
#include "views/PerspectiveFrame.h"

namespace {

// Pixels of the drawn frame that show neither the white background nor the
// untextured colour (0.4, 0.6, 0.6): the texture's own colours.
int TexturedPixels(TOutputWindow& gl, const TModellerWindow& w) {
  if (!gl.MakeCurrent()) return -1;
  DrawPerspectiveFrame(w.View, w.Doc.MaxHeight(), w.Doc.Rig().Mesh.Vertices, w.Doc.Rig().Mesh.Faces,
                       w.Doc.Rig().Mesh.TexVertices, w.Doc.Rig().Mesh.TexFaces);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  std::vector<uint8_t> rgba(static_cast<size_t>(vp[2]) * vp[3] * 4);
  glReadPixels(0, 0, vp[2], vp[3], GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int count = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    const bool white = r == 255 && g == 255 && b == 255;
    const bool plain = std::abs(r - 102) < 3 && std::abs(g - 153) < 3 && std::abs(b - 153) < 3;
    if (!white && !plain) ++count;
  }
  return count;
}

TEST(ModellerPerspective, EnteringAndLeavingTheTab) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {std::string(MARLO_EXAMPLES) + "/Character.bmp"};
  dialogs.InputAnswers = {"1.8"};
  const TScreenSize screen{1024, 768};
  TModellerWindow w(dialogs, screen);
  ASSERT_EQ(w.StartOn(std::string(MARLO_EXAMPLES) + "/Character.MSH").Kind, TStartUpResult::kModeller);
  TOutputWindow gl;
  w.OutputWindow = &gl;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  w.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w.PerspectiveActive) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0]);
  EXPECT_TRUE(gl.isVisible());
  EXPECT_EQ(gl.parent(), w.windowHandle());
  EXPECT_EQ(gl.geometry(), QRect(0, screen.Height - w.viewImage->height(), w.viewImage->width(),
                                 w.viewImage->height()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  EXPECT_GT(TexturedPixels(gl, w), 1000);

  // the view buttons move the camera here, not the orthographic view
  const float scale = w.Doc.Rig().Mesh.Scale;
  QTest::mouseClick(w.zoomInButton, Qt::LeftButton);
  QTest::mouseClick(w.panLeftButton, Qt::LeftButton);
  EXPECT_FLOAT_EQ(w.View.CameraDistance, 9);
  EXPECT_FLOAT_EQ(w.View.CameraAzimuth, 0.3f);
  EXPECT_EQ(w.Doc.Rig().Mesh.Scale, scale);
  w.OnRedrawTimer();  // a perspective tick draws and swaps without trouble

  w.viewTabs->setCurrentIndex(kLeft);
  EXPECT_FALSE(w.PerspectiveActive);
  EXPECT_FALSE(gl.isVisible());
  EXPECT_FALSE(gl.HasContext());
  EXPECT_EQ(gl.parent(), nullptr);
  EXPECT_FLOAT_EQ(w.View.CameraDistance, 9);

  // a new context, and the texture in it again
  w.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w.PerspectiveActive);
  EXPECT_TRUE(gl.isVisible());
  EXPECT_GT(TexturedPixels(gl, w), 1000);
  EXPECT_FLOAT_EQ(w.View.CameraAzimuth, 0.3f);
  w.viewTabs->setCurrentIndex(kFront);
  EXPECT_FALSE(gl.isVisible());
}

}  // namespace

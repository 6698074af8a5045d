// The output window on a real display (Xvfb): placing, showing, hiding, and its
// OpenGL context made, drawn into and deleted again and again.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "app/OutputWindow.h"
#include "views/PerspectiveFrame.h"

namespace {

std::array<GLint, 4> Viewport() {
  std::array<GLint, 4> v{-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

uint32_t PixelAt(int x, int yFromTop, int height) {
  uint8_t p[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TTextureGL OneColour(uint32_t rgb) {
  TTextureGL t;
  t.Width = t.Height = 4;
  for (int i = 0; i < 16; ++i)
    t.Pixels.insert(t.Pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
  return t;
}

TEST(OutputWindow, IsAFramelessAlwaysOnTopWindowThatShowsAndHides) {
  TOutputWindow gl;
  EXPECT_EQ(gl.title(), "frmGL");
  EXPECT_TRUE(gl.flags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(gl.flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(gl.surfaceType(), QSurface::OpenGLSurface);
  EXPECT_FALSE(gl.isVisible());
  gl.PlaceOver(0, 300, 240, 200);
  gl.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  EXPECT_EQ(gl.geometry(), QRect(0, 300, 240, 200));
  gl.hide();
  EXPECT_FALSE(gl.isVisible());
}

TEST(OutputWindow, ContextIsMadeDrawnIntoAndDeletedAgainAndAgain) {
  TOutputWindow gl;
  gl.PlaceOver(0, 0, 160, 120);
  gl.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x336699};
  for (uint32_t c : colours) {
    ASSERT_TRUE(gl.CreateContext());
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_TRUE(gl.HasContext());
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 160, 120}));
    glClearColor(((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(PixelAt(80, 60, 120), c);
    gl.SwapBuffers();
    gl.DeleteContext();
    EXPECT_FALSE(gl.HasContext());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  }
  EXPECT_FALSE(gl.MakeCurrent()) << "no context, nothing to make current";
}

TEST(OutputWindow, ViewportFollowsTheWindowSize) {
  TOutputWindow gl;
  gl.PlaceOver(0, 0, 100, 100);
  gl.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  ASSERT_TRUE(gl.CreateContext());
  ASSERT_TRUE(gl.MakeCurrent());
  glClear(GL_COLOR_BUFFER_BIT);
  gl.SwapBuffers();  // a frame shown: from now on only the resize can set the viewport
  gl.PlaceOver(0, 0, 300, 150);
  EXPECT_TRUE(QTest::qWaitFor([] { return Viewport() == std::array<GLint, 4>{0, 0, 300, 150}; }, 3000));
}

TEST(OutputWindow, EnteringAndLeavingThePerspectiveView) {
  // a window that covers a 240 by 300 screen from its top left corner
  QWidget caller;
  caller.resize(240, 300);
  caller.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&caller));
  TOutputWindow gl;
  TTextureGL texture = OneColour(0x20C040);
  // a wall facing +x, filling the middle of the picture from the start camera
  const std::vector<TVec3> vertices = {{0, -1, 0}, {0, 1, 0}, {0, 1, 2}, {0, -1, 2}};
  const std::vector<TVec3> texVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<TFace> faces = {{0, 1, 2}, {0, 2, 3}};
  TViewState camera;
  camera.CameraDistance = 10;
  for (int entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(EnterPerspective(gl, &caller, 240, 200, 300, &texture));
    EXPECT_TRUE(gl.isVisible());
    EXPECT_EQ(gl.parent(), caller.windowHandle()) << "a native child of the caller's window";
    EXPECT_EQ(gl.geometry(), QRect(0, 100, 240, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == caller.windowHandle(); }, 2000))
        << "the focus goes back to the caller's window";
    ASSERT_TRUE(gl.MakeCurrent());
    DrawPerspectiveFrame(camera, 2, vertices, faces, texVertices, faces);
    EXPECT_EQ(PixelAt(120, 100, 200), 0x20C040u) << "the texture is handed to every new context";
    EXPECT_EQ(PixelAt(2, 2, 200), 0xFFFFFFu);
    gl.SwapBuffers();
    LeavePerspective(gl);
    EXPECT_FALSE(gl.isVisible());
    EXPECT_FALSE(gl.HasContext());
    EXPECT_EQ(gl.parent(), nullptr);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  }
}

// The output window is a child of the window showing a view; whichever of the
// two goes first, neither frees the other (AddressSanitizer watches), and the
// output window passes from one window to the next as the mode switch hands it on.
TEST(OutputWindow, ChildOfTheViewsWindowUntilEitherGoes) {
  TTextureGL texture = OneColour(0x20C040);
  auto makeHost = [] {
    auto host = std::make_unique<QWidget>();
    host->resize(240, 300);
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return host;
  };
  const auto guards = [](QWidget& host) { return host.findChildren<QObject*>("frmGLHost").size(); };

  // the window that shows the view goes first, in the middle of the view
  TOutputWindow gl;
  auto modeller = makeHost();
  ASSERT_TRUE(EnterPerspective(gl, modeller.get(), 240, 200, 300, &texture));
  ASSERT_EQ(gl.parent(), modeller->windowHandle());
  modeller.reset();
  EXPECT_EQ(gl.parent(), nullptr);
  EXPECT_FALSE(gl.isVisible());
  EXPECT_FALSE(gl.HasContext());
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

  // handed from one window to the next; the first one's end leaves it alone
  auto first = makeHost(), second = makeHost();
  ASSERT_TRUE(EnterPerspective(gl, first.get(), 240, 200, 300, &texture));
  LeavePerspective(gl);
  EXPECT_EQ(guards(*first), 0);
  ASSERT_TRUE(EnterPerspective(gl, second.get(), 240, 200, 300, &texture));
  EXPECT_EQ(gl.parent(), second->windowHandle());
  first.reset();
  EXPECT_EQ(gl.parent(), second->windowHandle());
  EXPECT_TRUE(gl.isVisible());
  ASSERT_TRUE(gl.MakeCurrent());
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(PixelAt(120, 100, 200), 0xFFFFFFu) << "the view still draws";
  gl.SwapBuffers();

  // the output window goes first, in the middle of the view
  auto output = std::make_unique<TOutputWindow>();
  ASSERT_TRUE(EnterPerspective(*output, second.get(), 240, 200, 300, &texture));
  output.reset();
  EXPECT_EQ(guards(*second), 1) << "only the other output window's";
  EXPECT_EQ(second->windowHandle()->findChildren<TOutputWindow*>().size(), 1);
  LeavePerspective(gl);
  EXPECT_EQ(guards(*second), 0);
  EXPECT_TRUE(second->windowHandle()->findChildren<TOutputWindow*>().isEmpty());
}

TEST(OutputWindow, IsWhiteUntilTheFirstFrame) {
  TOutputWindow gl;
  TTextureGL texture = OneColour(0xFF0000);
  ASSERT_TRUE(EnterPerspective(gl, nullptr, 160, 120, 768, &texture));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  QImage shown;
  // the window's contents as the screen shows them
  EXPECT_TRUE(QTest::qWaitFor([&] {
    shown = gl.screen()->grabWindow(gl.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return !shown.isNull() && shown.pixel(80, 60) == 0xFFFFFFFFu;
  }, 2000));
  ASSERT_EQ(shown.size(), QSize(160, 120));
  EXPECT_EQ(shown.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(shown.pixel(159, 119), 0xFFFFFFFFu);
  LeavePerspective(gl);
}

TEST(OutputWindow, AContextThatCannotDrawLeavesTheWindowHidden) {
  TOutputWindow gl;
  // a core profile has no glBegin: the window must refuse it
  QSurfaceFormat core = gl.requestedFormat();
  core.setProfile(QSurfaceFormat::CoreProfile);
  core.setVersion(3, 3);
  gl.setFormat(core);
  TTextureGL texture = OneColour(0xFF0000);
  EXPECT_FALSE(EnterPerspective(gl, nullptr, 240, 200, 768, &texture));
  EXPECT_FALSE(gl.isVisible());
  EXPECT_FALSE(gl.HasContext());
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

}  // namespace

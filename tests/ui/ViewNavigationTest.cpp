// The mouse and the Fit command in the views of both windows, and the rig
// check's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "app/RigCheckWindow.h"
#include "app/ViewImage.h"
#include "app/animate/AnimationWindow.h"
#include "app/OutputWindow.h"
#include "rig/RigCheck.h"
#include "support/ListLines.h"
#include "support/ModellerWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/ModellerFrame.h"

namespace {

// One notch of the wheel (120 eighths of a degree per notch; negative: towards the user).
void Wheel(QWidget* target, QPoint at, int notches) {
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

// Every point's pixel inside the view image.
::testing::AssertionResult AllInside(const TViewTransform& t, std::span<const TVec3> points) {
  for (size_t i = 0; i < points.size(); ++i) {
    const TScreenPointF s = ModelToScreen(t, points[i]);
    if (s.sx < 0 || s.sy < 0 || s.sx >= t.Width || s.sy >= t.Height)
      return ::testing::AssertionFailure() << "point " << i << " at (" << s.sx << ", " << s.sy << ") of "
                                           << t.Width << " x " << t.Height;
  }
  return ::testing::AssertionSuccess();
}

// Every point inside the perspective view's frustum (field of view 20 degrees,
// aspect 1.2, near plane 1), the camera placed as the perspective frame places it.
::testing::AssertionResult AllInCamera(const TViewState& v, float maxHeight, std::span<const TVec3> points) {
  const double a = v.CameraAzimuth, b = v.CameraElevation, d = v.CameraDistance;
  const double c[3] = {d * std::cos(a) * std::cos(b), d * std::sin(a) * std::cos(b), d * std::sin(b)};
  double f[3] = {-c[0], -c[1], maxHeight / 2.0 - c[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& x : f) x /= fl;
  double r[3] = {f[1], -f[0], 0};  // f x (0, 0, 1)
  const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1]);
  for (double& x : r) x /= rl;
  const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const double t = std::tan(10 * 3.14159265358979 / 180);
  for (size_t i = 0; i < points.size(); ++i) {
    const double p[3] = {points[i].x - c[0], points[i].y - c[1], points[i].z - c[2]};
    const double z = p[0] * f[0] + p[1] * f[1] + p[2] * f[2];
    const double x = p[0] * r[0] + p[1] * r[1] + p[2] * r[2];
    const double y = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
    if (z < 1 || std::abs(y) > t * z || std::abs(x) > 1.2 * t * z)
      return ::testing::AssertionFailure() << "point " << i << " outside: " << x << ", " << y << ", " << z;
  }
  return ::testing::AssertionSuccess();
}

// A right click on the output window, as the window system delivers it: true
// when `menu` opened (it is closed again at once).
bool RightClickOpensTheMenu(TOutputWindow& gl, QMenu* menu) {
  bool seen = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      seen = seen || popup == static_cast<QWidget*>(menu);
      popup->close();
    }
  });
  closer.start(20);
  QTest::mousePress(&gl, Qt::RightButton, {}, QPoint(80, 60));
  QTest::mouseRelease(&gl, Qt::RightButton, {}, QPoint(80, 60));
  for (int i = 0; i < 50 && !seen; ++i) QTest::qWait(20);
  return seen;
}

// The views a click lands in: the orthographic image, through the window, or the
// output window over it in the perspective view.
enum TClickedView { kOrthoView, kPerspectiveView };

// A left click in the view of `window` (the output window `gl` in the perspective view).
void ClickInTheView(TViewWindow& window, TOutputWindow& gl, TClickedView view) {
  if (view == kPerspectiveView) {
    // a corner, where the framed model has no bone: a click on one would choose it
    QTest::mouseClick(&gl, Qt::LeftButton, {}, QPoint(3, 3));
  } else {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      window.viewImage->mapTo(&window, QPoint(60, 60)));
  }
}

// The zoom, the pan and the camera, as Fit sets them.
struct TFramed {
  float scale;
  TViewState view;
  bool operator==(const TFramed& o) const {
    return scale == o.scale && view.PanX == o.view.PanX && view.PanY == o.view.PanY &&
           view.CameraDistance == o.view.CameraDistance && view.CameraAzimuth == o.view.CameraAzimuth &&
           view.CameraElevation == o.view.CameraElevation;
  }
};

std::span<const TVec3> MeshVertices(const TModellerWindow& w) {
  return std::span<const TVec3>(w.Doc.Rig().Mesh.Vertices).first(size_t(w.Doc.Rig().Mesh.VertexCount));
}

using ModellerNavigation = TModellerWindowTest;

TEST_F(ModellerNavigation, WheelZoomsAboutThePointer) {
  for (int view : {kFront, kTop, kRight}) {
    w->viewTabs->setCurrentIndex(view);
    const QPoint at(170, 95);
    for (int notches : {1, 2, -3}) {
      TVec3 under;
      ASSERT_TRUE(ScreenToModel(w->CurrentTransform(), at.x(), at.y(), under));
      float expected = w->Doc.Rig().Mesh.Scale;
      for (int i = 0; i < std::abs(notches); ++i) expected = notches > 0 ? expected * 1.5f : expected / 1.5f;
      Wheel(w->viewImage, at, notches);
      EXPECT_EQ(w->Doc.Rig().Mesh.Scale, expected) << "view " << view;
      const TScreenPointF s = ModelToScreen(w->CurrentTransform(), under);
      EXPECT_NEAR(s.sx, at.x(), 0.01) << "view " << view << " notches " << notches;
      EXPECT_NEAR(s.sy, at.y(), 0.01) << "view " << view << " notches " << notches;
    }
  }
  // a zoom is a view, not an edit
  EXPECT_FALSE(w->Doc.CanUndo());
}

TEST_F(ModellerNavigation, FitAndHomeFrameTheWholeModel) {
  // zoomed far in and panned away: most of the model is outside the image
  for (int i = 0; i < 4; ++i) Click(w->zoomInButton);
  for (int i = 0; i < 10; ++i) Click(w->panLeftButton);
  ASSERT_FALSE(AllInside(w->CurrentTransform(), MeshVertices(*w)));

  for (int view = kFront; view <= kBottom; ++view) {
    w->viewTabs->setCurrentIndex(view);
    Click(w->fitButton);
    EXPECT_TRUE(AllInside(w->CurrentTransform(), MeshVertices(*w))) << "view " << view;
    // and the model fills the image: its extent spans most of one side
    double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
    for (const TVec3& p : MeshVertices(*w)) {
      const TScreenPointF s = ModelToScreen(w->CurrentTransform(), p);
      top = std::min(top, s.sy), bottom = std::max(bottom, s.sy);
      left = std::min(left, s.sx), right = std::max(right, s.sx);
    }
    EXPECT_TRUE(bottom - top > 0.8 * w->viewImage->height() || right - left > 0.8 * w->viewImage->width())
        << "view " << view;
  }

  // Home does what Fit does, whatever moved the view before
  w->viewTabs->setCurrentIndex(kFront);
  Click(w->fitButton);
  const float scale = w->Doc.Rig().Mesh.Scale;
  const TViewState fitted = w->View;
  Click(w->zoomOutButton);
  Click(w->panUpButton);
  QTest::keyClick(w.get(), Qt::Key_Home);
  EXPECT_EQ(w->Doc.Rig().Mesh.Scale, scale);
  EXPECT_EQ(w->View.PanX, fitted.PanX);
  EXPECT_EQ(w->View.PanY, fitted.PanY);

  // in a text field Home is the field's
  Click(w->addVertexButton);  // the vertex form, the focus in the x box
  w->EditPanel().xField->setFocus();
  QTest::keyClicks(w->EditPanel().xField, "12");
  Click(w->zoomInButton);
  w->EditPanel().xField->setFocus();
  const float zoomed = w->Doc.Rig().Mesh.Scale;
  QTest::keyClick(w->EditPanel().xField, Qt::Key_Home);
  QTest::keyClicks(w->EditPanel().xField, "3");
  EXPECT_EQ(w->EditPanel().xField->text(), "312");
  EXPECT_EQ(w->Doc.Rig().Mesh.Scale, zoomed);
  Click(w->EditPanel().cancelButton);  // Cancel
  QTest::keyClick(w.get(), Qt::Key_Home);

  // the frame draws every vertex inside the picture: blue vertex boxes appear
  w->OnRedrawTimer();
  int blue = 0;
  const QImage& picture = w->viewImage->Picture;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) blue += picture.pixel(x, y) == qRgb(0, 0, 255);
  EXPECT_GT(blue, w->Doc.Rig().Mesh.VertexCount);

  // Fit sits in the top panel right of the arrows, clear of the read-out
  EXPECT_GT(w->fitButton->x(), w->panRightButton->geometry().right());
  EXPECT_FALSE(w->fitButton->geometry().intersects(w->cursorLabel->geometry()));
  EXPECT_LE(w->fitButton->geometry().right(), w->topPanel->width());
  EXPECT_EQ(w->cursorLabel->x(), 480);
  EXPECT_FALSE(w->Doc.CanUndo());
}

TEST_F(ModellerNavigation, MiddleDragPansAndStartsNoRectangle) {
  Click(w->addBoneButton);  // a bone form: the left button would drag a selection rectangle
  ASSERT_EQ(w->Doc.Edit().EditMode, TEditMode::kAddBone);
  const QPoint from(200, 150), to(260, 110);
  QTest::mousePress(w->viewImage, Qt::MiddleButton, {}, from);
  EXPECT_FALSE(w->selectionShape->isVisible());
  QMouseEvent move(QEvent::MouseMove, QPointF(230, 130), w->viewImage->mapToGlobal(QPointF(230, 130)),
                   Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(w->viewImage, &move);
  QMouseEvent move2(QEvent::MouseMove, QPointF(to), w->viewImage->mapToGlobal(QPointF(to)), Qt::NoButton,
                    Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(w->viewImage, &move2);
  QTest::mouseRelease(w->viewImage, Qt::MiddleButton, {}, to);
  EXPECT_EQ(w->View.PanX, 60);
  EXPECT_EQ(w->View.PanY, -40);
  EXPECT_FALSE(w->selectionShape->isVisible());
  // the status read-out followed the pointer during the drag
  EXPECT_TRUE(w->cursorLabel->text().endsWith("Screen coord-s: (260;110)"))
      << w->cursorLabel->text().toStdString();
  // a move with no button held afterwards pans no more
  QTest::mouseMove(w->viewImage, QPoint(10, 10));
  EXPECT_EQ(w->View.PanX, 60);
}

TEST_F(ModellerNavigation, RigCheckShowsTheUnlinkedVerticesWithoutAnEdit) {
  // a fresh import has no bones: every mesh vertex is linked to none
  w->checkRigEntry->trigger();
  ASSERT_TRUE(w->RigCheck);
  const QString report = w->RigCheck->RigReport->toPlainText();
  EXPECT_TRUE(report.startsWith(QString("Mesh vertices linked to no bone: %1 (vertices 0, 1,").arg(w->Doc.Rig().Mesh.VertexCount)))
      << report.toStdString();
  ASSERT_TRUE(w->RigCheck->SelectUnlinked);
  ASSERT_TRUE(w->RigCheck->SelectUnlinked->isEnabled());
  ASSERT_TRUE(w->RigCheck->MarkColour);
  EXPECT_EQ(w->RigCheck->MarkColour->text(), "Unlinked vertices are shown in magenta.");
  QTest::mouseClick(w->RigCheck->SelectUnlinked, Qt::LeftButton);
  // no bone chosen, nothing selected: red would be the marks drawn as links
  auto count = [this](QRgb colour) {
    const QImage& picture = w->viewImage->Picture;
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) n += picture.pixel(x, y) == colour;
    return n;
  };
  const QRgb magenta = 0xFF000000u | kUnlinkedMarkColor;
  for (int frame = 0; frame < 2; ++frame) {  // they stay over the frames
    w->OnRedrawTimer();
    EXPECT_GT(count(magenta), w->Doc.Rig().Mesh.VertexCount) << "frame " << frame;
    EXPECT_EQ(count(qRgb(255, 0, 0)), 0) << "frame " << frame;
    for (int v = 0; v < w->Doc.Rig().Mesh.VertexCount; ++v) ASSERT_EQ(w->Doc.Flags().MeshVertexHighlighted[v], 0) << v;
  }
  EXPECT_FALSE(w->Doc.CanUndo());
  // the next release over the view clears them, as it clears a selection
  QTest::mouseClick(w->viewImage, Qt::LeftButton, {}, QPoint(5, 5));
  w->OnRedrawTimer();
  EXPECT_EQ(count(magenta), 0);
  w->RigCheck->close();
}

// After "Animate" the modeller is hidden for good: its check window goes with it,
// and with it the button that would act on the hidden modeller.
TEST_F(ModellerNavigation, RigCheckWindowClosesWhenAnimateHidesTheModeller) {
  TTempDir dir;
  w->checkRigEntry->trigger();
  ASSERT_TRUE(w->RigCheck);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w->RigCheck));
  QPointer<TRigCheckWindow> check = w->RigCheck;
  dialogs.YesNoAnswers = {true};
  dialogs.SaveAnswers = {dir.Path("hero")};
  Click(w->animateButton);
  ASSERT_FALSE(w->isVisible()) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0]);
  for (int i = 0; i < 20 && check; ++i) QTest::qWait(10);
  EXPECT_FALSE(check) << "still open, visible: " << check->isVisible();
}

// A press in the view takes the keys from a text field, in the orthographic and
// the perspective view: Home then fits the view instead of moving the cursor,
// and what is typed reaches no field.
TEST_F(ModellerNavigation, AClickInTheViewTakesTheKeysFromATextField) {
  TOutputWindow gl;
  w->OutputWindow = &gl;
  Click(w->bodyPartsButton);  // the body part panel: its box takes text
  for (TClickedView view : {kOrthoView, kPerspectiveView}) {
    if (view == kPerspectiveView) {
      w->viewTabs->setCurrentIndex(kPerspective);
      ASSERT_TRUE(w->PerspectiveActive);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
    }
    for (int i = 0; i < 3; ++i) Click(w->zoomInButton);
    w->bodyPartBox->setFocus();
    ASSERT_TRUE(w->bodyPartBox->hasFocus());
    const QString boxText = w->bodyPartBox->currentText();
    ClickInTheView(*w, gl, view);
    EXPECT_EQ(QApplication::focusWidget(), w->viewImage) << "view " << view;
    const TFramed zoomed{w->Doc.Rig().Mesh.Scale, w->View};
    QTest::keyClick(w->windowHandle(), Qt::Key_Home);
    QTest::keyClick(w->windowHandle(), Qt::Key_A);
    const TFramed homed{w->Doc.Rig().Mesh.Scale, w->View};
    EXPECT_FALSE(homed == zoomed) << "Home did not fit, view " << view;
    Click(w->fitButton);
    EXPECT_TRUE((TFramed{w->Doc.Rig().Mesh.Scale, w->View} == homed)) << "view " << view;
    EXPECT_EQ(w->bodyPartBox->currentText(), boxText) << "view " << view;
  }
  w->viewTabs->setCurrentIndex(kFront);
  w->OutputWindow = nullptr;
  EXPECT_FALSE(w->Doc.CanUndo());
}

// Home in a list or a box that takes no text is the control's: it goes to the
// first line, and the zoom the file stores stays.
TEST_F(ModellerNavigation, HomeInAListOrABoxMovesThereAndLeavesTheZoom) {
  for (const TVec3& p : {TVec3{0, 0, 0.2f}, TVec3{0, 0, 1}, TVec3{0, 0, 1.6f}}) AddVertex(p);
  Click(w->zoomInButton);
  Click(w->zoomInButton);
  struct Case {
    const char* name;
    std::function<void()> open;
    QWidget* control;
    std::function<void(int)> choose;
    std::function<int()> chosen;
  };
  const Case cases[] = {
      {"vertex list", [] {}, w->vertexList, [this](int r) { w->vertexList->setCurrentRow(r); },
       [this] { return ChosenLine(w->vertexList); }},
      {"start box", [this] { Click(w->addBoneButton); }, w->EditPanel().startVertexBox,
       [this](int r) { w->EditPanel().startVertexBox->setCurrentIndex(r); },
       [this] { return w->EditPanel().startVertexBox->currentIndex(); }},
  };
  for (const Case& c : cases) {
    c.open();
    c.choose(2);
    c.control->setFocus();
    ASSERT_TRUE(c.control->hasFocus()) << c.name;
    const TFramed before{w->Doc.Rig().Mesh.Scale, w->View};
    QTest::keyClick(w->windowHandle(), Qt::Key_Home);
    EXPECT_EQ(c.chosen(), 0) << c.name;
    EXPECT_TRUE((TFramed{w->Doc.Rig().Mesh.Scale, w->View} == before)) << c.name;
  }
}

TEST_F(ModellerNavigation, RightClickOnThePerspectiveViewOpensThePopupMenu) {
  TOutputWindow gl;
  w->OutputWindow = &gl;
  w->viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w->PerspectiveActive);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  EXPECT_TRUE(RightClickOpensTheMenu(gl, w->popupMenu));
  w->viewTabs->setCurrentIndex(kFront);
  w->OutputWindow = nullptr;
}

// In the perspective view the output window lies over the image and gets the
// mouse: a left drag orbits the camera, the wheel steps its distance.
TEST_F(ModellerNavigation, OrbitAndDistanceThroughTheOutputWindow) {
  TOutputWindow gl;
  w->OutputWindow = &gl;
  w->viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w->PerspectiveActive) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0]);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  QTest::mousePress(&gl, Qt::LeftButton, {}, QPoint(100, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(140, 70), gl.mapToGlobal(QPointF(140, 70)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&gl, &move);
  QTest::mouseRelease(&gl, Qt::LeftButton, {}, QPoint(140, 70));
  // right by 40 as the right arrow turns, up by 30 as the up arrow does
  EXPECT_FLOAT_EQ(w->View.CameraAzimuth, -40 * kOrbitRadiansPerPixel);
  EXPECT_FLOAT_EQ(w->View.CameraElevation, -30 * kOrbitRadiansPerPixel);
  QWheelEvent wheel(QPointF(50, 50), gl.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&gl, &wheel);
  EXPECT_EQ(w->View.CameraDistance, 8);
  const float scale = w->Doc.Rig().Mesh.Scale;
  EXPECT_EQ(w->View.PanX, 0);
  // Fit sets a distance from which the camera sees every vertex, looking as before
  for (int i = 0; i < 7; ++i) Click(w->zoomInButton);  // distance 1: inside the model
  ASSERT_FALSE(AllInCamera(w->View, w->Doc.MaxHeight(), MeshVertices(*w)));
  Click(w->fitButton);
  EXPECT_FLOAT_EQ(w->View.CameraAzimuth, -40 * kOrbitRadiansPerPixel);
  EXPECT_TRUE(AllInCamera(w->View, w->Doc.MaxHeight(), MeshVertices(*w)));
  EXPECT_EQ(w->Doc.Rig().Mesh.Scale, scale);

  // left again, the output window's mouse goes nowhere
  w->viewTabs->setCurrentIndex(kFront);
  EXPECT_FALSE(gl.OnMouse);
  EXPECT_FALSE(gl.OnWheel);
  w->OutputWindow = nullptr;
}

// The animation window on the example model.
class AnimateNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w_.StartAnimationMode(std::string(MARLO_EXAMPLES) + "/Character.RIG", 2,
                                      std::string(MARLO_EXAMPLES) + "/Character.bmp"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
  }
  std::span<const TVec3> Vertices() const {
    const TRig& m = *w_.Doc.Anim().SkinnedModel;
    return std::span<const TVec3>(m.Mesh.Vertices).first(m.Mesh.VertexCount);
  }
  ScriptedDialogs dialogs_;
  TAnimationWindow w_{dialogs_, TScreenSize{1024, 768}};
};

TEST_F(AnimateNavigation, WheelMiddleDragAndFit) {
  const float& scale = w_.Doc.Anim().SkinnedModel->Mesh.Scale;
  const QPoint at(300, 200);
  TVec3 under;
  ASSERT_TRUE(ScreenToModel(w_.CurrentTransform(), at.x(), at.y(), under));
  const float before = scale;
  Wheel(w_.viewImage, at, 2);
  EXPECT_EQ(scale, before * 1.5f * 1.5f);
  const TScreenPointF s = ModelToScreen(w_.CurrentTransform(), under);
  EXPECT_NEAR(s.sx, at.x(), 0.01);
  EXPECT_NEAR(s.sy, at.y(), 0.01);

  const TViewState zoomed = w_.View;
  QTest::mousePress(w_.viewImage, Qt::MiddleButton, {}, QPoint(50, 50));
  QMouseEvent move(QEvent::MouseMove, QPointF(45, 70), w_.viewImage->mapToGlobal(QPointF(45, 70)),
                   Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(w_.viewImage, &move);
  QTest::mouseRelease(w_.viewImage, Qt::MiddleButton, {}, QPoint(45, 70));
  EXPECT_EQ(w_.View.PanX, zoomed.PanX - 5);
  EXPECT_EQ(w_.View.PanY, zoomed.PanY + 20);

  for (int i = 0; i < 5; ++i) QTest::mouseClick(w_.zoomInButton, Qt::LeftButton);
  ASSERT_FALSE(AllInside(w_.CurrentTransform(), Vertices()));
  for (int view = kFront; view <= kBottom; ++view) {
    w_.viewTabs->setCurrentIndex(view);
    QTest::mouseClick(w_.fitButton, Qt::LeftButton);
    EXPECT_TRUE(AllInside(w_.CurrentTransform(), Vertices())) << "view " << view;
  }
  EXPECT_FALSE(w_.Doc.CanUndo());
}

// With a tag open and the focus in an angle field, a press in the view gives the
// keys to the view: Right steps the position, Space plays and pauses, and the
// field's text stays as it was.
TEST_F(AnimateNavigation, AClickInTheViewTakesTheKeysFromAField) {
  w_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
  TOutputWindow gl;
  w_.OutputWindow = &gl;
  w_.bodyPartBox->setCurrentIndex(0);
  w_.tagList->setCurrentRow(0);
  QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
  ASSERT_TRUE(w_.Doc.TagOpen());
  for (TClickedView view : {kOrthoView, kPerspectiveView}) {
    if (view == kPerspectiveView) {
      w_.viewTabs->setCurrentIndex(kPerspective);
      ASSERT_TRUE(w_.AnimPerspectiveActive);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
    }
    w_.xoyField->setFocus();
    ASSERT_TRUE(w_.xoyField->hasFocus());
    const QString angle = w_.xoyField->Text();
    const int position = w_.positionBar->value();
    ClickInTheView(w_, gl, view);
    EXPECT_EQ(QApplication::focusWidget(), w_.viewImage) << "view " << view;
    QTest::keyClick(w_.windowHandle(), Qt::Key_Right);
    EXPECT_EQ(w_.positionBar->value(), position + 1) << "view " << view;
    QTest::keyClick(w_.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(w_.Playing()) << "view " << view;
    QTest::keyClick(w_.windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(w_.Playing()) << "view " << view;
    EXPECT_EQ(w_.xoyField->Text(), angle) << "view " << view;
    w_.positionBar->setValue(0);
  }
  w_.viewTabs->setCurrentIndex(kFront);
  w_.OutputWindow = nullptr;
}

TEST_F(AnimateNavigation, HomeInTheBoneListMovesThereAndLeavesTheZoom) {
  w_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
  w_.bodyPartBox->setCurrentIndex(1);  // "Arms": two bones
  w_.tagList->setCurrentRow(0);
  QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
  ASSERT_GE(LineCount(w_.boneList), 2);
  QTest::mouseClick(w_.zoomInButton, Qt::LeftButton);
  w_.boneList->setCurrentRow(LineCount(w_.boneList) - 1);
  w_.boneList->setFocus();
  const TFramed before{w_.Doc.Anim().SkinnedModel->Mesh.Scale, w_.View};
  QTest::keyClick(w_.windowHandle(), Qt::Key_Home);
  EXPECT_EQ(ChosenLine(w_.boneList), 0);
  EXPECT_TRUE((TFramed{w_.Doc.Anim().SkinnedModel->Mesh.Scale, w_.View} == before));
}

TEST_F(AnimateNavigation, RightClickOnThePerspectiveViewOpensThePopupMenu) {
  TOutputWindow gl;
  w_.OutputWindow = &gl;
  w_.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w_.AnimPerspectiveActive);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  EXPECT_TRUE(RightClickOpensTheMenu(gl, w_.popupMenu));
  w_.viewTabs->setCurrentIndex(kFront);
  w_.OutputWindow = nullptr;
}

TEST_F(AnimateNavigation, RigCheckReportsTheStoredTablesWithoutSelecting) {
  w_.checkRigEntry->trigger();
  ASSERT_TRUE(w_.RigCheck);
  EXPECT_EQ(w_.RigCheck->RigReport->toPlainText().toStdString(),
            RigReportText(CheckRig(RigTablesOf(w_.Doc.Anim()))));
  EXPECT_EQ(w_.RigCheck->SelectUnlinked, nullptr);
  EXPECT_EQ(w_.RigCheck->MarkColour, nullptr);
  // a second check replaces the first window
  QPointer<TRigCheckWindow> first = w_.RigCheck;
  w_.checkRigEntry->trigger();
  QApplication::processEvents();
  QTest::qWait(0);
  EXPECT_NE(w_.RigCheck, first);
  w_.RigCheck->close();
}

}  // namespace

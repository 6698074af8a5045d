/*
 * Checks how model points map to image pixels and back, and how buttons, wheel, fitting and
 * dragging change the view. A TViewTransform is a snapshot of view, scale, pan and image size,
 * while zooming and fitting write to a separate scale and TViewState, so a test builds a new
 * transform before it projects again. The orthographic views are looped over by number from kFront
 * to kBottom; the perspective view works with camera distance and angles and has no inverse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "views/Projection.h"

namespace {

TViewTransform View(int view) { return {view, 10.0f, 0, 0, 600, 400}; }

TEST(Projection, WorkedExamples) {
  // The origin lands at (300, 200), the middle of the image, with 10 pixels to a unit. In front
  // view x = 1 gives 300 - 10 = 290 and z = 2 gives 200 - 20 = 180. In top view y = 2 gives 300 +
  // 20 = 320 and x = 1 gives 200 + 10 = 210.
  auto front = ModelToScreen(View(kFront), {1, 0, 2});
  EXPECT_DOUBLE_EQ(front.sx, 290);
  EXPECT_DOUBLE_EQ(front.sy, 180);
  auto top = ModelToScreen(View(kTop), {1, 2, 0});
  EXPECT_DOUBLE_EQ(top.sx, 320);
  EXPECT_DOUBLE_EQ(top.sy, 210);
  TVec3 back;
  ASSERT_TRUE(ScreenToModel(View(kTop), 320, 210, back));
  EXPECT_EQ(back, (TVec3{1, 2, 0}));
}

TEST(Projection, RoundTripInEveryOrthographicView) {
  const TVec3 p{1.25f, -2.5f, 3.75f};
  for (int view = kFront; view <= kBottom; ++view) {
    TViewTransform t{view, 7.5f, 13, -21, 640, 480};
    auto s = ModelToScreen(t, p);
    // Starts at 99 so that the coordinate along the line of sight has to be written as 0, not just
    // left alone.
    TVec3 q{99, 99, 99};
    ASSERT_TRUE(ScreenToModel(t, s.sx, s.sy, q));
    TVec3 expect = p;
    if (view <= kBack) expect.y = 0;
    else if (view <= kRight) expect.x = 0;
    else expect.z = 0;
    EXPECT_FLOAT_EQ(q.x, expect.x) << "view " << view;
    EXPECT_FLOAT_EQ(q.y, expect.y) << "view " << view;
    EXPECT_FLOAT_EQ(q.z, expect.z) << "view " << view;
  }
}

TEST(Projection, PerspectiveHasNoInverseAndLeavesOutput) {
  TVec3 q{5, 6, 7};
  EXPECT_FALSE(ScreenToModel(View(kPerspective), 1, 1, q));
  EXPECT_EQ(q, (TVec3{5, 6, 7}));
}

TEST(Projection, ViewButtons) {
  TViewState st;
  float scale = 2;
  // Each press multiplies the scale by 1.5: 2, 3, 4.5, 6.75.
  for (int i = 0; i < 3; ++i) ApplyViewButton(kZoomIn, kFront, scale, st);
  EXPECT_FLOAT_EQ(scale, 6.75f);
  ApplyViewButton(kPanLeft, kBack, scale, st);   // picture moves right
  ApplyViewButton(kPanUp, kTop, scale, st);      // picture moves down
  EXPECT_EQ(st.PanX, 20);
  EXPECT_EQ(st.PanY, 20);
  // zooming keeps the model origin where it was
  TViewTransform t{kFront, scale, st.PanX, st.PanY, 600, 400};
  auto o1 = ModelToScreen(t, {0, 0, 0});
  t.Scale *= 1.5f;
  auto o2 = ModelToScreen(t, {0, 0, 0});
  EXPECT_EQ(o1.sx, o2.sx);
  EXPECT_EQ(o1.sy, o2.sy);

  st.CameraDistance = 10;
  for (int i = 0; i < 10; ++i) ApplyViewButton(kZoomIn, kPerspective, scale, st);
  EXPECT_EQ(st.CameraDistance, 0);  // nothing stops it there
  ApplyViewButton(kPanRight, kPerspective, scale, st);
  ApplyViewButton(kPanDown, kPerspective, scale, st);
  EXPECT_FLOAT_EQ(st.CameraAzimuth, -0.3f);
  EXPECT_FLOAT_EQ(st.CameraElevation, 0.3f);
  EXPECT_EQ(st.PanX, 20);  // the camera buttons leave the pan alone
}

// The model point under the pointer stays under it, in every view, with the
// view panned, in and out; the scale is what as many button presses give.
TEST(Projection, WheelZoomKeepsThePointUnderThePointer) {
  const struct {
    int steps;
    double sx, sy;
  } cases[] = {{1, 100, 50}, {-1, 500, 390}, {3, 0, 0}, {-2, 317.5, 12.25}};
  for (int view = kFront; view <= kBottom; ++view) {
    for (const auto& c : cases) {
      TViewState st;
      st.PanX = 37;
      st.PanY = -55;
      float scale = 7.5f;
      const TViewTransform before{view, scale, st.PanX, st.PanY, 600, 400};
      TVec3 under;
      // The point found has 0 for the coordinate this view drops, which does no harm, since
      // projecting it again ignores that one.
      ASSERT_TRUE(ScreenToModel(before, c.sx, c.sy, under));
      ZoomViewAbout(c.steps, c.sx, c.sy, before, scale, st);

      float pressed = 7.5f;
      TViewState ignored;
      for (int i = 0; i < std::abs(c.steps); ++i)
        ApplyViewButton(c.steps > 0 ? kZoomIn : kZoomOut, view, pressed, ignored);
      // Compared exactly: the wheel has to give the very float that single presses give, while the
      // position below may be off by rounding.
      EXPECT_EQ(scale, pressed) << "view " << view << " steps " << c.steps;
      const TScreenPointF after = ModelToScreen({view, scale, st.PanX, st.PanY, 600, 400}, under);
      EXPECT_NEAR(after.sx, c.sx, 1e-3) << "view " << view << " steps " << c.steps;
      EXPECT_NEAR(after.sy, c.sy, 1e-3) << "view " << view << " steps " << c.steps;
    }
  }
  // in the perspective view the wheel steps the distance as "+" and "-" do
  TViewState st;
  st.CameraDistance = 10;
  float scale = 2;
  ZoomViewAbout(3, 1, 1, {kPerspective, scale, 0, 0, 600, 400}, scale, st);
  EXPECT_EQ(st.CameraDistance, 7);
  ZoomViewAbout(-5, 1, 1, {kPerspective, scale, 0, 0, 600, 400}, scale, st);
  EXPECT_EQ(st.CameraDistance, 12);
  EXPECT_EQ(scale, 2);
}

TEST(Projection, FitPutsEveryPointInsideTheImageAsLargeAsItGoes) {
  const std::vector<TVec3> points = {{-3, 1, 0}, {2, -4, 9}, {0.5f, 7, 1.5f}, {1, 1, -2}};
  for (int view = kFront; view <= kBottom; ++view) {
    // In front view the points span 5 units across (x from -3 to 2) and 11 up (z from -2 to 9), so
    // height limits the fit in the wide image and width in the tall one.
    for (auto [w, h] : {std::pair{600, 400}, std::pair{300, 900}}) {
      TViewState st;
      st.PanX = 5000;  // far off, zoomed far in
      float scale = 1e4f;
      ASSERT_TRUE(FitView({view, scale, st.PanX, st.PanY, w, h}, points, scale, st));
      const TViewTransform t{view, scale, st.PanX, st.PanY, w, h};
      double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
      for (const TVec3& p : points) {
        const TScreenPointF s = ModelToScreen(t, p);
        left = std::min(left, s.sx), right = std::max(right, s.sx);
        top = std::min(top, s.sy), bottom = std::max(bottom, s.sy);
      }
      // The margin is taken from the shorter side and used on all four; the bounds below have no
      // tolerance, so a fit that rounds outwards fails.
      const double margin = kFitMargin * std::min(w, h);
      EXPECT_GE(left, margin) << "view " << view;
      EXPECT_LE(right, w - margin) << "view " << view;
      EXPECT_GE(top, margin) << "view " << view;
      EXPECT_LE(bottom, h - margin) << "view " << view;
      // centred, and touching the margin on the tighter axis
      EXPECT_NEAR(left + right, w, 1e-2) << "view " << view;
      EXPECT_NEAR(top + bottom, h, 1e-2) << "view " << view;
      // Up to 8 pixels of slack are allowed; without this check a centred picture that is far too
      // small would pass.
      const bool fillsWidth = right - left > w - 2 * margin - 8;
      const bool fillsHeight = bottom - top > h - 2 * margin - 8;
      EXPECT_TRUE(fillsWidth || fillsHeight) << "view " << view;
    }
  }
}

TEST(Projection, FitOfOneSpotOrNothing) {
  TViewState st;
  float scale = 3;
  // The NaN point has to be left out whole: counting just its z of 0 would stretch the height from
  // 0 to 3 and move the centre to 1.5.
  const std::vector<TVec3> one = {{1, 2, 3}, {1, 2, 3}, {NAN, 0, 0}};
  ASSERT_TRUE(FitView({kFront, scale, 0, 0, 600, 400}, one, scale, st));
  EXPECT_EQ(scale, 3);  // no extent: the zoom stays
  const TScreenPointF s = ModelToScreen({kFront, scale, st.PanX, st.PanY, 600, 400}, one[0]);
  EXPECT_NEAR(s.sx, 300, 1e-4);
  EXPECT_NEAR(s.sy, 200, 1e-4);

  TViewState untouched;
  // Refused for want of points, of an orthographic view and of a width, in that order; scale and
  // pan must come through unchanged.
  EXPECT_FALSE(FitView({kFront, scale, 0, 0, 600, 400}, {}, scale, untouched));
  EXPECT_FALSE(FitView({kPerspective, scale, 0, 0, 600, 400}, one, scale, untouched));
  EXPECT_FALSE(FitView({kFront, scale, 0, 0, 0, 400}, one, scale, untouched));
  EXPECT_EQ(untouched.PanX, 0);
  EXPECT_EQ(scale, 3);
}

TEST(Projection, OrbitTurnsAsTheArrowButtons) {
  TViewState dragged, pressed;
  float scale = 1;
  // A drag of 30 turns as far as one button press; upwards is -30 because screen y grows
  // downwards.
  OrbitCamera(30, 0, dragged);  // to the right
  ApplyViewButton(kPanRight, kPerspective, scale, pressed);
  EXPECT_FLOAT_EQ(dragged.CameraAzimuth, pressed.CameraAzimuth);
  OrbitCamera(0, -30, dragged);  // upwards
  ApplyViewButton(kPanUp, kPerspective, scale, pressed);
  EXPECT_FLOAT_EQ(dragged.CameraElevation, pressed.CameraElevation);
  EXPECT_EQ(dragged.PanX, 0);
}

TEST(Projection, FitCameraDistanceShowsEveryPoint) {
  TViewState st;
  st.CameraAzimuth = 0.7f;
  const std::vector<TVec3> points = {{0, 0, 0}, {0, 0, 2}, {0.5f, -0.5f, 1}};
  // The farthest points lie 1 from the centre and the third about 0.71, so the distance is 1 / sin
  // 10 degrees, about 5.76. It is the sine because the line of sight touches the sphere from the
  // side.
  ASSERT_TRUE(FitCameraDistance(points, {0, 0, 1}, st));
  // radius 1 about the centre: seen under at most 10 degrees from the axis
  EXPECT_NEAR(st.CameraDistance, 1 / std::sin(10 * 3.14159265358979 / 180), 1e-4);
  EXPECT_EQ(st.CameraAzimuth, 0.7f);
  EXPECT_FALSE(FitCameraDistance({}, {0, 0, 1}, st));
}

}  // namespace

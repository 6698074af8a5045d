#include <gtest/gtest.h>

#include "views/Projection.h"

namespace {

TViewTransform View(int view) { return {view, 10.0f, 0, 0, 600, 400}; }

TEST(Projection, WorkedExamples) {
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

}  // namespace

// The animation window's perspective frame rendered by Mesa into an EGL pbuffer:
// the posed model differs from the rest model where the bone angles turn it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "animate/PosedModel.h"
#include "rig/SinCos.h"
#include "support/RigBuilder.h"
#include "support/EglSurface.h"
#include "views/PerspectiveFrame.h"

namespace {

constexpr uint32_t kWhiteRgb = 0xFFFFFF;
constexpr uint32_t kSkin = 0xC08040;

TTextureGL OneColour() {
  TTextureGL t;
  t.Width = t.Height = 4;
  for (int i = 0; i < 16; ++i) t.Pixels.insert(t.Pixels.end(), {0xC0, 0x80, 0x40});
  return t;
}

// Two bars facing the camera on +x: an upper one from z = 1 to 2 linked to bone
// 0, which turns about (0, 0, 1), the point the camera looks at (MaxHeight 2);
// and a lower one from z = 0 to 0.5 linked to no bone.
rigbuilder::TPosedRig TwoBars() {
  rigbuilder::TPosedRig m;
  m.Rig.Mesh.Vertices = {{0, -0.1f, 1}, {0, 0.1f, 1}, {0, 0.1f, 2}, {0, -0.1f, 2},
                {0, -0.1f, 0}, {0, 0.1f, 0}, {0, 0.1f, 0.5f}, {0, -0.1f, 0.5f}};
  m.Rig.Mesh.VertexCount = 8;
  m.Rig.Mesh.Faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
  m.Rig.Mesh.TexFaces = {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {0, 2, 3}};
  m.Rig.Mesh.FaceCount = 4;
  m.Rig.Mesh.TexVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.Rig.Mesh.TexVertexCount = 4;
  m.Rig.Skeleton.SkelVertices = {{0, 0, 1}, {0, 0, 2}};
  m.Rig.Skeleton.SkelVertexCount = 2;
  rigbuilder::SetBones(m.Rig.Skeleton, {{0, 1, {0, 1, 2, 3}}});
  m.Pose.BoneAngles.resize(1);
  m.Rig.Mesh.Scale = 1;
  return m;
}

class PosedModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(egl_.Ok()) << egl_.Error();
    ASSERT_TRUE(egl_.Resize(120, 100));
    SetUpPerspective(&texture_);
    camera_.CameraDistance = 10;
  }

  std::vector<uint32_t> Frame() {
    DrawPosedModel(camera_, 2, model_.Rig, model_.Pose);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return egl_.ReadPixels();
  }

  // The colour at the screen position of a model point, seen by the start camera.
  uint32_t At(const std::vector<uint32_t>& px, const TVec3& p) {
    return px.at(size_t(Row(p)) * egl_.Width() + Column(p));
  }
  int Column(const TVec3& p) { return int(Project(p)[0]); }
  int Row(const TVec3& p) { return egl_.Height() - 1 - int(Project(p)[1]); }
  std::array<double, 2> Project(const TVec3& p) {
    glPushMatrix();
    gluLookAt(10, 0, 0, 0, 0, 1, 0, 0, 1);
    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopMatrix();
    GLdouble x = 0, y = 0, z = 0;
    EXPECT_TRUE(gluProject(p.x, p.y, p.z, modelView, projection, viewport, &x, &y, &z));
    return {x, y};
  }

  TEglSurface egl_;
  TTextureGL texture_ = OneColour();
  TViewState camera_;
  rigbuilder::TPosedRig model_ = TwoBars();
};

TEST_F(PosedModelTest, TheBoneTurnsItsBarWhereTheAngleSays) {
  const TVec3 up{0, 0, 1.6f}, right{0, 0.6f, 1}, left{0, -0.6f, 1}, lower{0, 0, 0.25f};
  struct Case {
    float angle1;
    TVec3 shown, gone;
  };
  // seen from +x, +y is to the right; Angle1 turns y towards z
  const Case cases[] = {{0, up, right},
                        {float(-std::numbers::pi / 2), right, up},
                        {float(std::numbers::pi / 2), left, up},
                        {0, up, left}};  // the pose starts from the rest mesh every frame
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle1);
    model_.Pose.BoneAngles[0] = {c.angle1, 0, 0};
    const std::vector<uint32_t> px = Frame();
    EXPECT_EQ(At(px, c.shown), kSkin);
    EXPECT_EQ(At(px, c.gone), kWhiteRgb);
    EXPECT_EQ(At(px, lower), kSkin) << "a vertex linked to no bone stays";
    EXPECT_EQ(model_.Rig.Mesh.Vertices[2], (TVec3{0, 0.1f, 2})) << "the rest mesh is never moved";
  }
}

// With the skeleton shown, the bone is drawn where the pose puts its bar: the
// window hands over the rest skeleton, and the frame draws it posed.
TEST_F(PosedModelTest, TheSkeletonIsDrawnOnThePosedBar) {
  // seen from +x, +y is to the right; this turn lays the bar to the right
  model_.Pose.BoneAngles[0] = {float(-std::numbers::pi / 2), 0, 0};
  TPosedModelCache kept;
  TPerspectiveExtras extras;
  extras.Skeleton = true;
  extras.SkelVertices = model_.Rig.Skeleton.UsedSkelVertices();
  extras.Bones = model_.Rig.Skeleton.UsedBones();
  extras.ChosenBone = 0;
  DrawPosedModel(camera_, 2, model_.Rig, model_.Pose, kept, extras);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint32_t> px = egl_.ReadPixels();
  // some pixel of the 3 x 3 about a model point has the colour
  auto near = [&](const TVec3& p, uint32_t colour) {
    const int x = Column(p), y = Row(p);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (px.at(size_t(y + dy) * egl_.Width() + size_t(x + dx)) == colour) return true;
    return false;
  };
  constexpr uint32_t kRedRgb = 0xFF0000, kBlueRgb = 0x0000FF;
  EXPECT_EQ(At(px, {0, 0.6f, 1.08f}), kSkin) << "the bar lies to the right";
  EXPECT_TRUE(near({0, 0.5f, 1}, kRedRgb)) << "the chosen bone along the posed bar";
  EXPECT_TRUE(near({0, 1, 1}, kBlueRgb)) << "its end vertex at the posed bar's end";
  EXPECT_FALSE(near({0, 0, 1.5f}, kRedRgb)) << "no bone where the rest skeleton has it";
  EXPECT_FALSE(near({0, 0, 2}, kBlueRgb));
  EXPECT_EQ(extras.SkelVertices[1], (TVec3{0, 0, 2})) << "the rest skeleton is never moved";
}

// A window that keeps the pose and the arrays from frame to frame must show what
// a frame computed afresh shows, also after the model was swapped for another.
TEST_F(PosedModelTest, KeptPoseAndArraysShowWhatAFreshFrameShows) {
  TPosedModelCache kept;
  const float angles[] = {0, 0.7f, 0.7f, -1.2f, 0};
  for (const float angle : angles) {
    SCOPED_TRACE(angle);
    model_.Pose.BoneAngles[0] = {angle, 0, angle / 2};
    rigbuilder::TPosedRig fresh = model_;
    DrawPosedModel(camera_, 2, fresh.Rig, fresh.Pose);
    const std::vector<uint32_t> want = egl_.ReadPixels();
    DrawPosedModel(camera_, 2, model_.Rig, model_.Pose, kept);
    EXPECT_TRUE(egl_.ReadPixels() == want);
    // the kept pose maps a group of vertices at once: the same places within the
    // pose's tolerance for one bone, every rest place and pivot within `reach`
    // of the origin, so each turned place within 3 reach
    ASSERT_EQ(model_.Pose.PosedVertices.size(), fresh.Pose.PosedVertices.size());
    float reach = 0;
    for (const TVec3& v : model_.Rig.Mesh.UsedVertices()) reach = std::max({reach, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    for (const TVec3& v : model_.Rig.Skeleton.UsedSkelVertices())
      reach = std::max({reach, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    const double tolerance = PoseTolerance(1, 2 * reach, 3 * reach);
    for (size_t v = 0; v < fresh.Pose.PosedVertices.size(); ++v) {
      const TVec3 a = model_.Pose.PosedVertices[v], b = fresh.Pose.PosedVertices[v];
      EXPECT_LE(std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)}), tolerance) << "vertex " << v;
    }
  }
  // another model: its lower bar is linked too
  model_.Pose.BoneAngles[0] = {-0.9f, 0, 0};
  DrawPosedModel(camera_, 2, model_.Rig, model_.Pose, kept);
  const std::vector<uint32_t> before = egl_.ReadPixels();
  model_.Rig.Skeleton.SetLinks(0, std::vector<uint16_t>{0, 1, 2, 3, 4, 5});
  kept.ModelChanged();
  rigbuilder::TPosedRig fresh = model_;
  DrawPosedModel(camera_, 2, fresh.Rig, fresh.Pose);
  const std::vector<uint32_t> want = egl_.ReadPixels();
  ASSERT_FALSE(want == before) << "the new links show";
  DrawPosedModel(camera_, 2, model_.Rig, model_.Pose, kept);
  EXPECT_TRUE(egl_.ReadPixels() == want);
}

}  // namespace

#include "animate/PosedFrame.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "rig/Pose.h"
#include "support/RecordingCanvas.h"
#include "support/SampleModels.h"
#include "views/AnimationFrame.h"
#include "views/ModellerFrame.h"

namespace {

using Op = RecordingCanvas::Op;

// The small model (bone 0 links vertices 0 and 2, bone 2 links vertex 1, both
// turning about the origin) with bone 0 turned a quarter in the x-y plane and
// bone 2 a quarter in the y-z plane. Bone 1 ends where it starts, so that the
// bones form no ring and bones 0 and 2 are roots.
class PosedFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rigbuilder::TRigSpec rig = SmallRig();
    rig.Bones[1].End = 1;
    anim_ = rigbuilder::MakeAnim(rig);
    pose().BoneAngles[0] = {0, 0, std::numbers::pi_v<float> / 2};
    pose().BoneAngles[2] = {std::numbers::pi_v<float> / 2, 0, 0};
  }
  const TRig& model() { return *anim_.SkinnedModel; }
  TRigPose& pose() { return anim_.Pose; }

  std::vector<Op> Frame(TView view, int chosenBone) {
    canvas_.Ops.clear();
    DrawPosedOrthoFrame(canvas_, Transform(view), model(), pose(), highlighted_, chosenBone);
    return canvas_.Ops;
  }
  TViewTransform Transform(TView view) { return {view, model().Mesh.Scale, 7, -3, 200, 100}; }

  // Where a box of half size 1 about p lies: its corners truncated.
  static std::vector<int> BoxAt(const TViewTransform& t, const TVec3& p) {
    const TScreenPointF s = ModelToScreen(t, p);
    return {ToPixel(s.sx - 1), ToPixel(s.sy - 1), ToPixel(s.sx + 1), ToPixel(s.sy + 1)};
  }
  static std::vector<int> Coords(const Op& op) { return {op.x1, op.y1, op.x2, op.y2}; }

  TAnimData anim_;
  RecordingCanvas canvas_;
  std::vector<uint8_t> highlighted_ = std::vector<uint8_t>(65536, 0);
};

// In every view each vertex box sits where ComputePose puts the vertex and the
// triangle follows the posed corners; the bones' ends lie on the axes of their
// turns here, so the bones are where the rest skeleton has them.
TEST_F(PosedFrameTest, VerticesWhereThePosePutsThem) {
  TRigPose expected = pose();
  ComputePose(model(), expected);
  ASSERT_NE(expected.PosedVertices[0], model().Mesh.Vertices[0]) << "the fixture must move the mesh";
  ASSERT_NE(expected.PosedVertices[1], model().Mesh.Vertices[1]);

  for (TView view : {kFront, kBack, kLeft, kRight, kTop, kBottom}) {
    SCOPED_TRACE(view);
    const std::vector<Op> ops = Frame(view, -1);
    ASSERT_EQ(ops.size(), 10u);  // background, 3 triangle lines, 3 boxes, 3 bones
    const TViewTransform t = Transform(view);
    for (int v = 0; v < 3; ++v)
      EXPECT_EQ(Coords(ops[4 + v]), BoxAt(t, expected.PosedVertices[v])) << "vertex " << v;

    // the rest frame differs exactly in the mesh
    RecordingCanvas rest;
    std::vector<uint8_t> flags(65536, 0);
    DrawAnimOrthoFrame(rest, t, model(), flags, -1);
    ASSERT_EQ(rest.Ops.size(), ops.size());
    for (int b = 7; b < 10; ++b) EXPECT_EQ(Coords(ops[b]), Coords(rest.Ops[b])) << "bone " << b - 7;
    EXPECT_EQ(Coords(rest.Ops[4]), BoxAt(t, model().Mesh.Vertices[0]));
  }
}

// The chosen bone is red and its linked vertices are red at their posed places
// from the next frame on.
TEST_F(PosedFrameTest, ChosenBoneAndItsLinksOnThePosedMesh) {
  TRigPose expected = pose();
  ComputePose(model(), expected);
  Frame(kFront, 0);
  const std::vector<Op> ops = Frame(kFront, 0);
  const TViewTransform t = Transform(kFront);
  const uint32_t pens[] = {kRed, kBlue, kRed};
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(ops[4 + v].pen, pens[v]) << v;
    EXPECT_EQ(Coords(ops[4 + v]), BoxAt(t, expected.PosedVertices[v])) << v;
  }
  EXPECT_EQ(ops[7].pen, kRed);
  EXPECT_EQ(ops[9].pen, kBlack);
}

// A chain of two bones with a mesh vertex at each skeleton vertex, linked to the
// bones up to the root: in every view each bone runs between the posed boxes of
// the mesh vertices at its ends, away from where the rest skeleton has it.
TEST_F(PosedFrameTest, TheBonesRunBetweenThePosedMeshVertices) {
  rigbuilder::TRigSpec spec;
  spec.Scale = 20;
  spec.Vertices = {{0, 0, 0}, {0.5f, 0.2f, 1}, {1, -0.3f, 2}};
  spec.Faces = {{0, 1, 2}};
  spec.SkelVertices = spec.Vertices;
  spec.Bones = {{0, 1, {1, 2}}, {1, 2, {2}}};
  TAnimData anim = rigbuilder::MakeAnim(spec);
  anim.Pose.BoneAngles = {{0.4f, 0.7f, -0.3f}, {-0.9f, 0.2f, 0.5f}};
  const TRig& model = *anim.SkinnedModel;
  TRigPose expected = anim.Pose;
  ComputePose(model, expected);

  std::vector<uint8_t> highlighted(65536, 0);
  TPosedSkeleton kept;
  for (TView view : {kFront, kBack, kLeft, kRight, kTop, kBottom}) {
    SCOPED_TRACE(view);
    const TViewTransform t{view, model.Mesh.Scale, 7, -3, 200, 100};
    RecordingCanvas posed, rest;
    DrawPosedOrthoFrame(posed, t, model, anim.Pose, highlighted, -1);
    DrawAnimOrthoFrame(rest, t, model, highlighted, -1);
    ASSERT_EQ(posed.Ops.size(), 9u);  // background, 3 triangle lines, 3 boxes, 2 bones
    // a box of half size 1 about a vertex: its middle is the vertex's pixel
    auto middle = [&](int v) { return std::vector<int>{posed.Ops[4 + v].x1 + 1, posed.Ops[4 + v].y1 + 1}; };
    for (int b = 0; b < 2; ++b) {
      const Op& bone = posed.Ops[7 + b];
      EXPECT_EQ((std::vector<int>{bone.x1, bone.y1}), middle(b)) << "bone " << b << " starts at its posed vertex";
      EXPECT_EQ((std::vector<int>{bone.x2, bone.y2}), middle(b + 1)) << "bone " << b << " ends at its posed vertex";
    }
    EXPECT_NE(Coords(posed.Ops[8]), Coords(rest.Ops[8])) << "the fixture must move the bones";
    // the window's form, its skeleton kept from the views before, draws the same
    RecordingCanvas withKept;
    DrawPosedOrthoFrame(withKept, t, model, anim.Pose, highlighted, -1, kept);
    ASSERT_EQ(withKept.Ops.size(), posed.Ops.size());
    for (size_t k = 0; k < posed.Ops.size(); ++k) EXPECT_EQ(Coords(withKept.Ops[k]), Coords(posed.Ops[k])) << k;
    EXPECT_EQ(Coords(posed.Ops[4]), BoxAt(t, expected.PosedVertices[0]));
  }
}

}  // namespace

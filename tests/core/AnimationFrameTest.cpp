#include "views/AnimationFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "rig/Pose.h"
#include "support/RecordingCanvas.h"
#include "support/SampleModels.h"
#include "views/ModellerFrame.h"

namespace {

using Op = RecordingCanvas::Op;

// The small model: 3 vertices, 1 triangle, bones 0 (links 0, 2), 1 (no links),
// 2 (link 1) on the skeleton vertices (0, 0, 0) and (0, 0, 2).
class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    anim_ = SmallAnim();
    view_ = {kFront, anim_.SkinnedModel->Mesh.Scale, 0, 0, 200, 100};
  }

  std::vector<Op> Frame(int chosenBone) {
    canvas_.Ops.clear();
    DrawAnimOrthoFrame(canvas_, view_, *anim_.SkinnedModel, highlighted_, chosenBone);
    return canvas_.Ops;
  }

  // The pen of the box drawn at mesh vertex v (the first boxes follow the
  // background and the three triangle lines).
  static uint32_t BoxPen(const std::vector<Op>& ops, int v) { return ops.at(4 + v).pen; }

  TAnimData anim_;
  TViewTransform view_;
  RecordingCanvas canvas_;
  std::vector<uint8_t> highlighted_ = std::vector<uint8_t>(65536, 0);
};

TEST_F(PlaybackTest, FrameOrderColoursAndWidths) {
  const std::vector<Op> ops = Frame(-1);
  // background, 3 triangle lines, 3 vertex boxes, 3 bones
  ASSERT_EQ(ops.size(), 10u);
  EXPECT_EQ(ops[0].kind, Op::kRect);
  EXPECT_EQ((std::vector<int>{ops[0].x1, ops[0].y1, ops[0].x2, ops[0].y2}),
            (std::vector<int>{0, 0, 200, 100}));
  EXPECT_TRUE(ops[0].solid);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(ops[i].kind, Op::kLine);
    EXPECT_EQ(ops[i].pen, kBlack) << "a fresh canvas has a black pen";
  }
  for (int v = 0; v < 3; ++v) {
    const Op& box = ops[4 + v];
    EXPECT_EQ(box.kind, Op::kRect);
    EXPECT_EQ(box.pen, kBlue);
    EXPECT_EQ(box.x2 - box.x1, 2);
  }
  // bones from the rest skeleton: Front view, scale 2, origin at (100, 50)
  const int ends[3][4] = {{100, 50, 100, 46}, {100, 46, 100, 50}, {100, 50, 100, 46}};
  for (int b = 0; b < 3; ++b) {
    const Op& bone = ops[7 + b];
    EXPECT_EQ(bone.kind, Op::kLine);
    EXPECT_EQ(bone.pen, kBlack);
    EXPECT_EQ(bone.width, 2);
    EXPECT_EQ((std::vector<int>{bone.x1, bone.y1, bone.x2, bone.y2}),
              (std::vector<int>(ends[b], ends[b] + 4)));
  }
  EXPECT_EQ(canvas_.Width, 1) << "the pen width returns to 1 after each bone";
}

// The chosen bone is red at once; its linked vertices turn red from the next
// frame on, and go back to blue a frame after another bone is chosen. The
// triangles take the pen the last bone of the frame before left.
TEST_F(PlaybackTest, ChosenBoneAndItsLinksAFrameLater) {
  std::vector<Op> ops = Frame(0);
  EXPECT_EQ(ops[7].pen, kRed);
  EXPECT_EQ(ops[8].pen, kBlack);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(BoxPen(ops, v), kBlue) << v;
  EXPECT_EQ((std::vector<uint8_t>(highlighted_.begin(), highlighted_.begin() + 3)),
            (std::vector<uint8_t>{1, 0, 1}));

  ops = Frame(0);
  EXPECT_EQ(BoxPen(ops, 0), kRed);
  EXPECT_EQ(BoxPen(ops, 1), kBlue);
  EXPECT_EQ(BoxPen(ops, 2), kRed);
  EXPECT_EQ(ops[0].pen, kBlack) << "bone 2, the last one, was black";
  EXPECT_EQ(ops[1].pen, kBlack);

  ops = Frame(2);
  EXPECT_EQ(BoxPen(ops, 0), kRed) << "the links of the bone chosen before";
  EXPECT_EQ(ops[9].pen, kRed);
  ops = Frame(2);
  EXPECT_EQ(BoxPen(ops, 0), kBlue);
  EXPECT_EQ(BoxPen(ops, 1), kRed);
  EXPECT_EQ(BoxPen(ops, 2), kBlue);
  EXPECT_EQ(ops[1].pen, kRed) << "the triangles in the colour of the last bone before";
}

TEST_F(PlaybackTest, OrthographicViewsShowTheRestModelWhateverThePose) {
  TRig& model = *anim_.SkinnedModel;
  model.Skeleton.Bones[1].EndVertex = 1;  // no ring: bones 0 and 2 become roots and turn their links
  const std::vector<Op> rest = Frame(-1);
  for (TBoneAngles& a : anim_.Pose.BoneAngles) a = {0.5f, -1, 2};
  ComputePose(model, anim_.Pose);  // as the perspective view leaves it
  ASSERT_NE(anim_.Pose.PosedVertices, model.Mesh.Vertices);
  const std::vector<Op> posed = Frame(-1);
  ASSERT_EQ(posed.size(), rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_EQ(posed[i].x1, rest[i].x1) << i;
    EXPECT_EQ(posed[i].y1, rest[i].y1) << i;
    EXPECT_EQ(posed[i].x2, rest[i].x2) << i;
    EXPECT_EQ(posed[i].y2, rest[i].y2) << i;
  }
}

TEST_F(PlaybackTest, EntriesOutsideTheirTablesAreSkipped) {
  TRig& model = *anim_.SkinnedModel;
  model.Skeleton.Bones[0].StartVertex = 9;   // no such skeleton vertex: no line
  model.Skeleton.SetLinks(2, std::vector<uint16_t>{1, 700});  // a link past the mesh: no flag
  const std::vector<Op> ops = Frame(2);
  EXPECT_EQ(ops.size(), 9u);
  EXPECT_EQ(highlighted_[700], 0);
  EXPECT_EQ(highlighted_[1], 1);
  // a flag table shorter than the mesh bounds the vertices drawn
  highlighted_.resize(2);
  EXPECT_EQ(Frame(-1).size(), 1u + 2 + 2) << "the triangle needs vertex 2";
}

}  // namespace

// "Mirror key frame": which bones take which angles on small symmetric and
// nearly symmetric rigs, and the proof of the angles flipped: a tag whose key
// frames are all mirrored poses the mesh as the mirror image of the tag's own
// pose, at every whole millisecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <functional>
#include <string>
#include <vector>

#include "animate/AnimationDocument.h"
#include "animate/TagEditing.h"
#include "platform/FileIo.h"
#include "rig/MirrorPairs.h"
#include "rig/Pose.h"
#include "rig/SinCos.h"
#include "rig/TagSampling.h"
#include "support/RigBuilder.h"

static void PrintTo(const TBoneAngles& a, std::ostream* os) {
  *os << "{" << a.Angle1 << ", " << a.Angle2 << ", " << a.Angle3 << "}";
}

namespace {

using rigbuilder::TRigSpec;

// A figure seen from the front: a spine on x = 0 from the hips (0) to the neck
// (1), a left arm (x < 0) of two bones from the neck, and the right arm its
// mirror, numbered the other way round (forearm first). Every mesh vertex but
// the one on the plane has its mirror; each is linked up its chain to the root.
//   bones: 0 spine 0->1, 1 left upper arm 1->2, 2 left forearm 2->3,
//          3 right forearm 4->5, 4 right upper arm 1->4
TRigSpec Figure() {
  TRigSpec r;
  r.Vertices = {{0, 0.3f, 1.5f},    {-0.5f, 0.1f, 3.2f}, {0.5f, 0.1f, 3.2f}, {-2, 0.6f, 2.5f},
                {2, 0.6f, 2.5f},    {-2.7f, 0.4f, 2},    {2.7f, 0.4f, 2}};
  r.Faces = {{0, 1, 2}, {0, 4, 3}};
  r.TexVertices = r.Vertices;
  r.SkelVertices = {{0, 0, 0}, {0, 0, 3}, {-1, 0.2f, 3}, {-2.5f, 0.5f, 2.2f}, {1, 0.2f, 3}, {2.5f, 0.5f, 2.2f}};
  r.Bones = {{0, 1, {0, 1, 2, 3, 4, 5, 6}}, {1, 2, {1, 3, 5}}, {2, 3, {3, 5}}, {4, 5, {4, 6}}, {1, 4, {2, 4, 6}}};
  r.Parts = {{"Body", {0, 1, 2, 3, 4}}};
  return r;
}
// the mirror of each mesh vertex of the figure
const std::vector<int> kVertexMirror = {0, 2, 1, 4, 3, 6, 5};

// Angles of bone b that differ in every place and from every other bone's.
TBoneAngles AnglesOf(int b, int k = 0) {
  return {0.1f * float(b + 1) + 0.01f * float(k), 0.2f * float(b + 1) + 0.05f, -0.3f * float(b + 1) + 0.02f * float(k)};
}

// The document opened on `rig` with one tag of body part index `part` listing
// `bones`, its key frames at `times` (frame k turning bone b by AnglesOf(b, k)),
// the tag open.
void OpenTag(TAnimationDocument& doc, const TRigSpec& rig, int part, const std::vector<uint16_t>& bones,
             const std::vector<int32_t>& times, int32_t length) {
  std::vector<std::vector<TBoneAngles>> angles;
  for (size_t k = 0; k < times.size(); ++k) {
    angles.emplace_back();
    for (const uint16_t b : bones) angles.back().push_back(AnglesOf(b, int(k)));
  }
  std::vector<rigbuilder::TTagSpec> tags(1);
  tags[0].Part = part;
  tags[0].Tag = rigbuilder::MakeTag(length, bones, times, angles);
  ASSERT_TRUE(doc.OpenModel(rigbuilder::RigOf(rig, std::move(tags)), "figure.RIG"));
  ASSERT_TRUE(doc.EditTag(part, 0, {0, -1, 0}).Opened);
}

// Rows of rigs: for each rotation of the key frame, the bone whose angles it
// holds after the mirror, and whether mirrored (a bone kept holds its own).
TEST(MirrorKeyFrame, WhichBoneTakesWhichAngles) {
  struct TFrom {
    int Bone;
    bool Mirrored;
  };
  struct Row {
    const char* name;
    std::function<void(TRigSpec&)> change;
    int part;
    std::vector<uint16_t> bones;
    std::vector<TFrom> after;  // empty: the key frame stays as it was, and no step is recorded
  };
  const Row rows[] = {
      {"symmetric: the arms swap, the spine flips itself", {}, 0, {0, 1, 2, 3, 4},
       {{0, true}, {4, true}, {3, true}, {2, true}, {1, true}}},
      {"nearly symmetric: the right hand off by less than the tolerance",
       [](TRigSpec& r) { r.SkelVertices[5].x += 0.004f; }, 0, {0, 1, 2, 3, 4},  // 5.4 wide: 0.0054
       {{0, true}, {4, true}, {3, true}, {2, true}, {1, true}}},
      {"the right hand off by more: the forearms have no mirror and keep their turns",
       [](TRigSpec& r) { r.SkelVertices[5].x += 0.006f; }, 0, {0, 1, 2, 3, 4},
       {{0, true}, {4, true}, {2, false}, {3, false}, {1, true}}},
      {"the neck off the plane by less than the tolerance: still its own mirror",
       [](TRigSpec& r) { r.SkelVertices[1].x = -0.005f; }, 0, {0, 1, 2, 3, 4},
       {{0, true}, {4, true}, {3, true}, {2, true}, {1, true}}},
      {"a right upper arm drawn from the shoulder to the neck has no mirror",
       [](TRigSpec& r) { std::swap(r.Bones[4].Start, r.Bones[4].End); }, 0, {0, 1, 2, 3, 4},
       {{0, true}, {1, false}, {3, true}, {2, true}, {4, false}}},
      {"two bones at the mirror of the left forearm: the lower one is its mirror",
       [](TRigSpec& r) {
         r.Bones.push_back({4, 5, {}});
         r.Parts[0].Bones.push_back(5);
       },
       0, {0, 1, 2, 3, 4, 5}, {{0, true}, {4, true}, {3, true}, {2, true}, {1, true}, {2, true}}},
      {"the arms in body parts of their own: a key frame of the left arm has no mirror to turn",
       [](TRigSpec& r) { r.Parts = {{"Body", {0}}, {"Left arm", {1, 2}}, {"Right arm", {3, 4}}}; }, 1, {1, 2},
       {}},
      {"the spine with the left arm: the spine flips, the arm keeps its turn",
       [](TRigSpec& r) { r.Parts = {{"Body", {0, 1, 2}}, {"Right arm", {3, 4}}}; }, 0, {0, 1, 2},
       {{0, true}, {1, false}, {2, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TRigSpec rig = Figure();
    if (row.change) row.change(rig);
    TAnimationDocument doc;
    OpenTag(doc, rig, row.part, row.bones, {0, 40}, 100);
    const size_t steps = doc.History().Size();
    EXPECT_FALSE(doc.MirrorKeyFrame({20, -1, 0})) << "no key frame at 20";
    EXPECT_EQ(doc.MirrorKeyFrame({40, -1, 0}), !row.after.empty());
    EXPECT_EQ(doc.History().Size(), steps + (row.after.empty() ? 0 : 1));

    const TTag& tag = doc.Tags().EditedTag;
    ASSERT_EQ(tag.KeyFrameCount, 2);
    for (size_t j = 0; j < row.bones.size(); ++j) {
      EXPECT_EQ(tag.KeyFrames[0].RotationAngles()[j], AnglesOf(row.bones[j], 0)) << "key frame 0 untouched";
      TBoneAngles expected = AnglesOf(row.bones[j], 1);
      if (!row.after.empty()) {
        const TBoneAngles from = AnglesOf(row.after[j].Bone, 1);
        expected = row.after[j].Mirrored ? TBoneAngles{from.Angle1, -from.Angle2, -from.Angle3} : from;
      }
      EXPECT_EQ(tag.KeyFrames[1].RotationAngles()[j], expected) << "rotation " << j;
    }
  }
}

// Mirrored angles keep a zero as it is, so mirroring twice gives the same bits.
TEST(MirrorKeyFrame, MirroredAnglesAndTwiceIsTheSameBits) {
  EXPECT_EQ(MirroredAngles({0.5f, 0.25f, -2}), (TBoneAngles{0.5f, -0.25f, 2}));
  const TBoneAngles zeros = MirroredAngles({-0.0f, 0.0f, -0.0f});
  EXPECT_TRUE(std::signbit(zeros.Angle1) && !std::signbit(zeros.Angle2) && std::signbit(zeros.Angle3));

  TAnimationDocument doc;
  OpenTag(doc, Figure(), 0, {0, 1, 2, 3, 4}, {0, 40}, 100);
  const TTag before = doc.Tags().EditedTag;
  ASSERT_TRUE(doc.MirrorKeyFrame({40, -1, 0}));
  ASSERT_TRUE(doc.MirrorKeyFrame({40, -1, 0}));
  for (int j = 0; j < 5; ++j)
    EXPECT_EQ(doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[j], before.KeyFrames[1].RotationAngles()[j]);
}

// The posed mesh of the tag at `ms`, as the window's frame poses it.
std::vector<TVec3> PoseAt(const TRig& rig, const TTag& tag, int32_t ms) {
  TRigPose pose = rigbuilder::RestPose(rig);
  SetFramePose(rig, pose, tag, ms, tag.Duration);
  ComputePose(rig, pose);
  return pose.PosedVertices;
}

// Every key frame of a tag mirrored: at each whole millisecond, between key
// frames too, the mirror of each vertex lies where the mirror image of the
// vertex's own pose lies. Each pose is within PoseTolerance of the exact one
// (the chains are three bones long, the coordinates within 10), so the two
// within twice that. A wrong angle flipped, or one not flipped, moves vertices
// by tenths.
TEST(MirrorKeyFrame, APoseMirroredEqualsThePoseOfTheMirroredKeyFrames) {
  const std::vector<int32_t> times = {0, 90, 37, 61};  // made in this order
  constexpr int32_t kLength = 120;
  TAnimationDocument doc;
  OpenTag(doc, Figure(), 0, {0, 1, 2, 3, 4}, times, kLength);
  const TTag original = doc.Tags().EditedTag;
  for (const int32_t t : times) ASSERT_TRUE(doc.MirrorKeyFrame({t, -1, 0}));
  const TTag mirrored = doc.Tags().EditedTag;

  const TRig& rig = *doc.Anim().SkinnedModel;
  const double tolerance = 2 * PoseTolerance(3, 10, 10);
  double largest = 0;
  for (int32_t ms = 0; ms <= kLength; ++ms) {
    const std::vector<TVec3> pose = PoseAt(rig, original, ms);
    const std::vector<TVec3> mirrorPose = PoseAt(rig, mirrored, ms);
    for (size_t v = 0; v < pose.size(); ++v) {
      const TVec3 expected = Mirrored(pose[v]);
      const TVec3 got = mirrorPose[size_t(kVertexMirror[v])];
      const double d = std::hypot(double(got.x) - expected.x, double(got.y) - expected.y, double(got.z) - expected.z);
      largest = std::max(largest, d);
      EXPECT_LE(d, tolerance) << "vertex " << v << " at " << ms << " ms";
    }
    // the pose moves the arms well away from the rest, so the comparison means something
    if (ms == 61) EXPECT_GT(std::hypot(pose[5].x + 2.7, pose[5].y - 0.4, pose[5].z - 2), 0.5);
  }
  EXPECT_LE(largest, tolerance);
}

// The same on the example character, whose mesh and links are symmetric: each
// of its tags, every key frame mirrored (the waving right arm becomes the left
// one), poses the mirror image of its own pose. Its chains are at most its 17
// bones long and turn about points inside the mesh's box; its skeleton vertices
// lie within `asymmetry` of their mirrors' mirror images, and a turn about a
// pivot that far off moves a vertex by at most twice that.
TEST(MirrorKeyFrame, TheExampleTagsMirroredPoseTheMirrorImage) {
  const std::string path = std::string(MARLO_EXAMPLES) + "/Character.RIG";
  TAnimationDocument doc;
  ASSERT_TRUE(doc.OpenModel(ReadWholeFile(path), path));
  const TRig& rig = *doc.Anim().SkinnedModel;
  const std::span<const TVec3> mesh = rig.Mesh.UsedVertices();
  const std::span<const TVec3> skel = rig.Skeleton.UsedSkelVertices();
  const float mirrorTolerance = MirrorTolerance(mesh, skel);
  const std::vector<int32_t> vertexMirror = MirrorPoints(mesh, mirrorTolerance);
  ASSERT_EQ(std::count(vertexMirror.begin(), vertexMirror.end(), kNoMirror), 0);
  const std::vector<int32_t> skelMirror = MirrorPoints(skel, mirrorTolerance);
  double asymmetry = 0, largestCoordinate = 0;
  for (size_t i = 0; i < skel.size(); ++i) {
    ASSERT_NE(skelMirror[i], kNoMirror);
    const TVec3 m = Mirrored(skel[i]), o = skel[size_t(skelMirror[i])];
    asymmetry = std::max(asymmetry, std::hypot(double(m.x) - o.x, double(m.y) - o.y, double(m.z) - o.z));
  }
  for (const TVec3& v : mesh)
    largestCoordinate = std::max({largestCoordinate, double(std::fabs(v.x)), double(std::fabs(v.y)), double(std::fabs(v.z))});
  const size_t turns = 3 * rig.Skeleton.BoneCount;
  const double tolerance =
      2 * PoseTolerance(rig.Skeleton.BoneCount, 2 * std::sqrt(3.0) * largestCoordinate, 2 * largestCoordinate) +
      2 * asymmetry * double(turns);
  ASSERT_LT(tolerance, 1e-3);

  int tags = 0;
  for (int part = 0; part < doc.Anim().BodyPartCount(); ++part)
    for (int t = 0; t < doc.Anim().TagCounts[part]; ++t) {
      SCOPED_TRACE(doc.Anim().BodyPartName(part));
      const TTag original = *doc.Anim().Tag(part, t);
      ASSERT_TRUE(doc.EditTag(part, t, {0, -1, t}).Opened);
      int changed = 0;
      for (int k = 0; k < original.KeyFrameCount; ++k) changed += doc.MirrorKeyFrame({original.KeyFrames[k].Time, -1, t});
      const TTag mirrored = doc.Tags().EditedTag;
      ASSERT_TRUE(doc.ConfirmTag({0, -1, t}));
      ++tags;
      if (part == 1) EXPECT_GT(changed, 0) << "the arms' tag turns one arm";
      for (int32_t ms = 0; ms <= original.Duration; ++ms) {
        const std::vector<TVec3> pose = PoseAt(rig, original, ms);
        const std::vector<TVec3> mirrorPose = PoseAt(rig, mirrored, ms);
        for (size_t v = 0; v < pose.size(); ++v) {
          const TVec3 expected = Mirrored(pose[v]);
          const TVec3 got = mirrorPose[size_t(vertexMirror[v])];
          const double d = std::hypot(double(got.x) - expected.x, double(got.y) - expected.y, double(got.z) - expected.z);
          if (d > tolerance) {
            ADD_FAILURE() << "vertex " << v << " at " << ms << " ms: " << d << " from the mirror image";
            return;
          }
        }
      }
    }
  EXPECT_EQ(tags, 3);
}

}  // namespace

#include "rig/PosedSkeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "rig/Pose.h"
#include "rig/SinCos.h"
#include "support/RigBuilder.h"

namespace {

constexpr float kQuarter = float(std::numbers::pi / 2);

// A rig of skeleton vertices and bones alone, with one angle triple a bone.
rigbuilder::TPosedRig Skeleton(const std::vector<TVec3>& skel, const std::vector<rigbuilder::TBoneSpec>& bones,
                               const std::vector<TBoneAngles>& angles) {
  rigbuilder::TPosedRig m;
  m.Rig.Skeleton.SkelVertices = skel;
  m.Rig.Skeleton.SkelVertexCount = uint16_t(skel.size());
  rigbuilder::SetBones(m.Rig.Skeleton, bones);
  m.Pose.BoneAngles = angles;
  m.Pose.BoneAngles.resize(bones.size());
  return m;
}

void ExpectNear(const TVec3& got, const TVec3& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

struct TSkeletonCase {
  const char* Name;
  std::vector<TVec3> Skel;
  std::vector<rigbuilder::TBoneSpec> Bones;
  std::vector<TBoneAngles> Angles;
  std::vector<TVec3> Expected;
};

// Angle1 turns +y towards +z, Angle2 +x towards +z, Angle3 +x towards +y, each
// bone about its rest start.
TEST(PosedSkelVertices, KnownAnglesGiveExactPlaces) {
  const TVec3 o{0, 0, 0}, up1{0, 0, 1}, up2{0, 0, 2};
  const TSkeletonCase cases[] = {
      {"chain at rest", {o, up1, up2}, {{0, 1}, {1, 2}}, {}, {o, up1, up2}},
      {"chain, the root turned: the whole chain follows",
       {o, up1, up2}, {{0, 1}, {1, 2}}, {{0, kQuarter, 0}}, {o, {-1, 0, 0}, {-2, 0, 0}}},
      {"chain, the child turned: its start stays",
       {o, up1, up2}, {{0, 1}, {1, 2}}, {{}, {kQuarter, 0, 0}}, {o, up1, {0, -1, 1}}},
      // the child's turn about its rest start comes first, then the root's
      {"chain, both turned", {o, up1, up2}, {{0, 1}, {1, 2}}, {{0, kQuarter, 0}, {0, kQuarter, 0}},
       {o, {-1, 0, 0}, {-1, 0, -1}}},
      {"chain given child first", {up2, up1, o}, {{1, 0}, {2, 1}}, {{}, {0, kQuarter, 0}},
       {{-2, 0, 0}, {-1, 0, 0}, o}},
      {"fork, the stem turned: both branches follow",
       {o, up1, {1, 0, 1}, {-1, 0, 1}}, {{0, 1}, {1, 2}, {1, 3}}, {{0, 0, kQuarter}},
       {o, up1, {0, 1, 1}, {0, -1, 1}}},
      {"fork, one branch turned", {o, up1, {1, 0, 1}, {-1, 0, 1}}, {{0, 1}, {1, 2}, {1, 3}},
       {{}, {}, {0, 0, kQuarter}}, {o, up1, {1, 0, 1}, {0, -1, 1}}},
      // vertex 2 ends bones 0 and 1: it follows bone 0, and so does bone 2 from it
      {"two bones end at a vertex: the lower one carries it",
       {o, {1, 0, 0}, up1, up2}, {{0, 2}, {1, 2}, {2, 3}}, {{}, {0, kQuarter, 0}}, {o, {1, 0, 0}, up1, up2}},
      {"two bones end at a vertex, the lower one turned",
       {o, {1, 0, 0}, up1, up2}, {{0, 2}, {1, 2}, {2, 3}}, {{0, kQuarter, 0}},
       {o, {1, 0, 0}, {-1, 0, 0}, {-2, 0, 0}}},
      {"a bone of length 0 in the chain", {o, up1, up2}, {{0, 1}, {1, 1}, {1, 2}},
       {{0, kQuarter, 0}, {kQuarter, 0, 0}}, {o, {-1, 0, 0}, {-2, 0, 0}}},
      {"a ring no root reaches stays", {o, up1, up2}, {{0, 1}, {1, 2}, {2, 0}},
       {{0, kQuarter, 0}, {kQuarter, 0, 0}, {0, 0, kQuarter}}, {o, up1, up2}},
      // bones 0 and 1 are each other's parent; bone 2 comes from a root into
      // the ring. Vertex 1 follows bone 0 then bone 1, vertex 0 bone 1 then bone 0.
      {"a ring reached from a root", {o, up1, {0, 0, -1}}, {{0, 1}, {1, 0}, {2, 0}},
       {{0, kQuarter, 0}, {0, kQuarter, 0}}, {{-1, 0, 1}, {1, 0, 0}, {0, 0, -1}}},
      {"a bone starting outside the skeleton turns nothing", {o, up1, up2}, {{0, 1}, {7, 2}},
       {{}, {0, kQuarter, 0}}, {o, up1, up2}},
      {"a bone ending outside the skeleton moves no vertex", {o, up1}, {{0, 1}, {0, 9}},
       {{}, {0, kQuarter, 0}}, {o, up1}},
  };
  for (const TSkeletonCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const rigbuilder::TPosedRig m = Skeleton(c.Skel, c.Bones, c.Angles);
    const std::vector<TVec3> posed = PosedSkelVertices(m.Rig, m.Pose);
    ASSERT_EQ(posed.size(), c.Expected.size());
    for (size_t v = 0; v < posed.size(); ++v) ExpectNear(posed[v], c.Expected[v], 1e-6, "vertex " + std::to_string(v));
    EXPECT_EQ(m.Rig.Skeleton.SkelVertices, c.Skel) << "the rest skeleton is never moved";
  }
}

// A tree of bones (each vertex ends at most one bone) with a mesh vertex at every
// skeleton vertex, linked to the bone ending there and every bone up to its root,
// and all three angles of every bone turned: each skeleton vertex is posed where
// its mesh vertex is.
TEST(PosedSkelVertices, EachVertexWhereAMeshVertexLinkedToItsChainIs) {
  // a body (bones 0, 1), three legs of three bones from the body's end, and a
  // tail from the body's start; listed out of order, so a parent may come later
  const std::vector<TVec3> skel = {{0, 0, 0},    {0, 0.5f, 1}, {0.2f, 0, 2}, {1, 0, 2},  {2, 0.3f, 1.5f},
                                   {2.5f, 0, 0}, {-1, 0, 2},   {-2, 0, 1},   {-2, 0, 0}, {0, 1, 2},
                                   {0, 2, 1.5f}, {0, 2.4f, 0}, {0, -1, -0.5f}};
  const std::vector<std::pair<uint16_t, uint16_t>> ends = {
      {3, 4}, {1, 2}, {0, 1}, {2, 3}, {4, 5}, {2, 6}, {6, 7}, {7, 8}, {2, 9}, {9, 10}, {10, 11}, {0, 12}};
  std::vector<int> parent(ends.size(), -1);
  for (size_t b = 0; b < ends.size(); ++b)
    for (size_t a = 0; a < ends.size(); ++a)
      if (ends[a].second == ends[b].first) parent[b] = int(a);
  std::vector<rigbuilder::TBoneSpec> bones;
  for (const auto& [start, end] : ends) bones.push_back({start, end, {}});
  // mesh vertex v at skeleton vertex v, linked to the chain of the bone ending at v
  size_t longest = 1;
  for (size_t b = 0; b < ends.size(); ++b) {
    size_t length = 0;
    for (int a = int(b); a >= 0; a = parent[size_t(a)], ++length) bones[size_t(a)].Links.push_back(ends[b].second);
    longest = std::max(longest, length);
  }
  for (rigbuilder::TBoneSpec& bone : bones) std::sort(bone.Links.begin(), bone.Links.end());

  rigbuilder::TPosedRig m = Skeleton(skel, bones, {});
  m.Rig.Mesh.Vertices = skel;
  m.Rig.Mesh.VertexCount = int32_t(skel.size());
  for (const float k : {0.3f, -1.7f, 2.9f}) {
    SCOPED_TRACE(k);
    for (size_t b = 0; b < bones.size(); ++b)
      m.Pose.BoneAngles[b] = {k * float(b + 1) / 7, -k / 3 + float(b) / 11, k * 0.8f - float(b) / 5};
    ComputePose(m.Rig, m.Pose);
    const std::vector<TVec3> posed = PosedSkelVertices(m.Rig, m.Pose);
    ASSERT_EQ(posed.size(), skel.size());
    const double tolerance = PoseTolerance(longest, 4, 4);
    EXPECT_EQ(posed[0], skel[0]) << "a root's start stays";
    for (size_t v = 1; v < skel.size(); ++v) {
      ExpectNear(posed[v], m.Pose.PosedVertices[v], tolerance, "vertex " + std::to_string(v));
      EXPECT_NE(posed[v], skel[v]) << "the fixture must move vertex " << v;
    }
  }
}

// The kept skeleton gives the places a fresh one gives, frame after frame, and
// tells when they changed; after SkeletonChanged it poses the new skeleton.
TEST(TPosedSkeleton, KeptPlacesAreTheFreshOnes) {
  const TVec3 o{0, 0, 0}, up1{0, 0, 1}, up2{0, 0, 2};
  rigbuilder::TPosedRig m = Skeleton({o, up1, up2, {1, 0, 2}}, {{0, 1}, {1, 2}, {1, 3}}, {});
  TPosedSkeleton kept;
  EXPECT_TRUE(kept.Vertices().empty());
  struct Frame {
    std::vector<TBoneAngles> Angles;
    bool Changes;
  };
  const Frame frames[] = {{{}, true},
                          {{}, false},
                          {{{0.5f, 0, 0}}, true},
                          {{{0.5f, 0, 0}, {0, 0, 1}}, true},
                          {{{0.5f, 0, 0}, {0, 0, 1}}, false},
                          {{{}, {0, 0, 1}, {0, -0.0f, 0}}, true},  // -0 differs in its bits only
                          {{}, true}};
  for (size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE(f);
    m.Pose.BoneAngles = frames[f].Angles;
    m.Pose.BoneAngles.resize(3);
    EXPECT_EQ(kept.Pose(m.Rig, m.Pose), frames[f].Changes);
    const std::vector<TVec3> fresh = PosedSkelVertices(m.Rig, m.Pose);
    EXPECT_EQ(std::vector<TVec3>(kept.Vertices().begin(), kept.Vertices().end()), fresh);
  }

  // bone 2 now hangs from the root's end at vertex 0 and the tip moved
  m.Rig.Skeleton.Bones[2].StartVertex = 0;
  m.Rig.Skeleton.SkelVertices[3] = {0, 1, 0};
  m.Pose.BoneAngles = {{}, {}, {0, 0, kQuarter}};
  kept.SkeletonChanged();
  EXPECT_TRUE(kept.Pose(m.Rig, m.Pose));
  ASSERT_EQ(kept.Vertices().size(), 4u);
  ExpectNear(kept.Vertices()[3], {-1, 0, 0}, 1e-6, "the new bone's end");
}

}  // namespace

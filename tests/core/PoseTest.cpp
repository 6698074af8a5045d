#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/RigBuilder.h"
#include "rig/Pose.h"
#include "rig/PoseSteps.h"
#include "rig/SinCos.h"

namespace {

constexpr float kQuarter = float(std::numbers::pi / 2);

struct TBoneSpec {
  TBoneSpec(uint16_t start, uint16_t end, std::vector<uint16_t> links = {}, TBoneAngles angles = {})
      : Start(start), End(end), Links(std::move(links)), Angles(angles) {}
  uint16_t Start, End;
  std::vector<uint16_t> Links;
  TBoneAngles Angles;
};

rigbuilder::TPosedRig MakeModel(const std::vector<TVec3>& vertices, const std::vector<TVec3>& skel,
                      const std::vector<TBoneSpec>& bones) {
  rigbuilder::TPosedRig m;
  m.Rig.Mesh.VertexCount = uint16_t(vertices.size());
  m.Rig.Mesh.Vertices = vertices;
  m.Rig.Skeleton.SkelVertexCount = uint16_t(skel.size());
  m.Rig.Skeleton.SkelVertices = skel;
  m.Rig.Skeleton.BoneCount = uint16_t(bones.size());
  for (const TBoneSpec& spec : bones) {
    TBone b;
    b.StartVertex = spec.Start;
    b.EndVertex = spec.End;
    m.Rig.Skeleton.Bones.push_back(b);
    m.Rig.Skeleton.SetLinks(m.Rig.Skeleton.Bones.size() - 1, spec.Links);
    m.Pose.BoneAngles.push_back(spec.Angles);
  }
  m.Pose.PosedVertices.assign(vertices.size(), TVec3{-99, -99, -99});
  return m;
}

void ExpectNear(const TVec3& got, const TVec3& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

struct TPoseCase {
  const char* Name;
  std::vector<TVec3> Vertices;
  std::vector<TVec3> Skel;
  std::vector<TBoneSpec> Bones;
  std::vector<TVec3> Expected;
};

const TVec3 kO{0, 0, 0};

TEST(ComputePose, Cases) {
  const std::vector<TPoseCase> cases = {
      {"Angle1 turns +y towards +z", {{0, 1, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {kQuarter, 0, 0}}}, {{0, 0, 1}}},
      {"Angle2 turns +x towards +z", {{1, 0, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {0, kQuarter, 0}}}, {{0, 0, 1}}},
      {"Angle3 turns +x towards +y", {{1, 0, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {0, 0, kQuarter}}}, {{0, 1, 0}}},
      {"Angle1 then Angle3: step 3 finds the vertex on its axis",
       {{0, 1, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {kQuarter, 0, kQuarter}}}, {{0, 0, 1}}},
      {"y-z runs before x-y", {{1, 0, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {kQuarter, 0, kQuarter}}}, {{0, 1, 0}}},
      {"x-z runs before x-y", {{0, 1, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {0, kQuarter, kQuarter}}}, {{-1, 0, 0}}},
      {"pivot away from the origin, negative angle",
       {{1, 2, 1}, {2, 1, 1}}, {{1, 1, 1}, {1, 1, 3}},
       {{0, 1, {0}, {kQuarter, 0, 0}}, {0, 1, {1}, {0, 0, -kQuarter}}}, {{1, 1, 2}, {1, 0, 1}}},
      {"all angles 0", {{1.5f, -2.25f, 3.125f}, {-7, 0.5f, 100}}, {kO, {0, 0, 1}, {0, 0, 2}},
       {{0, 1, {0, 1}}, {1, 2, {1}}}, {{1.5f, -2.25f, 3.125f}, {-7, 0.5f, 100}}},
      {"an unlinked vertex keeps its rest position", {{1, 0, 0}, {1, 0, 0}}, {kO, {0, 0, 1}},
       {{0, 1, {0}, {0, 0, kQuarter}}}, {{0, 1, 0}, {1, 0, 0}}},
      {"one bone without links", {{1, 2, 3}}, {kO, {0, 0, 1}}, {{0, 1, {}, {1, 2, 3}}}, {{1, 2, 3}}},
      // bone 0 is turned first: (1,0,0) -> (0,1,0), then bone 1 lifts it to (0,0,1)
      {"two roots in ascending order", {{1, 0, 0}}, {kO, {0, 0, 1}, kO, {0, 0, 2}},
       {{0, 1, {0}, {0, 0, kQuarter}}, {2, 3, {0}, {kQuarter, 0, 0}}}, {{0, 0, 1}}},
      {"two roots in ascending order, angles swapped", {{1, 0, 0}}, {kO, {0, 0, 1}, kO, {0, 0, 2}},
       {{0, 1, {0}, {kQuarter, 0, 0}}, {2, 3, {0}, {0, 0, kQuarter}}}, {{0, 1, 0}}},
      // bones 1 and 2 continue bone 0; bone 1 turns first, as in the two-roots rows
      {"children in ascending order", {{1, 0, 0}}, {{0, 0, -1}, kO, {0, 0, 1}},
       {{0, 1, {}}, {1, 2, {0}, {0, 0, kQuarter}}, {1, 2, {0}, {kQuarter, 0, 0}}}, {{0, 0, 1}}},
      // the child (bone 0) turns about its rest start (0,0,1) first, then the parent;
      // vertex 1 is linked to the child only and does not follow the parent
      {"child before parent, about its own rest pivot", {{1, 0, 1}, {1, 0, 1}},
       {kO, {0, 0, 1}, {0, 0, 2}},
       {{1, 2, {0, 1}, {0, 0, kQuarter}}, {0, 1, {0}, {kQuarter, 0, 0}}}, {{0, -1, 1}, {0, 1, 1}}},
      {"a bone with two parents is applied twice", {{1, 0, 1}}, {kO, kO, {0, 0, 1}, {0, 0, 2}},
       {{0, 2, {}}, {1, 2, {}}, {2, 3, {0}, {0, 0, kQuarter}}}, {{-1, 0, 1}}},
      {"a ring no root reaches is not applied", {{1, 0, 0}}, {kO, {0, 0, 1}},
       {{0, 1, {0}, {0, 0, kQuarter}}, {1, 0, {0}, {0, 0, kQuarter}}}, {{1, 0, 0}}},
      {"a ring reached from a root: each ring bone once", {{1, 0, 0}, {1, 0, 0}},
       {kO, kO, {0, 0, -1}},
       {{2, 0, {}}, {0, 1, {0}, {0, 0, kQuarter}}, {1, 0, {1}, {0, 0, kQuarter}}},
       {{0, 1, 0}, {0, 1, 0}}},
      // bone 1 ends where it starts: applied once below bone 0; bone 2 is such a bone
      // that no root reaches
      {"a bone ending where it starts", {{1, 0, 0}, {1, 0, 0}}, {{0, 0, -1}, kO, kO},
       {{0, 1, {}}, {1, 1, {0}, {0, 0, kQuarter}}, {2, 2, {1}, {0, 0, kQuarter}}},
       {{0, 1, 0}, {1, 0, 0}}},
  };
  for (const TPoseCase& c : cases) {
    rigbuilder::TPosedRig m = MakeModel(c.Vertices, c.Skel, c.Bones);
    ComputePose(m.Rig, m.Pose);
    ASSERT_EQ(m.Pose.PosedVertices.size(), c.Expected.size()) << c.Name;
    for (size_t v = 0; v < c.Expected.size(); ++v)
      ExpectNear(m.Pose.PosedVertices[v], c.Expected[v], 1e-5f, std::string(c.Name) + ", vertex " + std::to_string(v));
  }
}

TEST(ComputePose, VertexOnAStepsAxisKeepsItsCoordinatesExactly) {
  const TVec3 pivot{0.3f, -1.7f, 2.9f};
  // vertex 0 is the pivot itself; vertex 1 lies on the x axis through the pivot,
  // so the y-z step must leave it bit for bit
  rigbuilder::TPosedRig m = MakeModel({pivot, {pivot.x + 3.1f, pivot.y, pivot.z}}, {pivot, {0, 0, 5}},
                            {{0, 1, {0}, {0.7f, -1.3f, 2.1f}}, {0, 1, {1}, {0.7f, 0, 0}}});
  ComputePose(m.Rig, m.Pose);
  EXPECT_EQ(m.Pose.PosedVertices[0], pivot);
  EXPECT_EQ(m.Pose.PosedVertices[1], m.Rig.Mesh.Vertices[1]);
}

TEST(ComputePose, StartsFromTheRestMeshEveryTime) {
  rigbuilder::TPosedRig m = MakeModel({{1, 0, 0}}, {kO, {0, 0, 1}}, {{0, 1, {0}, {0, 0, kQuarter}}});
  ComputePose(m.Rig, m.Pose);
  ComputePose(m.Rig, m.Pose);
  ExpectNear(m.Pose.PosedVertices[0], {0, 1, 0}, 1e-6f, "second pose");
  EXPECT_EQ(m.Rig.Mesh.Vertices[0], (TVec3{1, 0, 0}));
  EXPECT_EQ(m.Rig.Skeleton.SkelVertices[1], (TVec3{0, 0, 1}));
}

// A chain as long as the 16-bit counts allow: 65534 bones end to end and a last
// bone that ends where it starts. Bone i turns vertex i a quarter in x-y; vertex 0
// is also linked to the last bone, which must turn it before the root does.
TEST(ComputePose, LongestChainWalksWithoutRecursion) {
  const int n = 65535;
  rigbuilder::TPosedRig m;
  m.Rig.Mesh.VertexCount = uint16_t(n);
  m.Rig.Mesh.Vertices.assign(n, TVec3{1, 0, 0});
  m.Rig.Skeleton.SkelVertexCount = uint16_t(n);
  for (int i = 0; i < n; ++i) m.Rig.Skeleton.SkelVertices.push_back({0, 0, float(i)});
  m.Rig.Skeleton.BoneCount = uint16_t(n);
  m.Rig.Skeleton.Bones.resize(n);
  m.Pose.BoneAngles.assign(n, TBoneAngles{0, 0, kQuarter});
  for (int i = 0; i < n; ++i) {
    m.Rig.Skeleton.Bones[i].StartVertex = uint16_t(i);
    m.Rig.Skeleton.Bones[i].EndVertex = uint16_t(std::min(i + 1, n - 1));
    const std::vector<uint16_t> links = i == n - 1 ? std::vector<uint16_t>{uint16_t(i), 0} : std::vector<uint16_t>{uint16_t(i)};
    m.Rig.Skeleton.SetLinks(i, links);
  }
  m.Pose.BoneAngles[0].Angle1 = kQuarter;

  ComputePose(m.Rig, m.Pose);
  ExpectNear(m.Pose.PosedVertices[0], {0, 0, 1}, 1e-5f, "vertex 0: leaf first, then root");
  int wrong = 0;
  for (int i = 1; i < n; ++i) {
    const TVec3& p = m.Pose.PosedVertices[i];
    if (std::fabs(p.x) > 1e-5f || std::fabs(p.y - 1) > 1e-5f || p.z != 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "every bone applied exactly once";
}

// Two bones from each skeleton vertex to the next, 60 levels deep: every bone of a
// level is the child of both bones of the level above, so applying each bone once
// per parent would take 2^60 steps. The pose still ends, and the bones near the
// root that it reached have turned their vertex.
TEST(ComputePose, BonesWithTwoParentsLevelAfterLevelStillEnd) {
  std::vector<TVec3> skel;
  std::vector<TBoneSpec> bones;
  const int levels = 60;
  for (int i = 0; i <= levels; ++i) skel.push_back({0, 0, float(i)});
  for (int i = 0; i < levels; ++i)
    for (int twin = 0; twin < 2; ++twin)
      bones.emplace_back(uint16_t(i), uint16_t(i + 1), std::vector<uint16_t>{0},
                         TBoneAngles{0, 0, 0.001f});
  rigbuilder::TPosedRig m = MakeModel({{1, 0, 0}}, skel, bones);
  ComputePose(m.Rig, m.Pose);
  const TVec3& p = m.Pose.PosedVertices[0];
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // turned about the z axis only, by a million turns at the most: the radius
  // stays 1 within the pose's tolerance for that many (one plane each)
  const double drift = PoseTolerance(MaxPoseWork(2 * levels, 2 * levels) / 3 + 1, 1.1, 1.1);
  EXPECT_NEAR(std::hypot(double(p.x), double(p.y)), 1.0, drift);
  EXPECT_GT(std::fabs(p.y), 0.001f);
}

TEST(ComputePose, OutOfRangeIndicesAreSkipped) {
  rigbuilder::TPosedRig m = MakeModel({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {kO, {0, 0, 1}},
                            {{0, 1, {0, 500}, {0, 0, kQuarter}},  // link 500 is no vertex
                             {9, 1, {1}, {0, 0, kQuarter}},       // start vertex 9 does not exist
                             {0, 1, {2}, {}}});
  m.Pose.BoneAngles.resize(2);  // bone 2 has no angles entry: it turns by 0
  m.Rig.Skeleton.Bones[2].EndVertex = 40000;
  m.Rig.Skeleton.BoneCount = 5;  // more than the table holds
  ComputePose(m.Rig, m.Pose);
  ExpectNear(m.Pose.PosedVertices[0], {0, 1, 0}, 1e-6f, "valid link still turned");
  EXPECT_EQ(m.Pose.PosedVertices[1], (TVec3{1, 0, 0}));
  EXPECT_EQ(m.Pose.PosedVertices[2], (TVec3{1, 0, 0}));
  RotateBone(m.Rig, m.Pose, 7);  // no such bone
  EXPECT_EQ(m.Pose.PosedVertices[2], (TVec3{1, 0, 0}));
}

TEST(FindBoneChildren, AscendingIndexAndSelfLoops) {
  //            0: 0->1  1: 2->3  2: 1->2  3: 1->4  4: 3->3  5: 0->1
  rigbuilder::TPosedRig m = MakeModel({}, std::vector<TVec3>(5),
                            {{0, 1, {}}, {2, 3, {}}, {1, 2, {}}, {1, 4, {}}, {3, 3, {}}, {0, 1, {}}});
  const TBoneChildren children = FindBoneChildren(m.Rig);
  const std::vector<std::vector<uint16_t>> want = {{2, 3}, {4}, {1}, {}, {4}, {2, 3}};
  for (uint16_t b = 0; b < want.size(); ++b) {
    const auto got = children.Of(b);
    EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.end()), want[b]) << "bone " << b;
  }
  EXPECT_TRUE(children.Of(6).empty());
}

// The atan2/sqrt form that the rectangular turn replaces, rounded to floats per step.
void ReferenceTurn(float& u, float& v, float pu, float pv, float a) {
  const double du = double(u) - pu, dv = double(v) - pv;
  if (du == 0 && dv == 0) return;
  const double r = std::sqrt(du * du + dv * dv), theta = std::atan2(dv, du) + a;
  u = float(pu + r * std::cos(theta));
  v = float(pv + r * std::sin(theta));
}

TEST(RotateBone, AgreesWithThePolarFormWithinRounding) {
  const TVec3 pivot{12.5f, -40.25f, 88};
  const std::vector<TBoneAngles> angles = {{0.3f, -1.1f, 2.7f}, {-3.1f, 0.01f, 1.57f}, {6.0f, 4.0f, -5.0f}};
  std::vector<TVec3> vertices;
  for (int i = 0; i < 40; ++i)
    vertices.push_back({float(100 * std::sin(i * 0.7)), float(100 * std::cos(i * 1.3)), float(i * 5 - 100)});
  for (const TBoneAngles& a : angles) {
    std::vector<uint16_t> links;
    for (uint16_t i = 0; i < vertices.size(); ++i) links.push_back(i);
    rigbuilder::TPosedRig m = MakeModel(vertices, {pivot, kO}, {{0, 1, links, a}});
    m.Pose.PosedVertices = vertices;
    RotateBone(m.Rig, m.Pose, 0);
    for (size_t i = 0; i < vertices.size(); ++i) {
      TVec3 want = vertices[i];
      ReferenceTurn(want.y, want.z, pivot.y, pivot.z, a.Angle1);
      ReferenceTurn(want.x, want.z, pivot.x, pivot.z, a.Angle2);
      ReferenceTurn(want.x, want.y, pivot.x, pivot.y, a.Angle3);
      // the rounding of the polar form, and the pose's own sines and cosines
      const float tolerance = 1e-4f + float(PoseTolerance(1, 250, 150));
      ExpectNear(m.Pose.PosedVertices[i], want, tolerance, "vertex " + std::to_string(i));
    }
  }
}

// The longest chain the files hold, every bone linked to one vertex, so that it
// takes 3 x 65535 turns: the pose, with its own sines and cosines, lies within
// PoseTolerance of the same turns by the C library's double sine and cosine.
TEST(ComputePose, LongestChainDriftsLessThanThePoseTolerance) {
  constexpr int kBones = 65535;
  rigbuilder::TPosedRig m;
  m.Rig.Mesh.VertexCount = 1;
  m.Rig.Mesh.Vertices = {{3, -2, 5}};
  m.Rig.Skeleton.SkelVertexCount = uint16_t(kBones);
  for (int i = 0; i < kBones; ++i)
    m.Rig.Skeleton.SkelVertices.push_back({float(std::sin(i * 0.01)), float(std::cos(i * 0.013)), float(i % 7)});
  m.Rig.Skeleton.BoneCount = uint16_t(kBones);
  m.Rig.Skeleton.Bones.resize(kBones);
  for (int i = 0; i < kBones; ++i) {  // a chain, and a last bone ending where it starts
    m.Rig.Skeleton.Bones[i].StartVertex = uint16_t(i);
    m.Rig.Skeleton.Bones[i].EndVertex = uint16_t(i + 1 < kBones ? i + 1 : i);
  }
  const uint16_t link = 0;
  for (int i = 0; i < kBones; ++i) m.Rig.Skeleton.SetLinks(i, std::span(&link, 1));
  uint32_t state = 5;
  auto angle = [&] { return float(int32_t((state = state * 1664525u + 1013904223u) >> 8) - (1 << 23)) / float(1 << 22); };
  m.Pose.BoneAngles.resize(kBones);
  for (TBoneAngles& a : m.Pose.BoneAngles) a = {angle(), angle(), angle()};
  ComputePose(m.Rig, m.Pose);

  // the walk goes from the chain's end to its root
  TVec3 want = m.Rig.Mesh.Vertices[0];
  double distance = 0, largest = 0;
  auto turn = [&](float& u, float& v, float pu, float pv, float a) {
    if (a == 0) return;
    distance = std::max(distance, std::hypot(double(u) - pu, double(v) - pv));
    posesteps::TurnInPlane(u, v, pu, pv, std::cos(double(a)), std::sin(double(a)));
    largest = std::max({largest, double(std::fabs(u)), double(std::fabs(v))});
  };
  for (int b = kBones; b-- > 0;) {
    const TVec3 p = m.Rig.Skeleton.SkelVertices[b];
    const TBoneAngles& a = m.Pose.BoneAngles[b];
    turn(want.y, want.z, p.y, p.z, a.Angle1);
    turn(want.x, want.z, p.x, p.z, a.Angle2);
    turn(want.x, want.y, p.x, p.y, a.Angle3);
  }
  // the pose's own path stays as near its pivots (both within a few units): a
  // margin of twice covers it
  const double bound = PoseTolerance(kBones, 2 * distance, 2 * largest);
  const TVec3 got = m.Pose.PosedVertices[0];
  const double apart = std::sqrt(double(got.x - want.x) * (got.x - want.x) + double(got.y - want.y) * (got.y - want.y) +
                                 double(got.z - want.z) * (got.z - want.z));
  EXPECT_LT(apart, bound) << "the bound is " << bound;
  EXPECT_GT(apart, 0) << "the pose takes its own sines and cosines";
}

}  // namespace

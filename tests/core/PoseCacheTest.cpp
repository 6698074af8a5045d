// Every way of computing the pose is compared with the walk the pose was first
// written as, which turns each bone's links in place as the walk leaves the bone:
// ComputePose and TPoseCache turning one by one bit for bit, TPoseCache at its
// best (a group's turns composed into one map) within PoseTolerance of the
// vertex's own chain, pivot distances and coordinates on the way, and a
// non-finite coordinate with the walk's bits. A NaN only has to stay a NaN:
// which of two NaN operands an addition or a multiplication passes on depends
// on the order in which the compiler puts them, in the first walk as much as
// anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "support/RigBuilder.h"
#include "platform/WorkerPool.h"
#include "rig/Pose.h"
#include "rig/PoseCache.h"
#include "rig/SinCos.h"

namespace {

// ---- the reference: the pose as first written

// What PoseTolerance needs of one vertex: the bones that turned it, the largest
// distance in a turn's plane from it to the pivot, and the largest magnitude of
// its coordinates on the way.
struct TReach {
  size_t Bones = 0;
  double Distance = 0, Largest = 0;
};

double Largest(const TVec3& p) {
  return std::max({std::fabs(double(p.x)), std::fabs(double(p.y)), std::fabs(double(p.z))});
}

void ReferenceTurn(float& u, float& v, float pu, float pv, double c, double s, TReach* reach) {
  const double du = double(u) - pu;
  const double dv = double(v) - pv;
  if (reach) reach->Distance = std::max(reach->Distance, std::hypot(du, dv));
  if (du == 0 && dv == 0) return;
  u = float(pu + (du * c - dv * s));
  v = float(pv + (du * s + dv * c));
}

void PoseSinCos(float angle, double& s, double& c) {
  float fs, fc;
  SinCosBatch(std::span<const float>(&angle, 1), std::span<float>(&fs, 1), std::span<float>(&fc, 1));
  s = fs, c = fc;
}

void ReferenceRotateBone(rigbuilder::TPosedRig& m, uint16_t b, std::vector<TReach>* reaches) {
  if (b >= std::min<size_t>(m.Rig.Skeleton.BoneCount, m.Rig.Skeleton.Bones.size())) return;
  const TBone& bone = m.Rig.Skeleton.Bones[b];
  if (bone.Links(m.Rig.Skeleton.LinkPool).empty()) return;
  if (bone.StartVertex >= m.Rig.Skeleton.SkelVertexCount || bone.StartVertex >= m.Rig.Skeleton.SkelVertices.size()) return;
  const TVec3 pivot = m.Rig.Skeleton.SkelVertices[bone.StartVertex];
  const TBoneAngles a = b < m.Pose.BoneAngles.size() ? m.Pose.BoneAngles[b] : TBoneAngles{};
  const bool t1 = a.Angle1 != 0, t2 = a.Angle2 != 0, t3 = a.Angle3 != 0;
  if (!t1 && !t2 && !t3) return;
  // the pose's own sines and cosines, one angle at a time
  double c1, s1, c2, s2, c3, s3;
  PoseSinCos(a.Angle1, s1, c1), PoseSinCos(a.Angle2, s2, c2), PoseSinCos(a.Angle3, s3, c3);
  for (const uint16_t link : bone.Links(m.Rig.Skeleton.LinkPool)) {
    if (link >= m.Pose.PosedVertices.size()) continue;
    TVec3 p = m.Pose.PosedVertices[link];
    TReach* reach = reaches ? &(*reaches)[link] : nullptr;
    if (t1) ReferenceTurn(p.y, p.z, pivot.y, pivot.z, c1, s1, reach);
    if (t2) ReferenceTurn(p.x, p.z, pivot.x, pivot.z, c2, s2, reach);
    if (t3) ReferenceTurn(p.x, p.y, pivot.x, pivot.y, c3, s3, reach);
    if (reach) {
      ++reach->Bones;
      reach->Largest = std::max({reach->Largest, Largest(m.Pose.PosedVertices[link]), Largest(p)});
    }
    m.Pose.PosedVertices[link] = p;
  }
}

void ReferencePose(rigbuilder::TPosedRig& m, std::vector<TReach>* reaches = nullptr) {
  const size_t vertexCount = std::min<size_t>(m.Rig.Mesh.VertexCount, m.Rig.Mesh.Vertices.size());
  m.Pose.PosedVertices.assign(m.Rig.Mesh.Vertices.begin(), m.Rig.Mesh.Vertices.begin() + vertexCount);
  if (reaches) reaches->assign(vertexCount, TReach{});
  const size_t boneCount = std::min<size_t>(m.Rig.Skeleton.BoneCount, m.Rig.Skeleton.Bones.size());
  if (boneCount == 0) return;
  const TBoneChildren children = FindBoneChildren(m.Rig);
  std::vector<uint8_t> isEnd(65536, 0);
  for (size_t b = 0; b < boneCount; ++b) isEnd[m.Rig.Skeleton.Bones[b].EndVertex] = 1;
  struct TFrame {
    uint16_t Bone;
    uint32_t Next;
  };
  std::vector<TFrame> stack;
  std::vector<uint8_t> onPath(boneCount, 0);
  uint64_t links = 0, work = 0;
  for (size_t b = 0; b < boneCount; ++b) links += m.Rig.Skeleton.Bones[b].Links(m.Rig.Skeleton.LinkPool).size();
  const uint64_t maxWork = MaxPoseWork(boneCount, links);
  for (size_t root = 0; root < boneCount; ++root) {
    if (isEnd[m.Rig.Skeleton.Bones[root].StartVertex]) continue;
    stack.push_back({uint16_t(root), 0});
    onPath[root] = 1;
    while (!stack.empty()) {
      TFrame& top = stack.back();
      const auto kids = children.Of(top.Bone);
      if (top.Next < kids.size()) {
        const uint16_t child = kids[top.Next++];
        if (!onPath[child]) {
          work += 1 + m.Rig.Skeleton.Bones[child].Links(m.Rig.Skeleton.LinkPool).size();
          if (work > maxWork) return;
          onPath[child] = 1;
          stack.push_back({child, 0});
        }
        continue;
      }
      const uint16_t done = top.Bone;
      stack.pop_back();
      ReferenceRotateBone(m, done, reaches);
      onPath[done] = 0;
    }
  }
}

// ---- models

struct TLcg {
  uint32_t State;
  uint32_t Next() { return State = State * 1664525u + 1013904223u; }
  int Below(int n) { return int((uint64_t(Next()) * uint64_t(n)) >> 32); }
  float Pick(std::initializer_list<float> values) { return values.begin()[Below(int(values.size()))]; }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Angles of every kind a file can hold: exact zeros of both signs (planes left
// out), small and large turns, and now and then a NaN or an infinity.
TBoneAngles RandomAngles(TLcg& rng) {
  auto one = [&] {
    switch (rng.Below(8)) {
      case 0:
      case 1: return 0.0f;
      case 2: return -0.0f;
      case 3: return rng.Pick({1.5707964f, -3.1415927f, 12.5f, -700.0f});
      case 4: return rng.Below(40) == 0 ? rng.Pick({kNaN, kInf, -kInf}) : 0.25f;
      default: return float(rng.Below(2001) - 1000) / 300;
    }
  };
  return {one(), one(), one()};
}

// A tangle: few skeleton vertices, so bones share ends (several parents, rings,
// bones ending where they start); positions on a coarse grid shared by the mesh
// and the skeleton, so vertices often lie on a turn's axis or on its pivot; links
// repeated and past the mesh; start vertices past the skeleton.
// With up to 16 bones the walk may reach the work bound; fewer keep a round quick.
rigbuilder::TPosedRig Tangle(TLcg& rng, int mostBones = 10) {
  rigbuilder::TPosedRig m;
  auto grid = [&] { return rng.Pick({-1, 0, 0.5f, 1, 2, 1e-30f}); };
  const int vertices = 1 + rng.Below(60), skel = 2 + rng.Below(10), bones = 1 + rng.Below(mostBones);
  for (int i = 0; i < vertices; ++i) m.Rig.Mesh.Vertices.push_back({grid(), grid(), grid()});
  if (rng.Below(10) == 0) m.Rig.Mesh.Vertices[0] = {kNaN, 1, kInf};
  m.Rig.Mesh.VertexCount = uint16_t(vertices + (rng.Below(8) == 0 ? 3 : 0));  // sometimes more than the table
  for (int i = 0; i < skel; ++i) m.Rig.Skeleton.SkelVertices.push_back({grid(), grid(), grid()});
  m.Rig.Skeleton.SkelVertexCount = uint16_t(skel);
  for (int b = 0; b < bones; ++b) {
    TBone bone;
    bone.StartVertex = uint16_t(rng.Below(skel + 1));
    bone.EndVertex = uint16_t(rng.Below(skel));
    const int links = rng.Below(7);
    std::vector<uint16_t> linked;
    for (int k = 0; k < links; ++k) linked.push_back(uint16_t(rng.Below(vertices + 2)));
    if (links && rng.Below(4) == 0) linked.push_back(linked[0]);
    m.Rig.Skeleton.Bones.push_back(bone);
    m.Rig.Skeleton.SetLinks(m.Rig.Skeleton.Bones.size() - 1, linked);
    m.Pose.BoneAngles.push_back(RandomAngles(rng));
  }
  m.Rig.Skeleton.BoneCount = uint16_t(bones);
  if (rng.Below(6) == 0) m.Pose.BoneAngles.resize(size_t(rng.Below(bones)));
  return m;
}

// A chain of bones up the z axis over a mesh of many vertices, each linked to a
// run of consecutive bones: groups of vertices that share their bones, larger
// than four and of every remainder.
rigbuilder::TPosedRig Chain(TLcg& rng, int bones, int vertices) {
  rigbuilder::TPosedRig m;
  for (int i = 0; i < vertices; ++i)
    m.Rig.Mesh.Vertices.push_back({float(rng.Below(2001) - 1000) / 100, float(rng.Below(2001) - 1000) / 100,
                          float(rng.Below(1801)) / 100});
  m.Rig.Mesh.VertexCount = uint16_t(vertices);
  for (int i = 0; i <= bones; ++i) m.Rig.Skeleton.SkelVertices.push_back({0, 0, float(i) * 18 / bones});
  m.Rig.Skeleton.SkelVertexCount = uint16_t(bones + 1);
  m.Rig.Skeleton.Bones.resize(size_t(bones));
  for (int b = 0; b < bones; ++b) m.Rig.Skeleton.Bones[b].StartVertex = uint16_t(b), m.Rig.Skeleton.Bones[b].EndVertex = uint16_t(b + 1);
  std::vector<std::vector<uint16_t>> links(static_cast<size_t>(bones));
  for (int v = 0; v < vertices; ++v) {
    const int first = rng.Below(bones), count = rng.Below(5);
    for (int k = 0; k < count && first + k < bones; ++k) links[first + k].push_back(uint16_t(v));
  }
  for (int b = 0; b < bones; ++b) m.Rig.Skeleton.SetLinks(b, links[b]);
  m.Rig.Skeleton.BoneCount = uint16_t(bones);
  for (int b = 0; b < bones; ++b) m.Pose.BoneAngles.push_back(RandomAngles(rng));
  return m;
}

bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The first walk's pose, with what the tolerance of each vertex depends on.
struct TWant : rigbuilder::TPosedRig {
  std::vector<TReach> Reach;
};

TWant Posed(const rigbuilder::TPosedRig& m) {
  TWant want{m, {}};
  ReferencePose(want, &want.Reach);
  return want;
}

// A coordinate of the cache's best pose: a non-finite one with the walk's bits,
// a finite one within the tolerance.
bool Near(float got, float want, double tolerance) {
  if (!std::isfinite(want) || !std::isfinite(got)) return SameBits(got, want);
  return std::fabs(double(got) - double(want)) <= tolerance;
}

// "" when the posed vertices have the same bits (exact) or lie within the
// pose tolerance of the wanted ones, else the first that does not.
std::string Diff(const rigbuilder::TPosedRig& got, const TWant& want, bool exact = true) {
  if (got.Pose.PosedVertices.size() != want.Pose.PosedVertices.size())
    return "size " + std::to_string(got.Pose.PosedVertices.size()) + " instead of " +
           std::to_string(want.Pose.PosedVertices.size());
  for (size_t v = 0; v < want.Pose.PosedVertices.size(); ++v) {
    const TVec3 &g = got.Pose.PosedVertices[v], &w = want.Pose.PosedVertices[v];
    const TReach& r = want.Reach[v];
    const double tolerance = exact ? 0 : PoseTolerance(r.Bones, r.Distance, r.Largest);
    const bool same = exact ? SameBits(g.x, w.x) && SameBits(g.y, w.y) && SameBits(g.z, w.z)
                            : Near(g.x, w.x, tolerance) && Near(g.y, w.y, tolerance) && Near(g.z, w.z, tolerance);
    if (!same) {
      return "vertex " + std::to_string(v) + ": " + std::to_string(g.x) + " " + std::to_string(g.y) + " " +
             std::to_string(g.z) + " instead of " + std::to_string(w.x) + " " + std::to_string(w.y) + " " +
             std::to_string(w.z);
    }
  }
  return "";
}

// TPoseCache at its best composes turns and so keeps the bits only within the
// tolerance; one by one it has the walk's bits.
bool Exact(TPoseLanes lanes) { return lanes == TPoseLanes::kOneByOne; }

const TPoseLanes kLanes[] = {TPoseLanes::kBest, TPoseLanes::kOneByOne};

TEST(PoseBits, EveryPathGivesTheBitsOfTheFirstWalk) {
  TLcg rng{2024};
  for (int round = 0; round < 400; ++round) {
    rigbuilder::TPosedRig m = round % 4 == 3    ? Chain(rng, 3 + rng.Below(30), 1 + rng.Below(300))
                    : round % 20 == 0 ? Tangle(rng, 16)
                                      : Tangle(rng);
    const TWant want = Posed(m);
    SCOPED_TRACE("round " + std::to_string(round));
    rigbuilder::TPosedRig computed = m;
    ComputePose(computed.Rig, computed.Pose);
    EXPECT_EQ(Diff(computed, want), "") << "ComputePose";
    for (const TPoseLanes lanes : kLanes) {
      rigbuilder::TPosedRig cached = m;
      TPoseCache cache(lanes);
      EXPECT_TRUE(cache.Pose(cached.Rig, cached.Pose));
      EXPECT_EQ(Diff(cached, want, Exact(lanes)), "") << "TPoseCache " << int(lanes);
    }
  }
}

// Two bones from each skeleton vertex to the next, level after level: applying each
// bone once per parent would never end, and every path must stop exactly where the
// first walk stops, the bones left on its stack unapplied.
TEST(PoseBits, EveryPathStopsWhereTheFirstWalkStops) {
  TLcg rng{31};
  rigbuilder::TPosedRig m;
  const int levels = 21;
  for (int i = 0; i < 8; ++i) m.Rig.Mesh.Vertices.push_back({float(i), 1, float(i % 3)});
  m.Rig.Mesh.VertexCount = 8;
  for (int i = 0; i <= levels; ++i) m.Rig.Skeleton.SkelVertices.push_back({0, 0, float(i)});
  m.Rig.Skeleton.SkelVertexCount = levels + 1;
  for (int i = 0; i < levels; ++i)
    for (int twin = 0; twin < 2; ++twin) {
      m.Rig.Skeleton.Bones.push_back(TBone{uint16_t(i), uint16_t(i + 1)});
      m.Rig.Skeleton.SetLinks(m.Rig.Skeleton.Bones.size() - 1, std::vector<uint16_t>{uint16_t((i + twin) % 8)});
      m.Pose.BoneAngles.push_back({0.001f * float(rng.Below(100)), 0, 0.002f});
    }
  m.Rig.Skeleton.BoneCount = uint16_t(m.Rig.Skeleton.Bones.size());
  const TWant want = Posed(m);
  ASSERT_LT(PoseOrder(m.Rig).size(), (size_t{1} << levels) - 1) << "the walk must have been stopped";
  rigbuilder::TPosedRig computed = m;
  ComputePose(computed.Rig, computed.Pose);
  EXPECT_EQ(Diff(computed, want), "");
  for (const TPoseLanes lanes : kLanes) {
    rigbuilder::TPosedRig cached = m;
    TPoseCache(lanes).Pose(cached.Rig, cached.Pose);
    EXPECT_EQ(Diff(cached, want, Exact(lanes)), "") << int(lanes);
  }
}

// Frame after frame the cache keeps its order and link lists and recomputes only
// what changed angles reach; every frame must still be the pose computed
// afresh (bits or tolerance as above), and a frame without changes changes nothing.
TEST(PoseBits, TheCacheFollowsTheAnglesFrameAfterFrame) {
  TLcg rng{99};
  for (const TPoseLanes lanes : kLanes)
    for (int model = 0; model < 6; ++model) {
      rigbuilder::TPosedRig m = model % 2 ? Chain(rng, 40, 700) : Tangle(rng);
      TPoseCache cache(lanes);
      for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE("model " + std::to_string(model) + " frame " + std::to_string(frame));
        const int changes = frame % 4 == 3 ? 0 : 1 + rng.Below(4);
        for (int k = 0; k < changes && !m.Pose.BoneAngles.empty(); ++k) {
          TBoneAngles& a = m.Pose.BoneAngles[size_t(rng.Below(int(m.Pose.BoneAngles.size())))];
          a = rng.Below(3) == 0 ? TBoneAngles{} : RandomAngles(rng);
        }
        const std::vector<TVec3> before = m.Pose.PosedVertices;
        const bool posed = cache.Pose(m.Rig, m.Pose);
        EXPECT_EQ(Diff(m, Posed(m), Exact(lanes)), "");
        if (frame > 0 && changes == 0) {
          EXPECT_FALSE(posed) << "nothing changed";
          EXPECT_EQ(std::memcmp(before.data(), m.Pose.PosedVertices.data(), before.size() * sizeof(TVec3)), 0);
        }
      }
    }
}

TEST(PoseBits, TheCacheStartsAfreshWhenToldOrWhenThePoseWasThrownAway) {
  TLcg rng{5};
  rigbuilder::TPosedRig m = Chain(rng, 10, 50);
  TPoseCache cache;
  cache.Pose(m.Rig, m.Pose);

  // the posed table emptied by someone else: posed again although no angle changed
  m.Pose.PosedVertices.clear();
  EXPECT_TRUE(cache.Pose(m.Rig, m.Pose));
  EXPECT_EQ(Diff(m, Posed(m), false), "");

  // another skeleton and rest mesh, announced
  m.Rig.Skeleton.SetLinks(3, std::vector<uint16_t>{0, 1, 2, 2});
  m.Rig.Skeleton.Bones[7].StartVertex = 2;
  m.Rig.Skeleton.SkelVertices[2] = {0.5f, -0.25f, 1};
  m.Rig.Mesh.Vertices[1] = {3, 3, 3};
  cache.SkeletonChanged();
  EXPECT_TRUE(cache.Pose(m.Rig, m.Pose));
  EXPECT_EQ(Diff(m, Posed(m), false), "");
  EXPECT_EQ(cache.Order(), PoseOrder(m.Rig));
}

// A model without bones (the window's first frame after opening one): every frame
// leaves the rest positions, with nothing to compare.
TEST(PoseBits, AModelWithoutBonesStaysAtRest) {
  rigbuilder::TPosedRig m;
  m.Rig.Mesh.VertexCount = 2;
  m.Rig.Mesh.Vertices = {{1, 2, 3}, {-1, 0, 0.5f}};
  m.Pose.PosedVertices = m.Rig.Mesh.Vertices;
  TPoseCache cache;
  cache.Pose(m.Rig, m.Pose);
  EXPECT_FALSE(cache.Pose(m.Rig, m.Pose));
  EXPECT_EQ(m.Pose.PosedVertices, m.Rig.Mesh.Vertices);
}

TEST(PoseOrder, ChildrenFirstOncePerParent) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<uint16_t, uint16_t>> Bones;  // start, end
    std::vector<uint16_t> Order;
  };
  const std::vector<TCase> cases = {
      {"a chain, from its leaf", {{0, 1}, {1, 2}, {2, 3}}, {2, 1, 0}},
      // roots 0 and 1; the children of bone 0 (bones 2 and 3) in ascending index
      {"two roots, children ascending", {{0, 1}, {2, 3}, {1, 4}, {1, 5}}, {2, 3, 0, 1}},
      {"a bone with two parents comes once for each", {{0, 2}, {1, 2}, {2, 3}}, {2, 0, 2, 1}},
      {"a ring reached from a root: each ring bone once", {{2, 0}, {0, 1}, {1, 0}}, {2, 1, 0}},
      {"a bone ending where it starts", {{0, 1}, {1, 1}}, {1, 0}},
      {"a ring no root reaches", {{0, 1}, {1, 0}}, {}},
      {"no bones", {}, {}},
  };
  for (const TCase& c : cases) {
    rigbuilder::TPosedRig m;
    m.Rig.Skeleton.SkelVertexCount = 6;
    m.Rig.Skeleton.SkelVertices.resize(6);
    for (const auto& [start, end] : c.Bones) m.Rig.Skeleton.Bones.push_back(TBone{start, end});
    m.Rig.Skeleton.BoneCount = uint16_t(m.Rig.Skeleton.Bones.size());
    EXPECT_EQ(PoseOrder(m.Rig), c.Order) << c.Name;
  }
}

// Bones with two parents level after level would be applied 2^30 times; the walk
// stops at the work bound, and the bones it did apply form the order.
TEST(PoseOrder, StopsAtTheWorkBound) {
  rigbuilder::TPosedRig m;
  const int levels = 30;
  m.Rig.Skeleton.SkelVertexCount = levels + 1;
  m.Rig.Skeleton.SkelVertices.resize(levels + 1);
  for (int i = 0; i < levels; ++i)
    for (int twin = 0; twin < 2; ++twin) {
      m.Rig.Skeleton.Bones.push_back(TBone{uint16_t(i), uint16_t(i + 1)});
      m.Rig.Skeleton.SetLinks(m.Rig.Skeleton.Bones.size() - 1, std::vector<uint16_t>{0});
    }
  m.Rig.Skeleton.BoneCount = uint16_t(m.Rig.Skeleton.Bones.size());
  m.Rig.Mesh.Vertices = {{1, 0, 0}};
  m.Rig.Mesh.VertexCount = 1;
  const std::vector<uint16_t> order = PoseOrder(m.Rig);
  EXPECT_GT(order.size(), size_t(1000));
  EXPECT_LE(order.size(), MaxPoseWork(m.Rig.Skeleton.BoneCount, m.Rig.Skeleton.BoneCount));
  EXPECT_EQ(order.front(), 2 * levels - 2) << "the deepest bone first";
}

// ---- the pose spread over a worker pool

// A tree of bones (bone i ends at skeleton vertex i + 1 and starts at the end of
// an earlier bone or at the root vertex 0) over many vertices, each linked to 0
// to 3 random bones: mostly groups of one vertex, each with its own bones. With
// `near`, the bones of a vertex are among the few whose index matches its own
// (as in a mesh whose vertices were made bone by bone), so that most bones turn
// only vertices of one stretch of the mesh.
rigbuilder::TPosedRig Tree(TLcg& rng, int bones, int vertices, bool near = false) {
  rigbuilder::TPosedRig m;
  auto coordinate = [&] { return rng.Below(3) == 0 ? rng.Pick({0, 1, -2}) : float(rng.Below(2001) - 1000) / 64; };
  for (int i = 0; i < vertices; ++i) m.Rig.Mesh.Vertices.push_back({coordinate(), coordinate(), coordinate()});
  m.Rig.Mesh.VertexCount = uint16_t(vertices);
  for (int i = 0; i <= bones; ++i) m.Rig.Skeleton.SkelVertices.push_back({coordinate(), coordinate(), coordinate()});
  m.Rig.Skeleton.SkelVertexCount = uint16_t(bones + 1);
  m.Rig.Skeleton.Bones.resize(size_t(bones));
  for (int b = 0; b < bones; ++b) m.Rig.Skeleton.Bones[b].StartVertex = uint16_t(rng.Below(b + 1)), m.Rig.Skeleton.Bones[b].EndVertex = uint16_t(b + 1);
  std::vector<std::vector<uint16_t>> links(static_cast<size_t>(bones));
  for (int v = 0; v < vertices; ++v)
    for (int k = rng.Below(4); k > 0; --k) {
      const int bone = near ? std::clamp(v * bones / vertices + rng.Below(5) - 2, 0, bones - 1) : rng.Below(bones);
      links[size_t(bone)].push_back(uint16_t(v));
    }
  for (int b = 0; b < bones; ++b) m.Rig.Skeleton.SetLinks(size_t(b), links[size_t(b)]);
  m.Rig.Skeleton.BoneCount = uint16_t(bones);
  for (int b = 0; b < bones; ++b) m.Pose.BoneAngles.push_back(RandomAngles(rng));
  return m;
}

// Bone b ends at skeleton vertex b + 1 and links vertex b alone, as in a model
// whose every vertex has a bone of its own; every fifth bone also links the next
// vertex, so that vertices of one bone and of two, and bones of one vertex and
// of two, lie side by side in each slice. The pose's table has no angles for
// the last bones (they turn by 0).
rigbuilder::TPosedRig OwnBones(TLcg& rng, int bones) {
  rigbuilder::TPosedRig m = Tree(rng, bones, bones);
  for (int b = 0; b < bones; ++b) {
    std::vector<uint16_t> links{uint16_t(b)};
    if (b % 5 == 0 && b + 1 < bones) links.push_back(uint16_t(b + 1));
    m.Rig.Skeleton.SetLinks(size_t(b), links);
  }
  m.Pose.BoneAngles.resize(size_t(bones - 3));
  return m;
}

// Large enough poses for the cache to split the bones into ranges and the
// vertices into slices (bones of many slices, bones of one slice that the
// slice updates itself, and bones of one vertex): with pools of every size
// (none, one, three workers) and both ways of turning, frame after frame, every
// frame is the first walk's pose (bits or tolerance as above; the last model
// has no group of four vertices or more, so every path keeps the bits). A frame changes one angle of many bones (to 0 and back, to a NaN), whole
// triples, or nothing.
TEST(PoseBits, EveryPoolGivesTheBitsOfTheFirstWalk) {
  TLcg rng{4711};
  const std::vector<rigbuilder::TPosedRig> models = {Chain(rng, 40, 16000), Tree(rng, 3000, 20000),
                                          Tree(rng, 4000, 16000, true), OwnBones(rng, 20000)};
  TWorkerPool none(0), one(1), three(3);
  for (size_t model = 0; model < models.size(); ++model) {
    // the frames' angles and the first walk's pose of each
    std::vector<std::vector<TBoneAngles>> angles;
    std::vector<TWant> want;
    rigbuilder::TPosedRig m = models[model];
    TLcg frames{uint32_t(17 + model)};
    for (int frame = 0; frame < 5; ++frame) {
      for (size_t b = 0; b < m.Pose.BoneAngles.size(); ++b) {
        TBoneAngles& a = m.Pose.BoneAngles[b];
        switch (frame) {
          case 1: a.Angle2 = frames.Below(3) == 0 ? 0.0f : a.Angle2 + 0.125f; break;
          case 2: a.Angle2 = frames.Below(2) ? float(frames.Below(100)) / 50 : kNaN; break;
          case 3:
            if (b % 10 == 0) a = RandomAngles(frames);
            break;
        }
      }
      angles.push_back(m.Pose.BoneAngles);
      want.push_back(Posed(m));
    }
    for (TWorkerPool* pool : {&none, &one, &three})
      for (const TPoseLanes lanes : kLanes) {
        rigbuilder::TPosedRig posed = models[model];
        TPoseCache cache(lanes, *pool);
        for (int frame = 0; frame < 5; ++frame) {
          SCOPED_TRACE("model " + std::to_string(model) + ", " + std::to_string(pool->Lanes()) + " lanes, " +
                       (lanes == TPoseLanes::kBest ? "best" : "one by one") + ", frame " + std::to_string(frame));
          posed.Pose.BoneAngles = angles[size_t(frame)];
          const bool changed = cache.Pose(posed.Rig, posed.Pose);
          if (frame == 0 || frame == 4) {
            EXPECT_EQ(changed, frame == 0);
          }
          EXPECT_EQ(Diff(posed, want[size_t(frame)], Exact(lanes) || model + 1 == models.size()), "");
        }
      }
  }
}

}  // namespace

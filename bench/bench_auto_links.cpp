// "Link to nearest bones" and "Mirror skeleton" at the tables' limits: 65535
// mesh vertices and 65535 bones. The baseline is the one thing a search without
// the tree does for every vertex: one point measured against every bone,
// measured in the same run; the tree's search of all the vertices should cost
// a few of those, not 65535.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/Rig.h"
#include "modeller/AutoLinks.h"
#include "modeller/MirrorSkeleton.h"

namespace {

constexpr int kCount = 65535;

// A forest of short limbs over a 2 x 2 x 2 box: chains of seven bones winding
// upwards from the ground, the top bone of each doubled by a twin (the tables
// hold as many bones as vertices), and twins of the first bones up to 65535
// bones in all; the mesh is a grid of points through the same box. Only the
// left half (x < 0), with half the bones, when `half`.
TRig MakeRig(bool half) {
  TRig rig;
  TMesh& mesh = rig.Mesh;
  mesh.VertexCount = kCount;
  mesh.Vertices.resize(kCount);
  for (int i = 0; i < kCount; ++i)
    mesh.Vertices[i] = {(i % 41) / 20.0f - 1, (i / 41 % 40) / 20.0f - 1, (i / 1640) / 20.0f};
  TSkeleton& s = rig.Skeleton;
  int vertices = 0, bones = 0;
  const int limit = half ? kCount / 2 : kCount;
  for (int c = 0; bones + 8 <= limit; ++c) {
    const float x = half ? -0.05f - (c % 64) / 64.0f * 0.95f : (c % 128) / 64.0f - 1;
    const float y = (c / 128 % 64) / 32.0f - 1;
    int previous = vertices;
    s.SkelVertices[vertices++] = {x, y, 0};
    for (int k = 1; k <= 7; ++k) {
      s.SkelVertices[vertices] = {x + 0.01f * std::sin(float(k)), y, k * 0.28f};
      s.Bones[bones++] = TBone(uint16_t(previous), uint16_t(vertices));
      previous = vertices++;
    }
    s.Bones[bones] = s.Bones[bones - 1];
    ++bones;
  }
  for (int b = 0; bones < limit; ++b) s.Bones[bones++] = s.Bones[b];
  s.SkelVertexCount = uint16_t(vertices);
  s.BoneCount = uint16_t(bones);
  return rig;
}

void BM_BaselineOnePointEveryBone(benchmark::State& state) {
  const TRig rig = MakeRig(false);
  const TSkeleton& s = rig.Skeleton;
  const TVec3 p = rig.Mesh.Vertices[kCount / 2];
  for (auto _ : state) {
    double best = INFINITY;
    for (int b = 0; b < s.BoneCount; ++b) {
      const TVec3 a = s.SkelVertices[s.Bones[b].StartVertex], e = s.SkelVertices[s.Bones[b].EndVertex];
      const double d[3] = {double(e.x) - a.x, double(e.y) - a.y, double(e.z) - a.z};
      const double w[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
      const double len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      double t = len > 0 ? (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / len : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      double dist = 0;
      for (int i = 0; i < 3; ++i) dist += (w[i] - t * d[i]) * (w[i] - t * d[i]);
      if (dist < best) best = dist;
    }
    benchmark::DoNotOptimize(best);
  }
  state.counters["bones"] = s.BoneCount;
}
BENCHMARK(BM_BaselineOnePointEveryBone)->Unit(benchmark::kMicrosecond);

// The tree built and every mesh vertex's nearest bone found, on one thread.
void BM_NearestBoneOfEveryVertex(benchmark::State& state) {
  const TRig rig = MakeRig(false);
  const TSkeleton& s = rig.Skeleton;
  for (auto _ : state) {
    const TNearestBone tree(std::span(s.SkelVertices).first(s.SkelVertexCount), std::span(s.Bones).first(s.BoneCount));
    int sum = 0;
    for (const TVec3& p : rig.Mesh.Vertices) sum += tree.Nearest(p);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bones"] = s.BoneCount;
}
BENCHMARK(BM_NearestBoneOfEveryVertex)->Unit(benchmark::kMillisecond);

// The whole command on every vertex: the search on the worker pool, the
// chains, the new link lists of every bone.
void BM_LinkToNearestBones(benchmark::State& state) {
  const TRig rig = MakeRig(false);
  std::vector<uint16_t> vertices(kCount);
  for (int i = 0; i < kCount; ++i) vertices[i] = uint16_t(i);
  for (auto _ : state) benchmark::DoNotOptimize(LinkToNearestBones(rig, vertices));
}
BENCHMARK(BM_LinkToNearestBones)->Unit(benchmark::kMillisecond);

// The mirror of a left half of 32767 linked bones onto the right.
void BM_MirrorPlan(benchmark::State& state) {
  TRig rig = MakeRig(true);
  std::vector<uint16_t> vertices;
  for (int i = 0; i < kCount; ++i)
    if (rig.Mesh.Vertices[i].x < 0) vertices.push_back(uint16_t(i));
  TBoneLinks links = LinkToNearestBones(rig, vertices);
  TradeLinks(rig.Skeleton, links);
  for (auto _ : state) benchmark::DoNotOptimize(PlanMirror(rig, TMirrorDirection::kLeftToRight));
  state.counters["bones"] = rig.Skeleton.BoneCount;
}
BENCHMARK(BM_MirrorPlan)->Unit(benchmark::kMillisecond);

}  // namespace

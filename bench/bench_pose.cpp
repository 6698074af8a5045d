// ComputePose on the largest models the files can hold, beside a baseline that only
// copies the rest vertices (the first step of every pose). The pose runs before
// every perspective frame of the 100 ms tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "support/RigBuilder.h"
#include "platform/WorkerPool.h"
#include "rig/Pose.h"
#include "rig/PoseCache.h"

namespace {

constexpr int kVertices = 65535;

// A small deterministic generator, so every run poses the same model.
struct TLcg {
  uint32_t State = 12345;
  uint32_t Next() { return State = State * 1664525u + 1013904223u; }
  float Unit() { return float(Next() >> 8) / float(1 << 24); }  // [0, 1)
  // 0 .. n-1 from the high bits: the low bits of an LCG repeat with a short period
  int Below(int n) { return int((uint64_t(Next()) * uint64_t(n)) >> 32); }
};

void FillMesh(rigbuilder::TPosedRig& m, TLcg& rng) {
  m.Rig.Mesh.VertexCount = kVertices;
  m.Rig.Mesh.Vertices.resize(kVertices);
  for (TVec3& v : m.Rig.Mesh.Vertices) v = {rng.Unit() * 2 - 1, rng.Unit() * 2 - 1, rng.Unit() * 18};
  m.Pose.PosedVertices = m.Rig.Mesh.Vertices;
}

// Angles within spread / 2 either way.
void FillAngles(rigbuilder::TPosedRig& m, TLcg& rng, float spread = 1) {
  m.Pose.BoneAngles.resize(m.Rig.Skeleton.BoneCount);
  for (TBoneAngles& a : m.Pose.BoneAngles)
    a = {(rng.Unit() - 0.5f) * spread, (rng.Unit() - 0.5f) * spread, (rng.Unit() - 0.5f) * spread};
}

// 65535 vertices, a chain of 64 bones standing up the z axis; vertex v is linked to
// 1 to 4 consecutive bones of the chain starting at a random bone (about 2.5 links a
// vertex; a run stops at the chain's end). With `threeEach` every vertex is linked
// to exactly 3 consecutive bones (196605 links).
rigbuilder::TPosedRig ChainOf64(bool threeEach = false) {
  TLcg rng;
  rigbuilder::TPosedRig m;
  FillMesh(m, rng);
  const int bones = 64;
  m.Rig.Skeleton.SkelVertexCount = bones + 1;
  for (int i = 0; i <= bones; ++i) m.Rig.Skeleton.SkelVertices.push_back({0, 0, float(i) * 18 / bones});
  m.Rig.Skeleton.BoneCount = bones;
  m.Rig.Skeleton.Bones.resize(bones);
  for (int b = 0; b < bones; ++b) {
    m.Rig.Skeleton.Bones[b].StartVertex = uint16_t(b);
    m.Rig.Skeleton.Bones[b].EndVertex = uint16_t(b + 1);
  }
  std::vector<std::vector<uint16_t>> links(bones);
  for (int v = 0; v < kVertices; ++v) {
    const int first = threeEach ? rng.Below(bones - 2) : rng.Below(bones);
    const int count = threeEach ? 3 : 1 + rng.Below(4);
    for (int k = 0; k < count && first + k < bones; ++k) links[first + k].push_back(uint16_t(v));
  }
  for (int b = 0; b < bones; ++b) m.Rig.Skeleton.SetLinks(b, links[b]);
  FillAngles(m, rng);
  return m;
}

// 65535 bones, each linked to one vertex. deep: one chain of 65534 bones and a last
// bone that ends where it starts (the walk is 65535 bones deep); otherwise a binary
// tree (bone i ends at skeleton vertex i + 1 and starts at vertex (i + 1) / 2).
rigbuilder::TPosedRig ManyBones(bool deep) {
  TLcg rng;
  rigbuilder::TPosedRig m;
  FillMesh(m, rng);
  const int bones = 65535;
  m.Rig.Skeleton.SkelVertexCount = uint16_t(bones);
  for (int i = 0; i < bones; ++i) m.Rig.Skeleton.SkelVertices.push_back({rng.Unit(), rng.Unit(), rng.Unit() * 18});
  m.Rig.Skeleton.BoneCount = uint16_t(bones);
  m.Rig.Skeleton.Bones.resize(bones);
  for (int i = 0; i < bones - 1; ++i) {
    m.Rig.Skeleton.Bones[i].StartVertex = uint16_t(deep ? i : (i + 1) / 2);
    m.Rig.Skeleton.Bones[i].EndVertex = uint16_t(i + 1);
  }
  m.Rig.Skeleton.Bones[bones - 1].StartVertex = m.Rig.Skeleton.Bones[bones - 1].EndVertex = uint16_t(bones - 1);
  for (int i = 0; i < bones; ++i) {
    const uint16_t link = uint16_t(i);
    m.Rig.Skeleton.SetLinks(i, std::span(&link, 1));
  }
  FillAngles(m, rng);
  return m;
}

void BM_CopyVerticesBaseline(benchmark::State& state) {
  rigbuilder::TPosedRig m = ChainOf64();
  for (auto _ : state) {
    m.Pose.PosedVertices.assign(m.Rig.Mesh.Vertices.begin(), m.Rig.Mesh.Vertices.end());
    benchmark::DoNotOptimize(m.Pose.PosedVertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyVerticesBaseline)->Unit(benchmark::kMicrosecond);

void BM_ComputePoseChainOf64Bones(benchmark::State& state) {
  rigbuilder::TPosedRig m = ChainOf64();
  size_t links = 0;
  for (const TBone& b : m.Rig.Skeleton.Bones) links += b.LinkCount;
  for (auto _ : state) {
    ComputePose(m.Rig, m.Pose);
    benchmark::DoNotOptimize(m.Pose.PosedVertices.data());
    benchmark::ClobberMemory();
  }
  state.counters["links"] = double(links);
}
BENCHMARK(BM_ComputePoseChainOf64Bones)->Unit(benchmark::kMicrosecond);

void BM_ComputePoseThreeLinksEach(benchmark::State& state) {
  rigbuilder::TPosedRig m = ChainOf64(true);
  size_t links = 0;
  for (const TBone& b : m.Rig.Skeleton.Bones) links += b.LinkCount;
  for (auto _ : state) {
    ComputePose(m.Rig, m.Pose);
    benchmark::DoNotOptimize(m.Pose.PosedVertices.data());
    benchmark::ClobberMemory();
  }
  state.counters["links"] = double(links);
}
BENCHMARK(BM_ComputePoseThreeLinksEach)->Unit(benchmark::kMicrosecond);

void BM_ComputePose65535BonesChain(benchmark::State& state) {
  rigbuilder::TPosedRig m = ManyBones(true);
  for (auto _ : state) {
    ComputePose(m.Rig, m.Pose);
    benchmark::DoNotOptimize(m.Pose.PosedVertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputePose65535BonesChain)->Unit(benchmark::kMicrosecond);

void BM_ComputePose65535BonesTree(benchmark::State& state) {
  rigbuilder::TPosedRig m = ManyBones(false);
  for (auto _ : state) {
    ComputePose(m.Rig, m.Pose);
    benchmark::DoNotOptimize(m.Pose.PosedVertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputePose65535BonesTree)->Unit(benchmark::kMicrosecond);

// The pose as the perspective frame takes it from a TPoseCache kept across frames,
// with every bone's angles changed before every pose (two sets of angles in turn),
// so that nothing but the walk order and the link lists carries over. The cache
// spreads the pose over the process's worker pool unless given another.
void CachedPose(benchmark::State& state, rigbuilder::TPosedRig m, TWorkerPool& pool = TWorkerPool::Shared(),
                float spread = 1) {
  const std::vector<TBoneAngles> first = m.Pose.BoneAngles;
  TLcg rng{777};
  FillAngles(m, rng, spread);
  const std::vector<TBoneAngles> second = m.Pose.BoneAngles;
  TPoseCache cache(TPoseLanes::kBest, pool);
  bool odd = false;
  for (auto _ : state) {
    m.Pose.BoneAngles = odd ? second : first;
    odd = !odd;
    benchmark::DoNotOptimize(cache.Pose(m.Rig, m.Pose));
    benchmark::ClobberMemory();
  }
  state.counters["lanes"] = pool.Lanes();
  state.counters["woken"] = pool.WakeLimit();  // the workers the last job might wake
}

void BM_PoseCacheChainOf64Bones(benchmark::State& state) { CachedPose(state, ChainOf64()); }
BENCHMARK(BM_PoseCacheChainOf64Bones)->Unit(benchmark::kMicrosecond);
void BM_PoseCacheThreeLinksEach(benchmark::State& state) { CachedPose(state, ChainOf64(true)); }
BENCHMARK(BM_PoseCacheThreeLinksEach)->Unit(benchmark::kMicrosecond);
void BM_PoseCache65535BonesChain(benchmark::State& state) { CachedPose(state, ManyBones(true)); }
BENCHMARK(BM_PoseCache65535BonesChain)->Unit(benchmark::kMicrosecond);
void BM_PoseCache65535BonesTree(benchmark::State& state) { CachedPose(state, ManyBones(false)); }
BENCHMARK(BM_PoseCache65535BonesTree)->Unit(benchmark::kMicrosecond);

// The tree with angles within two turns either way, as an animation's may be:
// few blocks of four angles are all below an eighth of a turn, and most take
// the reduction to a quarter turn.
void BM_PoseCache65535BonesTreeWideAngles(benchmark::State& state) {
  rigbuilder::TPosedRig m = ManyBones(false);
  TLcg rng{4242};
  const float spread = float(4 * M_PI);
  FillAngles(m, rng, spread);
  CachedPose(state, std::move(m), TWorkerPool::Shared(), spread);
}
BENCHMARK(BM_PoseCache65535BonesTreeWideAngles)->Unit(benchmark::kMicrosecond);

// The same on the calling thread alone, for what the pool adds.
void BM_PoseCacheOneLaneChainOf64Bones(benchmark::State& state) {
  TWorkerPool alone(0);
  CachedPose(state, ChainOf64(), alone);
}
BENCHMARK(BM_PoseCacheOneLaneChainOf64Bones)->Unit(benchmark::kMicrosecond);
void BM_PoseCacheOneLane65535BonesTree(benchmark::State& state) {
  TWorkerPool alone(0);
  CachedPose(state, ManyBones(false), alone);
}
BENCHMARK(BM_PoseCacheOneLane65535BonesTree)->Unit(benchmark::kMicrosecond);

// A frame of playback at 65535 bones: the open tag turns one body part's bones (one
// bone in 40, new angles every frame); the other bones keep their angles.
void BM_PoseCache65535BonesOneBodyPart(benchmark::State& state) {
  rigbuilder::TPosedRig m = ManyBones(false);
  TPoseCache cache;
  cache.Pose(m.Rig, m.Pose);
  TLcg rng{99};
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t b = 0; b < m.Pose.BoneAngles.size(); b += 40)
      m.Pose.BoneAngles[b] = {rng.Unit() - 0.5f, rng.Unit() - 0.5f, rng.Unit() - 0.5f};
    state.ResumeTiming();
    benchmark::DoNotOptimize(cache.Pose(m.Rig, m.Pose));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PoseCache65535BonesOneBodyPart)->Unit(benchmark::kMicrosecond);

// A frame whose pose has not changed: the cache only compares the angles.
void BM_PoseCacheUnchanged65535Bones(benchmark::State& state) {
  rigbuilder::TPosedRig m = ManyBones(false);
  TPoseCache cache;
  cache.Pose(m.Rig, m.Pose);
  for (auto _ : state) benchmark::DoNotOptimize(cache.Pose(m.Rig, m.Pose));
}
BENCHMARK(BM_PoseCacheUnchanged65535Bones)->Unit(benchmark::kMicrosecond);

}  // namespace

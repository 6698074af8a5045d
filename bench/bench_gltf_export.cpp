// The glTF export of the largest models the files can hold, beside one
// ComputePose of the same model measured in the same run (the export's work is
// of the order of posing every key frame). The counter "bytes" is the size of the
// .glb; the texture is left out (the caller adds its PNG bytes as they are).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "files/GltfExport.h"
#include "rig/Pose.h"

namespace {

constexpr int kCount = 65535;

struct TLcg {
  uint32_t State = 4711;
  uint32_t Next() { return State = State * 1664525u + 1013904223u; }
  float Unit() { return float(Next() >> 8) / float(1 << 24); }
  int Below(int n) { return int((uint64_t(Next()) * uint64_t(n)) >> 32); }
};

// 65535 vertices, texture vertices and triangles, each triangle with its own
// texture triangle (so about 3 glTF vertices a mesh vertex), and the bones given.
std::unique_ptr<TAnimData> MakeModel(TLcg& rng, int bones, bool tree) {
  auto rig = std::make_unique<TRig>(TSkeleton::kByCount);
  TMesh& m = rig->Mesh;
  TSkeleton& s = rig->Skeleton;
  m.VertexCount = m.TexVertexCount = m.FaceCount = kCount;
  for (int i = 0; i < kCount; ++i) {
    m.Vertices.push_back({rng.Unit() * 2 - 1, rng.Unit() * 2 - 1, rng.Unit() * 18});
    m.TexVertices.push_back({rng.Unit(), rng.Unit(), 0});
    m.Faces.push_back({uint16_t(rng.Below(kCount)), uint16_t(rng.Below(kCount)), uint16_t(rng.Below(kCount))});
    m.TexFaces.push_back({uint16_t(rng.Below(kCount)), uint16_t(rng.Below(kCount)), uint16_t(rng.Below(kCount))});
  }
  s.SkelVertexCount = uint16_t(bones + 1);
  for (int i = 0; i <= bones; ++i) s.SkelVertices.push_back({rng.Unit(), rng.Unit(), rng.Unit() * 18});
  s.BoneCount = uint16_t(bones);
  s.Bones.resize(bones);
  s.BoneBodyPart.assign(bones, 1);
  for (int b = 0; b < bones; ++b) {
    s.Bones[b].StartVertex = uint16_t(tree ? (b + 1) / 2 : b);
    s.Bones[b].EndVertex = uint16_t(b + 1);
  }
  std::vector<std::vector<uint16_t>> links(bones);
  if (tree) {
    // each bone links one vertex
    for (int v = 0; v < kCount; ++v) links[v % bones].push_back(uint16_t(v));
  } else {
    // 1 to 4 consecutive bones of the chain a vertex
    for (int v = 0; v < kCount; ++v) {
      const int first = rng.Below(bones), count = 1 + rng.Below(4);
      for (int k = 0; k < count && first + k < bones; ++k) links[first + k].push_back(uint16_t(v));
    }
  }
  for (int b = 0; b < bones; ++b) s.SetLinks(b, links[b]);
  s.BodyPartCount = 1;
  s.BodyPartNames[1] = "All";
  auto anim = std::make_unique<TAnimData>();
  anim->TakeRig(std::move(rig), {}, 0);
  return anim;
}

// `tags` tags of `keys` key frames 20 ms apart, every bone turned by up to 60 degrees
void AddTags(TAnimData& anim, TLcg& rng, int tags, int keys) {
  const int bones = anim.SkinnedModel->Skeleton.BoneCount;
  for (int t = 0; t < tags; ++t) {
    TTag& tag = anim.Tag(0, t).emplace();
    tag.Duration = 20 * (keys - 1);
    tag.KeyFrameCount = uint16_t(keys);
    for (int k = 0; k < keys; ++k) {
      std::vector<uint16_t> turned;
      std::vector<TBoneAngles> angles;
      for (int b = 0; b < bones; ++b) {
        turned.push_back(uint16_t(b));
        angles.push_back({rng.Unit() - 0.5f, rng.Unit() - 0.5f, rng.Unit() - 0.5f});
      }
      tag.KeyFrames[k] = TKeyFrame(20 * k, turned, angles);
    }
  }
  anim.TagCounts[0] = uint8_t(tags);
}

// the chain of 64 bones, 255 tags of 256 key frames; the binary tree of 65535
// bones (65536 joints), one tag of 2 key frames
std::unique_ptr<TAnimData> Model(int which) {
  TLcg rng;
  auto anim = MakeModel(rng, which == 0 ? 64 : 65535, which == 1);
  AddTags(*anim, rng, which == 0 ? 255 : 1, which == 0 ? 256 : 2);
  return anim;
}

void BM_ExportGltf(benchmark::State& state) {
  const auto anim = Model(int(state.range(0)));
  const std::vector<uint16_t> order = PoseOrder(*anim->SkinnedModel);
  TGltfExportInput input;
  input.Anim = anim.get();
  input.Order = order;
  // the chain's tags in pieces of 2 degrees would be more than a GLB holds
  input.PieceDegrees = 120;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> glb = ExportGltf(input);
    bytes = glb.size();
    benchmark::DoNotOptimize(glb.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportGltf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ComputePoseBaseline(benchmark::State& state) {
  const auto anim = Model(int(state.range(0)));
  const TRig& m = *anim->SkinnedModel;
  TRigPose& pose = anim->Pose;
  for (TBoneAngles& a : pose.BoneAngles) a = {0.1f, 0.2f, 0.3f};
  for (auto _ : state) {
    ComputePose(m, pose);
    benchmark::DoNotOptimize(pose.PosedVertices.data());
  }
}
BENCHMARK(BM_ComputePoseBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

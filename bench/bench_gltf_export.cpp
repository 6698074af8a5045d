// The glTF export of the largest models the files can hold, beside one
// ComputePose of the same model measured in the same run (the export's work is
// of the order of posing every key frame). The counter "bytes" is the size of the
// .glb; the texture is left out (the caller adds its PNG bytes as they are).
//
// The largest RIG's export to a file, beside writing a copy of its bytes the same
// safe way (BM_CopyGltfFile): the ratio of the two times is what the export costs
// over the write it cannot avoid. "peak_per_byte" is the highest growth of the
// heap from operator new during the export (support/CountingHeap.h) over the
// file's size, "json_share" the JSON's part of the file. Run in Release without
// sanitizers; the files go to the system's temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "files/GltfExport.h"
#include "platform/SafeWrite.h"
#include "rig/Pose.h"
#include "support/CountingHeap.h"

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
  // at most 65535 skeleton vertices: the last bone of 65535 ends where the one before does
  const int skel = std::min(bones + 1, 65535);
  s.SkelVertexCount = uint16_t(skel);
  for (int i = 0; i < skel; ++i) s.SkelVertices.push_back({rng.Unit(), rng.Unit(), rng.Unit() * 18});
  s.BoneCount = uint16_t(bones);
  s.Bones.resize(bones);
  s.BoneBodyPart.assign(bones, 1);
  for (int b = 0; b < bones; ++b) {
    s.Bones[b].StartVertex = uint16_t(tree ? (b + 1) / 2 : b);
    s.Bones[b].EndVertex = uint16_t(std::min(b + 1, skel - 1));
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

// The largest RIG: the binary tree of 65535 bones in 4 body parts (bone b in part
// b % 4), each with a tag of 3 key frames 20 ms apart that turns every bone of its
// part about every axis: 196605 turning nodes, each moving in one animation.
std::unique_ptr<TAnimData> LargestModel() {
  TLcg rng;
  auto anim = MakeModel(rng, 65535, true);
  const int parts = 4, keys = 3;
  TSkeleton& s = anim->SkinnedModel->Skeleton;
  s.BodyPartCount = parts;
  for (int b = 0; b < 65535; ++b) s.BoneBodyPart[b] = uint8_t(b % parts + 1);
  for (int p = 0; p < parts; ++p) {
    s.BodyPartNames[p + 1] = "Part " + std::to_string(p);
    TTag& tag = anim->Tag(p, 0).emplace();
    tag.Duration = 20 * (keys - 1);
    tag.KeyFrameCount = uint16_t(keys);
    for (int k = 0; k < keys; ++k) {
      std::vector<uint16_t> turned;
      std::vector<TBoneAngles> angles;
      for (int b = p; b < 65535; b += parts) {
        turned.push_back(uint16_t(b));
        angles.push_back({rng.Unit() - 0.5f, rng.Unit() - 0.5f, rng.Unit() - 0.5f});
      }
      tag.KeyFrames[k] = TKeyFrame(20 * k, turned, angles);
    }
    anim->TagCounts[p] = 1;
  }
  return anim;
}

std::string TempGlb(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".glb"))
      .string();
}

struct TLargest {
  std::unique_ptr<TAnimData> Anim = LargestModel();
  std::vector<uint16_t> Order = PoseOrder(*Anim->SkinnedModel);
  TGltfExportInput Input() const {
    TGltfExportInput input;
    input.Anim = Anim.get();
    input.Order = Order;
    input.PieceDegrees = 120;
    return input;
  }
};

void BM_ExportGltfFile(benchmark::State& state) {
  const TLargest largest;
  const TGltfExportInput input = largest.Input();
  const std::string path = TempGlb("bench-gltf-export");
  double peak = 0;
  for (auto _ : state) {
    const size_t before = countingheap::InUse();
    countingheap::ResetPeak();
    ExportGltfFile(input, path);
    peak = std::max(peak, double(countingheap::Peak() - before));
  }
  const std::vector<uint8_t> glb = ExportGltf(input);
  uint32_t json = 0;
  std::memcpy(&json, glb.data() + 12, 4);
  state.counters["bytes"] = double(glb.size());
  state.counters["json_share"] = double(json) / double(glb.size());
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_per_byte"] = peak / double(glb.size());
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportGltfFile)->Unit(benchmark::kMillisecond);

// The same file's bytes written by the same safe save: the floor of the export.
void BM_CopyGltfFile(benchmark::State& state) {
  const TLargest largest;
  const std::vector<uint8_t> glb = ExportGltf(largest.Input());
  const std::string path = TempGlb("bench-gltf-copy");
  for (auto _ : state) WriteFileSafely(path, glb);
  state.counters["bytes"] = double(glb.size());
  std::filesystem::remove(path);
}
BENCHMARK(BM_CopyGltfFile)->Unit(benchmark::kMillisecond);

// The largest RIG's export in memory, with the peak of its heap.
void BM_ExportGltfLargest(benchmark::State& state) {
  const TLargest largest;
  const TGltfExportInput input = largest.Input();
  double peak = 0, bytes = 0;
  for (auto _ : state) {
    const size_t before = countingheap::InUse();
    countingheap::ResetPeak();
    const std::vector<uint8_t> glb = ExportGltf(input);
    peak = std::max(peak, double(countingheap::Peak() - before));
    bytes = double(glb.size());
    benchmark::DoNotOptimize(glb.data());
  }
  state.counters["bytes"] = bytes;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_per_byte"] = peak / bytes;
}
BENCHMARK(BM_ExportGltfLargest)->Unit(benchmark::kMillisecond);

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

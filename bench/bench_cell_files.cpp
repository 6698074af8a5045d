// Loading and saving SKS and RIG files at the format's limits, each beside the time
// to read the same file into memory with one read call (ReadWholeFile), measured
// in the same run: a load should cost a small multiple of reading its bytes.
//
// The model: 65535 vertices, texture vertices and triangles; 400 bones in 40 body
// parts, every vertex linked to one bone; 5 tags a body part, each with 20 key frames
// turning the body part's 10 bones.
#include <benchmark/benchmark.h>

#include <memory>

#include "files/CellFile.h"
#include "app/FileFlows.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

constexpr int kCount = 65535, kBones = 400, kParts = 40, kTags = 5, kKeyFrames = 20;

struct TBenchFiles {
  TTempDir Dir;
  TMesh Mesh;
  TSkeleton Skel;
  TAnimData Anim;
  std::string SksPath = Dir.Path("limits.sks");
  std::string RigPath = Dir.Path("limits.RIG");

  TBenchFiles() {
    Mesh.Scale = 3.5f;
    Mesh.VertexCount = Mesh.TexVertexCount = Mesh.FaceCount = kCount;
    Mesh.Vertices.resize(kCount);
    Mesh.TexVertices.resize(kCount);
    Mesh.Faces.resize(kCount);
    Mesh.TexFaces.resize(kCount);
    for (int i = 0; i < kCount; ++i) {
      Mesh.Vertices[i] = {i * 0.001f, -i * 0.002f, i * 0.003f};
      Mesh.TexVertices[i] = {(i % 256) / 255.0f, (i / 256) / 255.0f, 0};
      const auto a = static_cast<uint16_t>(i), b = static_cast<uint16_t>((i + 1) % kCount),
                 c = static_cast<uint16_t>((i + 2) % kCount);
      Mesh.Faces[i] = {a, b, c};
      Mesh.TexFaces[i] = {c, b, a};
    }
    Skel.SkelVertexCount = kBones + 1;
    for (int v = 0; v <= kBones; ++v) Skel.SkelVertices[v] = {0, 0, v * 0.5f};
    Skel.BoneCount = kBones;
    for (int b = 0; b < kBones; ++b) {
      TBone& bone = Skel.Bones[b];
      bone.StartVertex = static_cast<uint16_t>(b);
      bone.EndVertex = static_cast<uint16_t>(b + 1);
      for (int v = b; v < kCount; v += kBones) bone.Links.push_back(static_cast<uint16_t>(v));
      bone.LinkCount = static_cast<uint16_t>(bone.Links.size());
      Skel.BoneBodyPart[b] = static_cast<uint8_t>(b % kParts + 1);
    }
    Skel.BodyPartCount = kParts;
    for (int p = 1; p <= kParts; ++p) Skel.BodyPartNames[p] = "Body part number " + std::to_string(p);
    const std::vector<uint8_t> sks = EncodeSks(Mesh, Skel);
    WriteFileSafely(SksPath, sks);

    ParseSkinnedSkeleton(sks, Anim);
    Anim.ScriptIdentifier = "Bench.Character";
    for (int p = 0; p < kParts; ++p) {
      Anim.TagCounts[p] = kTags;
      std::vector<uint16_t> bones;
      for (int b = 0; b < kBones; ++b)
        if (Anim.AnimBoneBodyPart[b] == p + 1) bones.push_back(static_cast<uint16_t>(b));
      for (int t = 0; t < kTags; ++t) {
        auto tag = std::make_unique<TTag>();
        tag->Duration = 60000;
        tag->KeyFrameCount = kKeyFrames;
        for (int k = 0; k < kKeyFrames; ++k) {
          TKeyFrame& frame = tag->KeyFrames[k];
          frame.Time = k * 3000;
          frame.RotationCount = static_cast<uint16_t>(bones.size());
          frame.RotationBones = bones;
          frame.RotationAngles.assign(bones.size(), TBoneAngles{0.1f * k, -0.2f * t, 0.3f});
        }
        Anim.Tag(p, t) = std::move(tag);
      }
    }
    WriteFileSafely(RigPath, EncodeRig(Anim));
  }
};

TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

void SetBytes(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(ProbeFile(path).Cells) * 4);
}

void BM_Sks_ReadWholeFile(benchmark::State& state) {
  const std::string& path = Files().SksPath;
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(path));
  SetBytes(state, path);
}

// Loads run at start-up into empty tables; making and freeing the tables is not
// timed.
void BM_Sks_LoadSkeletonFile(benchmark::State& state) {
  const std::string& path = Files().SksPath;
  ScriptedDialogs dialogs;
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = std::make_unique<TMesh>();
    auto skel = std::make_unique<TSkeleton>();
    state.ResumeTiming();
    float maxHeight = 0;
    std::string name;
    benchmark::DoNotOptimize(LoadSkeletonFile(path, *mesh, *skel, maxHeight, name, dialogs));
    state.PauseTiming();
    mesh.reset();
    skel.reset();
    state.ResumeTiming();
  }
  SetBytes(state, path);
}

void BM_Sks_LoadSkinnedSkeleton(benchmark::State& state) {
  const std::string& path = Files().SksPath;
  ScriptedDialogs dialogs;
  for (auto _ : state) {
    state.PauseTiming();
    auto anim = std::make_unique<TAnimData>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(LoadSkinnedSkeleton(path, *anim, dialogs));
    state.PauseTiming();
    anim.reset();
    state.ResumeTiming();
  }
  SetBytes(state, path);
}

void BM_Sks_Encode(benchmark::State& state) {
  TBenchFiles& f = Files();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeSks(f.Mesh, f.Skel));
  SetBytes(state, f.SksPath);
}

// the whole "Save mesh and skeleton" to a bound name: encode, temporary file,
// fsync, rename, fsync of the folder
void BM_Sks_Save(benchmark::State& state) {
  TBenchFiles& f = Files();
  ScriptedDialogs dialogs;
  std::string name = f.Dir.Path("saved.sks");
  for (auto _ : state) SaveMeshAndSkeleton(dialogs, f.Mesh, f.Skel, name);
  SetBytes(state, f.SksPath);
}

void BM_Rig_ReadWholeFile(benchmark::State& state) {
  const std::string& path = Files().RigPath;
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(path));
  SetBytes(state, path);
}

void BM_Rig_LoadModelFile(benchmark::State& state) {
  const std::string& path = Files().RigPath;
  ScriptedDialogs dialogs;
  for (auto _ : state) {
    state.PauseTiming();
    auto anim = std::make_unique<TAnimData>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(LoadModelFile(path, *anim, dialogs));
    state.PauseTiming();
    anim.reset();
    state.ResumeTiming();
  }
  SetBytes(state, path);
}

// the same load into tables that hold the model already: freeing the old tags and
// key frames is timed too
void BM_Rig_LoadModelFile_Replacing(benchmark::State& state) {
  const std::string& path = Files().RigPath;
  TAnimData anim;
  ScriptedDialogs dialogs;
  for (auto _ : state) benchmark::DoNotOptimize(LoadModelFile(path, anim, dialogs));
  SetBytes(state, path);
}

void BM_Rig_Encode(benchmark::State& state) {
  TBenchFiles& f = Files();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeRig(f.Anim));
  SetBytes(state, f.RigPath);
}

void BM_Rig_Save(benchmark::State& state) {
  TBenchFiles& f = Files();
  ScriptedDialogs dialogs;
  std::string name = f.Dir.Path("saved.RIG");
  for (auto _ : state) SaveModel(dialogs, f.Anim, name);
  SetBytes(state, f.RigPath);
}

// the safe write alone, of bytes already encoded
void BM_Rig_WriteFileSafely(benchmark::State& state) {
  TBenchFiles& f = Files();
  const std::vector<uint8_t> bytes = ReadWholeFile(f.RigPath);
  const std::string name = f.Dir.Path("written.RIG");
  for (auto _ : state) WriteFileSafely(name, bytes);
  SetBytes(state, f.RigPath);
}

BENCHMARK(BM_Sks_ReadWholeFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_LoadSkeletonFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_LoadSkinnedSkeleton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_ReadWholeFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_LoadModelFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_LoadModelFile_Replacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_WriteFileSafely)->Unit(benchmark::kMicrosecond);

}  // namespace

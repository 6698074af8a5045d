// Loading and saving SKS and RIG files at the format's limits, each beside the time
// to read the same file into memory with one read call (ReadWholeFile), measured
// in the same run: a load should cost a small multiple of reading its bytes. The
// loads themselves map the file (TFileBytes); the baseline stays the one read. The
// _Copied loads run while another descriptor holds the file open for writing, so
// that no read lease can be had and TFileBytes copies the file instead of mapping it.
//
// The model: 65535 vertices, texture vertices and triangles; 400 bones in 40 body
// parts, every vertex linked to one bone; 5 tags a body part, each with 20 key frames
// turning the body part's 10 bones. The BM_Sks65535Bones_ benchmarks use the same
// mesh with a skeleton at its limit: 65535 skeleton vertices and 65535 bones in a
// ring, bone b linking vertex b.
//
// The heap keeps freed memory as the program's does (KeepFreedMemoryForReuse).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "files/CellFile.h"
#include "animate/AnimationFiles.h"
#include "modeller/ModellerFiles.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "platform/HeapPolicy.h"
#include "platform/SafeWrite.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

const bool kHeapAsInTheProgram = (KeepFreedMemoryForReuse(), true);

constexpr int kCount = 65535, kBones = 400, kParts = 40, kTags = 5, kKeyFrames = 20;

void MakeMesh(TMesh& mesh) {
  mesh.Scale = 3.5f;
  mesh.VertexCount = mesh.TexVertexCount = mesh.FaceCount = kCount;
  mesh.Vertices.resize(kCount);
  mesh.TexVertices.resize(kCount);
  mesh.Faces.resize(kCount);
  mesh.TexFaces.resize(kCount);
  for (int i = 0; i < kCount; ++i) {
    mesh.Vertices[i] = {i * 0.001f, -i * 0.002f, i * 0.003f};
    mesh.TexVertices[i] = {(i % 256) / 255.0f, (i / 256) / 255.0f, 0};
    const auto a = static_cast<uint16_t>(i), b = static_cast<uint16_t>((i + 1) % kCount),
               c = static_cast<uint16_t>((i + 2) % kCount);
    mesh.Faces[i] = {a, b, c};
    mesh.TexFaces[i] = {c, b, a};
  }
}

// `bones` bones, bone b from skeleton vertex b to the next one (the last bone of a
// full table closes the ring), linking the vertices b, b + bones, b + 2 bones, ...
void MakeSkeleton(TSkeleton& skel, int bones) {
  const int skelVertices = std::min(bones + 1, kCount);
  skel.SkelVertexCount = static_cast<uint16_t>(skelVertices);
  for (int v = 0; v < skelVertices; ++v) skel.SkelVertices[v] = {0, 0, v * 0.5f};
  skel.BoneCount = static_cast<uint16_t>(bones);
  for (int b = 0; b < bones; ++b) {
    TBone& bone = skel.Bones[b];
    bone.StartVertex = static_cast<uint16_t>(b);
    bone.EndVertex = static_cast<uint16_t>((b + 1) % skelVertices);
    std::vector<uint16_t> links;
    for (int v = b; v < kCount; v += bones) links.push_back(static_cast<uint16_t>(v));
    skel.SetLinks(b, links);
    skel.BoneBodyPart[b] = static_cast<uint8_t>(b % kParts + 1);
  }
  skel.BodyPartCount = kParts;
  for (int p = 1; p <= kParts; ++p) skel.BodyPartNames[p] = "Body part number " + std::to_string(p);
}

struct TBenchFiles {
  TTempDir Dir;
  TRig Rig;
  TMesh& Mesh = Rig.Mesh;
  TSkeleton& Skel = Rig.Skeleton;
  TAnimData Anim;
  std::string SksPath = Dir.Path("limits.sks");
  std::string RigPath = Dir.Path("limits.RIG");

  TBenchFiles() {
    MakeMesh(Mesh);
    MakeSkeleton(Skel, kBones);
    const std::vector<uint8_t> sks = EncodeSks(Rig);
    WriteFileSafely(SksPath, sks);

    ParseSkinnedSkeleton(sks, Anim);
    Anim.ScriptIdentifier = "Bench.Character";
    for (int p = 0; p < kParts; ++p) {
      Anim.TagCounts[p] = kTags;
      std::vector<uint16_t> bones;
      for (int b = 0; b < kBones; ++b)
        if (Anim.SkinnedModel->Skeleton.BoneBodyPart[b] == p + 1) bones.push_back(static_cast<uint16_t>(b));
      for (int t = 0; t < kTags; ++t) {
        TTag& tag = Anim.Tag(p, t).emplace();
        tag.Duration = 60000;
        tag.KeyFrameCount = kKeyFrames;
        for (int k = 0; k < kKeyFrames; ++k)
          tag.KeyFrames[k] =
              TKeyFrame(k * 3000, bones, std::vector<TBoneAngles>(bones.size(), TBoneAngles{0.1f * k, -0.2f * t, 0.3f}));
      }
    }
    WriteFileSafely(RigPath, EncodeRig(Anim));
  }
};

TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

struct TManyBonesFile {
  TTempDir Dir;
  TRig Rig;
  TMesh& Mesh = Rig.Mesh;
  TSkeleton& Skel = Rig.Skeleton;
  std::string SksPath = Dir.Path("bones.sks");

  TManyBonesFile() {
    MakeMesh(Mesh);
    MakeSkeleton(Skel, kCount);
    WriteFileSafely(SksPath, EncodeSks(Rig));
  }
};

TManyBonesFile& ManyBones() {
  static TManyBonesFile file;
  return file;
}

// Holds the file open for writing, which denies a reader the read lease it maps under.
class TOpenForWriting {
 public:
  explicit TOpenForWriting(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
  ~TOpenForWriting() {
    if (fd_ >= 0) ::close(fd_);
  }
  TOpenForWriting(const TOpenForWriting&) = delete;
  TOpenForWriting& operator=(const TOpenForWriting&) = delete;
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Runs `load` with the file copied rather than mapped.
template <class Load>
void Copied(benchmark::State& state, const std::string& path, Load load) {
  const TOpenForWriting writer(path);
  if (!writer.Open()) {
    state.SkipWithError("cannot open the file for writing");
    return;
  }
  load(state, path);
}

// Page faults over the whole loop, set-up included, per iteration: fresh pages cost
// more than the load's own work, so the figure tells whether the heap handed the
// freed tables out again.
class TFaultsPerIteration {
 public:
  explicit TFaultsPerIteration(benchmark::State& state) : state_(state), before_(MinorFaults()) {}
  ~TFaultsPerIteration() {
    if (state_.iterations() > 0)
      state_.counters["faults"] = double(MinorFaults() - before_) / double(state_.iterations());
  }
  TFaultsPerIteration(const TFaultsPerIteration&) = delete;
  TFaultsPerIteration& operator=(const TFaultsPerIteration&) = delete;

 private:
  static long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  }
  benchmark::State& state_;
  const long before_;
};

void SetBytes(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(ProbeFile(path).Cells) * 4);
}

void ReadWhole(benchmark::State& state, const std::string& path) {
  const TFaultsPerIteration faults(state);
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(path));
  SetBytes(state, path);
}

// Loads run at start-up into empty tables; making and freeing the tables is not
// timed.
void LoadSkeleton(benchmark::State& state, const std::string& path) {
  const TFaultsPerIteration faults(state);
  ScriptedDialogs dialogs;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<TRig>();
    state.ResumeTiming();
    float maxHeight = 0;
    std::string name;
    benchmark::DoNotOptimize(LoadSkeletonFile(path, *rig, maxHeight, name, dialogs));
    state.PauseTiming();
    rig.reset();
    state.ResumeTiming();
  }
  SetBytes(state, path);
}

void LoadSkinned(benchmark::State& state, const std::string& path) {
  const TFaultsPerIteration faults(state);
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

void BM_Sks_ReadWholeFile(benchmark::State& state) { ReadWhole(state, Files().SksPath); }

// The two halves of a load: the file's bytes at hand (mapped, or copied where no
// lease can be had) and let go, and the parse of bytes already in memory.
void MapFile(benchmark::State& state, const std::string& path) {
  const TFaultsPerIteration faults(state);
  for (auto _ : state) {
    const TFileBytes file(path);
    benchmark::DoNotOptimize(file.Bytes().data());
  }
  SetBytes(state, path);
}

template <class Parse>
void ParseInMemory(benchmark::State& state, const std::string& path, Parse parse) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  const TFaultsPerIteration faults(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto anim = std::make_unique<TAnimData>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(parse(std::span<const uint8_t>(bytes), *anim));
    state.PauseTiming();
    anim.reset();
    state.ResumeTiming();
  }
  SetBytes(state, path);
}

void BM_Sks_MapFile(benchmark::State& state) { MapFile(state, Files().SksPath); }
void BM_Sks_ParseSkinnedSkeleton(benchmark::State& state) {
  ParseInMemory(state, Files().SksPath, ParseSkinnedSkeleton);
}
void BM_Sks_LoadSkeletonFile(benchmark::State& state) { LoadSkeleton(state, Files().SksPath); }
void BM_Sks_LoadSkinnedSkeleton(benchmark::State& state) { LoadSkinned(state, Files().SksPath); }

void BM_Sks_LoadSkeletonFile_Copied(benchmark::State& state) { Copied(state, Files().SksPath, LoadSkeleton); }
void BM_Sks_LoadSkinnedSkeleton_Copied(benchmark::State& state) { Copied(state, Files().SksPath, LoadSkinned); }

void BM_Sks_Encode(benchmark::State& state) {
  TBenchFiles& f = Files();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeSks(f.Rig));
  SetBytes(state, f.SksPath);
}

void BM_Sks65535Bones_ReadWholeFile(benchmark::State& state) { ReadWhole(state, ManyBones().SksPath); }
void BM_Sks65535Bones_LoadSkeletonFile(benchmark::State& state) { LoadSkeleton(state, ManyBones().SksPath); }
void BM_Sks65535Bones_LoadSkinnedSkeleton(benchmark::State& state) { LoadSkinned(state, ManyBones().SksPath); }

void BM_Sks65535Bones_LoadSkeletonFile_Copied(benchmark::State& state) {
  Copied(state, ManyBones().SksPath, LoadSkeleton);
}
void BM_Sks65535Bones_LoadSkinnedSkeleton_Copied(benchmark::State& state) {
  Copied(state, ManyBones().SksPath, LoadSkinned);
}

void BM_Sks65535Bones_Encode(benchmark::State& state) {
  TManyBonesFile& f = ManyBones();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeSks(f.Rig));
  SetBytes(state, f.SksPath);
}

// the whole "Save mesh and skeleton" to a bound name: encode, temporary file,
// fsync, rename, fsync of the folder
void BM_Sks_Save(benchmark::State& state) {
  TBenchFiles& f = Files();
  ScriptedDialogs dialogs;
  std::string name = f.Dir.Path("saved.sks");
  for (auto _ : state) SaveMeshAndSkeleton(dialogs, f.Rig, name);
  SetBytes(state, f.SksPath);
}

void BM_Rig_ReadWholeFile(benchmark::State& state) { ReadWhole(state, Files().RigPath); }

void LoadModel(benchmark::State& state, const std::string& path) {
  const TFaultsPerIteration faults(state);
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

void BM_Rig_LoadModelFile(benchmark::State& state) { LoadModel(state, Files().RigPath); }
void BM_Rig_MapFile(benchmark::State& state) { MapFile(state, Files().RigPath); }
void BM_Rig_ParseModelFile(benchmark::State& state) { ParseInMemory(state, Files().RigPath, ParseModelFile); }
void BM_Rig_LoadModelFile_Copied(benchmark::State& state) { Copied(state, Files().RigPath, LoadModel); }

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
BENCHMARK(BM_Sks_MapFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_ParseSkinnedSkeleton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_LoadSkeletonFile_Copied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_LoadSkinnedSkeleton_Copied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks65535Bones_ReadWholeFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks65535Bones_LoadSkeletonFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks65535Bones_LoadSkinnedSkeleton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks65535Bones_LoadSkeletonFile_Copied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks65535Bones_LoadSkinnedSkeleton_Copied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sks65535Bones_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_ReadWholeFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_LoadModelFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_MapFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_ParseModelFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_LoadModelFile_Copied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_LoadModelFile_Replacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rig_WriteFileSafely)->Unit(benchmark::kMicrosecond);

}  // namespace

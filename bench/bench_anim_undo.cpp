// What one undo step of the animation editor costs on the largest tags: time to
// make the edit with its step and take it back, time to redo and undo it again,
// and the bytes the step holds while done and while undone. The baseline is one
// copy of the stored tag (what opening it for editing does anyway).
//
// The model has 65535 bones. With all of them in one body part no tag of it can
// be opened (the bone list holds 16384 lines), so no step is ever made there;
// BM_OpenRefused shows that. The edited body part therefore holds 16384 bones,
// and its stored tag has 256 key frames of R rotations: R = 16384 as the editor
// makes them, R = 65535 as a RIG file may hold them (one per bone of the model).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "animate/AnimationDocument.h"
#include "files/RigFile.h"

namespace {

constexpr int kBones = 65535;
constexpr int kListed = TAnimData::kMaxListedBones;

// A document opened on a RIG file whose body part 0 has `listed` bones (0 up) and
// body part 1 the rest; tag 0 of body part 0 is stored with `frames` key frames
// of `rotations` rotations (bones 0 up), at times 0, 100, 200, ...
void MakeDocument(TAnimationDocument& doc, int listed, int frames, int rotations) {
  TAnimData anim;
  anim.SkinnedModel = std::make_unique<TRig>(TSkeleton::kByCount);
  TRig& model = *anim.SkinnedModel;
  model.Skeleton.SkelVertices.resize(1);  // every bone from it to itself
  model.Skeleton.SkelVertexCount = 1;
  model.Skeleton.BoneCount = kBones;
  model.Skeleton.Bones.resize(kBones);
  model.Skeleton.BoneBodyPart.resize(kBones);
  model.Skeleton.BodyPartCount = 2;
  model.Skeleton.BodyPartNames[0 + 1] = "Body";
  model.Skeleton.BodyPartNames[1 + 1] = "Rest";
  for (int b = 0; b < kBones; ++b) model.Skeleton.BoneBodyPart[b] = b < listed ? 1 : 2;
  anim.TagCounts[0] = 1;
  TTag& tag = anim.Tag(0, 0).emplace();
  tag.Duration = 65535;
  tag.KeyFrameCount = uint16_t(frames);
  std::vector<uint16_t> bones(rotations);
  for (int j = 0; j < rotations; ++j) bones[j] = uint16_t(j);
  for (int k = 0; k < frames; ++k)
    tag.KeyFrames[k] =
        TKeyFrame(k * 100, bones, std::vector<TBoneAngles>(rotations, TBoneAngles{0.25f, float(k) / 256, -0.5f}));
  if (!doc.OpenModel(EncodeRig(anim), "bench.RIG")) throw std::logic_error("the bench's RIG file does not open");
}

size_t TagBytes(const TTag& tag) {
  size_t bytes = 0;
  for (int k = 0; k < tag.KeyFrameCount; ++k)
    bytes += sizeof(TKeyFrame) + tag.KeyFrames[k].RotationAngles().size_bytes() +
             tag.KeyFrames[k].RotationBones().size_bytes();
  return bytes;
}

const TAnimPlace kPlace{12800, 5, 0};  // on key frame 128, bone line 5

enum TKind { kOpen, kAdd, kDuration, kAngleUpdate, kAngleCreate, kOkOneFrameChanged, kOkUnchanged };

// The state each kind starts from: `frames` key frames (255 when the edit makes one).
void Prepare(TAnimationDocument& doc, TKind kind, int rotations) {
  MakeDocument(doc, kListed, kind == kAngleCreate ? 255 : 256, rotations);
  // an earlier tag was opened and confirmed: the bone list is full, as the open step finds it
  doc.EditTag(0, 0, {0, -1, 0});
  doc.ConfirmTag({0, -1, 0});
  if (kind == kOpen || kind == kAdd) return;
  doc.EditTag(0, 0, {0, -1, 0});
  if (kind == kOkOneFrameChanged) {
    doc.ChangeBoneAngle(kPlace, 10, 20, 30);
    doc.EndTyping();
  }
}

void Edit(TAnimationDocument& doc, TKind kind) {
  switch (kind) {
    case kOpen: doc.EditTag(0, 0, kPlace); break;
    case kAdd: doc.AddTag(0, kPlace); break;
    case kDuration: doc.SetDuration("30000", kPlace); break;
    case kAngleUpdate: doc.ChangeBoneAngle(kPlace, 1, 2, 3); break;
    case kAngleCreate: doc.ChangeBoneAngle({12850, 5, 0}, 1, 2, 3); break;
    case kOkOneFrameChanged:
    case kOkUnchanged: doc.ConfirmTag(kPlace); break;
  }
  doc.EndTyping();
}

void BM_Step(benchmark::State& state, TKind kind, int rotations, bool redo) {
  TAnimationDocument doc;
  Prepare(doc, kind, rotations);
  const size_t steps = doc.History().Size();
  Edit(doc, kind);
  if (doc.History().Size() != steps + 1) {
    state.SkipWithError("the edit made no step");
    return;
  }
  const double done = double(StepBytes(*doc.History().NextUndo()));
  doc.Undo();
  const double undone = double(StepBytes(*doc.History().NextRedo()));
  for (auto _ : state) {
    if (redo) {
      doc.Redo();
    } else {
      Edit(doc, kind);
    }
    doc.Undo();
  }
  state.counters["step_bytes_done"] = done;
  state.counters["step_bytes_undone"] = undone;
  state.counters["tag_bytes"] = double(TagBytes(*doc.Anim().Tag(0, 0)));
}

// Registered by name: kind, then edit+undo or redo+undo, then R.
const bool kStepsRegistered = [] {
  const char* names[] = {"open",         "add",          "duration",      "angle_update",
                         "angle_create", "ok_one_frame_changed", "ok_unchanged"};
  for (int kind = kOpen; kind <= kOkUnchanged; ++kind)
    for (int redo : {0, 1})
      for (int rotations : {kListed, kBones}) {
        const std::string name = std::string("BM_Step/") + names[kind] +
                                 (redo ? "/redo+undo" : "/edit+undo") +
                                 "/rotations:" + std::to_string(rotations);
        benchmark::RegisterBenchmark(name.c_str(), BM_Step, static_cast<TKind>(kind), rotations,
                                     redo != 0)
            ->Unit(benchmark::kMillisecond);
      }
  return true;
}();

// The baseline: one copy of the stored tag.
void BM_CopyTag(benchmark::State& state) {
  TAnimationDocument doc;
  MakeDocument(doc, kListed, 256, static_cast<int>(state.range(0)));
  TTag copy;
  for (auto _ : state) {
    CopyTag(&*doc.Anim().Tag(0, 0), copy);
    benchmark::DoNotOptimize(copy);
  }
  state.counters["tag_bytes"] = double(TagBytes(*doc.Anim().Tag(0, 0)));
}
BENCHMARK(BM_CopyTag)->Arg(kListed)->Arg(kBones)->Unit(benchmark::kMillisecond);

// 65535 bones in one body part: Edit is refused, and nothing is recorded.
void BM_OpenRefused(benchmark::State& state) {
  TAnimationDocument doc;
  MakeDocument(doc, kBones, 256, kBones);
  for (auto _ : state) benchmark::DoNotOptimize(doc.EditTag(0, 0, kPlace));
  state.counters["steps"] = double(doc.History().Size());
}
BENCHMARK(BM_OpenRefused)->Unit(benchmark::kMillisecond);

}  // namespace

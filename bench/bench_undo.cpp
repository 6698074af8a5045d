// What one undo step costs on the largest model the files can hold: 65535 mesh
// vertices, 65535 skeleton vertices, 65535 bones, 254 body parts. Each benchmark
// makes one kind of edit, undoes it, redoes it and undoes it again, so the model
// is the same at every iteration and the history holds that one step. The
// counters give the step's bytes while done and while undone (StepBytes: the
// step and everything it owns). The baseline is what a step would cost if it
// kept the touched tables whole: one copy of the skeleton, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "modeller/ModellerDocument.h"
#include "modeller/Selection.h"
#include "views/Projection.h"

namespace {

constexpr int kCount = 65535;

// Skeleton vertex 0 is free; bone i joins vertices 1 + i % 65534 and the next
// one. Bone 0 links every mesh vertex (the largest record there can be), every
// other bone one. Body part 1 is free, the bones belong to 2..254 in turn.
TLoadedRig LargestRig() {
  TLoadedRig loaded;
  TMesh& mesh = loaded.Rig.Mesh;
  mesh.VertexCount = kCount;
  mesh.Vertices.resize(kCount);
  for (int i = 0; i < kCount; ++i) mesh.Vertices[i] = {(i % 256 - 128) * 0.1f, 0, (i / 256) * 0.1f};
  mesh.Scale = 2;
  TSkeleton& s = loaded.Rig.Skeleton;
  s.SkelVertexCount = kCount;
  for (int i = 0; i < kCount; ++i) s.SkelVertices[i] = mesh.Vertices[i];
  s.BoneCount = kCount;
  for (int i = 0; i < kCount; ++i) {
    TBone& b = s.Bones[i];
    b.StartVertex = uint16_t(1 + i % (kCount - 1));
    b.EndVertex = uint16_t(1 + (i + 1) % (kCount - 1));
    std::vector<uint16_t> links;
    if (i == 0)
      for (int v = 0; v < kCount; ++v) links.push_back(uint16_t(v));
    else
      links = {uint16_t(i)};
    s.SetLinks(i, links);
    s.BoneBodyPart[i] = uint8_t(2 + i % 253);
  }
  s.BodyPartCount = 254;
  for (int k = 1; k <= 254; ++k) s.BodyPartNames[k] = "Body part " + std::to_string(k);
  return loaded;
}

const TLoadedRig& Largest() {
  static const TLoadedRig rig = LargestRig();
  return rig;
}

// The largest model, loaded as `change` leaves it.
template <class TChange>
std::unique_ptr<TModellerDocument> Loaded(TChange change) {
  TLoadedRig loaded = Largest();
  change(loaded.Rig.Skeleton);
  auto doc = std::make_unique<TModellerDocument>();
  doc->Load(std::move(loaded));
  return doc;
}
std::unique_ptr<TModellerDocument> Loaded() {
  return Loaded([](TSkeleton&) {});
}

// Runs `edit`, then undo, redo, undo, and reports the step's bytes.
void Cycle(benchmark::State& state, TModellerDocument& doc, const std::function<void(TModellerDocument&)>& edit) {
  std::size_t done = 0, undone = 0;
  for (auto _ : state) {
    edit(doc);
    if (!doc.CanUndo()) {
      state.SkipWithError("the edit recorded no step");
      break;
    }
    done = StepBytes(*doc.History().NextUndo());
    doc.Undo();
    undone = StepBytes(*doc.History().NextRedo());
    doc.Redo();
    doc.Undo();
  }
  state.counters["done_bytes"] = double(done);
  state.counters["undone_bytes"] = double(undone);
}

void BM_SnapshotBaseline(benchmark::State& state) {
  const TSkeleton& skel = Largest().Rig.Skeleton;
  std::size_t bytes = 0;
  for (auto _ : state) {
    TSkeleton copy = skel;
    benchmark::DoNotOptimize(copy.Bones.data());
    bytes = copy.SkelVertices.size() * sizeof(TVec3) + copy.Bones.size() * sizeof(TBone) +
            copy.BoneBodyPart.size() + copy.LinkPool.Capacity() * sizeof(uint16_t);
  }
  state.counters["done_bytes"] = double(bytes);
}
BENCHMARK(BM_SnapshotBaseline)->Unit(benchmark::kMicrosecond);

// the last vertex is taken out for the run, so that the table has room for one
void BM_AddVertex(benchmark::State& state) {
  const auto doc = Loaded([](TSkeleton& s) {
    s.SkelVertices[kCount - 1] = TVec3{};
    s.SkelVertexCount = kCount - 1;
  });
  Cycle(state, *doc, [](TModellerDocument& d) {
    d.BeginVertexEdit(TEditMode::kAddVertex, -1);
    d.AcceptVertex({1, 2, 3});
  });
}
BENCHMARK(BM_AddVertex)->Unit(benchmark::kMicrosecond);

void BM_EditVertex(benchmark::State& state) {
  Cycle(state, *Loaded(), [](TModellerDocument& d) {
    d.BeginVertexEdit(TEditMode::kEditVertex, 100);
    d.AcceptVertex({1, 2, 3});
  });
}
BENCHMARK(BM_EditVertex)->Unit(benchmark::kMicrosecond);

// vertex 0: every later vertex moves and every bone is renumbered
void BM_DeleteVertex(benchmark::State& state) {
  Cycle(state, *Loaded(), [](TModellerDocument& d) { d.DeleteSkelVertex(0); });
}
BENCHMARK(BM_DeleteVertex)->Unit(benchmark::kMicrosecond);

// The accept walks every mesh vertex; the bone itself lives in the table. The
// last bone is taken out for the run, so that the table has room for one.
void BM_AddBone(benchmark::State& state) {
  const auto doc = Loaded([](TSkeleton& s) {
    s.ClearLinks(kCount - 1);
    s.Bones[kCount - 1] = TBone{};
    s.BoneBodyPart[kCount - 1] = 0;
    s.BoneCount = kCount - 1;
  });
  // one mesh vertex chosen by a rectangle around it
  const TViewTransform t{kFront, 100, 0, 0, 0, 0};
  Cycle(state, *doc, [&t](TModellerDocument& d) {
    d.BeginBoneEdit(TEditMode::kAddBone, -1);
    const TScreenPointF p = ModelToScreen(t, d.Rig().Mesh.Vertices[5]);
    d.PickRectangle(t, int(std::floor(p.sx)) - 2, int(std::floor(p.sy)) - 2, 4, 4);
    d.CombineChosen(kOpOr);
    d.AcceptBone(1, 2);
  });
}
BENCHMARK(BM_AddBone)->Unit(benchmark::kMicrosecond);

// bone 0 with all 65535 links: the step keeps the record it replaced
void BM_EditBone(benchmark::State& state) {
  Cycle(state, *Loaded(), [](TModellerDocument& d) {
    d.BeginBoneEdit(TEditMode::kEditBone, 0);
    d.AcceptBone(1, 3);
  });
}
BENCHMARK(BM_EditBone)->Unit(benchmark::kMicrosecond);

// Arg: the bone deleted; bone 0 holds every link, bone 1 one
void BM_DeleteBone(benchmark::State& state) {
  const int b = int(state.range(0));
  Cycle(state, *Loaded(), [b](TModellerDocument& d) { d.DeleteBone(b); });
}
BENCHMARK(BM_DeleteBone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AddBodyPart(benchmark::State& state) {
  Cycle(state, *Loaded(), [](TModellerDocument& d) { d.AddBodyPart("Tail"); });
}
BENCHMARK(BM_AddBodyPart)->Unit(benchmark::kMicrosecond);

// body part 1: every later name moves and every bone is renumbered
void BM_DeleteBodyPart(benchmark::State& state) {
  Cycle(state, *Loaded(), [](TModellerDocument& d) { d.DeleteBodyPart(1); });
}
BENCHMARK(BM_DeleteBodyPart)->Unit(benchmark::kMicrosecond);

void BM_AssignBodyPart(benchmark::State& state) {
  Cycle(state, *Loaded(), [](TModellerDocument& d) { d.AssignBodyPart(7, 1); });
}
BENCHMARK(BM_AssignBodyPart)->Unit(benchmark::kMicrosecond);

// Arg: how many rows of the mesh's grid (256 vertices each) the rectangle
// caught, all of them flipping (XOR)
void BM_Rectangle(benchmark::State& state) {
  const int rows = int(state.range(0));
  const auto doc = Loaded();
  doc->BeginBoneEdit(TEditMode::kEditBone, 1);
  // the front view at 10 pixels a unit: a row of the grid is one line of pixels
  const TViewTransform t{kFront, 10, 0, 0, 0, 0};
  doc->ClearSelectionOnRelease();
  doc->PickRectangle(t, -140, -rows, 280, rows + 1);
  Cycle(state, *doc, [](TModellerDocument& d) { d.CombineChosen(kOpXor); });
  state.counters["caught"] = double(std::count(doc->Flags().MeshVertexHighlighted.begin(),
                                               doc->Flags().MeshVertexHighlighted.end(), uint8_t{1}));
  doc->CloseEdit();
}
BENCHMARK(BM_Rectangle)->Arg(1)->Arg(4)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

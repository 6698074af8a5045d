// One mouse release in a bone mode with the connect list focused, on the largest
// mesh the files can hold: clear the flags, test every skeleton and mesh vertex
// against the rectangle, count, combine into the chosen set. The baseline is one
// bare pass reading the mesh's coordinates, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "modeller/Picking.h"
#include "modeller/Selection.h"
#include "views/Projection.h"

namespace {

constexpr int kMeshVertices = TMesh::kMaxMeshCount;

// A 256 x 256 grid in the x-z plane, 0.1 apart around the origin, y varying.
TMesh MakeMesh() {
  TMesh mesh;
  mesh.VertexCount = kMeshVertices;
  mesh.Vertices.resize(kMeshVertices);
  for (int i = 0; i < kMeshVertices; ++i)
    mesh.Vertices[i] = {(i % 256 - 128) * 0.1f, float(i % 7), (i / 256 - 128) * 0.1f};
  mesh.Scale = 2;
  return mesh;
}

void BM_BaselineScan(benchmark::State& state) {
  const TMesh mesh = MakeMesh();
  for (auto _ : state) {
    int positive = 0;
    for (int i = 0; i < mesh.VertexCount; ++i) positive += mesh.Vertices[i].x > 0;
    benchmark::DoNotOptimize(positive);
  }
  state.SetItemsProcessed(state.iterations() * kMeshVertices);
}
BENCHMARK(BM_BaselineScan);

// Arg: the number of skeleton vertices.
void BM_RectangleRelease(benchmark::State& state) {
  const TMesh mesh = MakeMesh();
  TSkeleton skel;
  skel.SkelVertexCount = uint16_t(state.range(0));
  for (int i = 0; i < skel.SkelVertexCount; ++i) skel.SkelVertices[i] = mesh.Vertices[i];
  TSelectionFlags flags;
  // 800 x 600 image at Scale 2: the rectangle covers about a quarter of the grid
  const TViewTransform view{kFront, mesh.Scale, 0, 0, 800, 600};
  int op = kOpXor;
  for (auto _ : state) {
    ClearSelectionOnRelease(flags);
    const TRectPick pick = PickRectangle(view, 375, 275, 26, 26, skel, mesh, flags);
    auto chosen = CombineChosen(flags, mesh.VertexCount, op);
    benchmark::DoNotOptimize(pick);
    benchmark::DoNotOptimize(chosen);
  }
  state.SetItemsProcessed(state.iterations() * kMeshVertices);
}
BENCHMARK(BM_RectangleRelease)->Arg(256)->Arg(65535)->Unit(benchmark::kMicrosecond);

}  // namespace

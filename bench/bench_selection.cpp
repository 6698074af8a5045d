// One mouse release in a bone mode with the connect list focused, on the largest
// mesh the files can hold: clear the flags, test every skeleton and mesh vertex
// against the rectangle, count, combine into the chosen set. The baseline is one
// bare pass reading the mesh's coordinates, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/Controls.h"
#include "model/TextForms.h"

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

// The connect list refilled after a rectangle that chose all 65535 mesh vertices:
// the lines made, the list filled, laid out and painted once, as the window does
// (one batch of items, then a repaint). Arg 1: the list as the windows make it
// (uniform line heights); arg 0: a plain QListWidget, for comparison.
void BM_ConnectListRefill(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_selection";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the program
  (void)app;
  QWidget window;
  QListWidget* list = MakeList("ListBox3", &window, 80, 64, 137, 73);
  list->setUniformItemSizes(state.range(0) == 1);
  window.resize(300, 200);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    list->clear();
    QStringList lines;
    lines.reserve(kMeshVertices);
    for (int i = 0; i < kMeshVertices; ++i) lines << QString::fromStdString(ConnectLine(i));
    list->addItems(lines);
    list->repaint();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ConnectListRefill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

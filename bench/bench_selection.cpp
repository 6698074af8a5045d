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
#include <vector>

#include "app/ConnectList.h"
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

// The connect list refilled after a rectangle that chose all 65535 mesh vertices,
// then laid out and painted once, as the window does (one refill, then a repaint).
// Arg 1: the connect list as the window makes it (the numbers kept, a line's text
// made when it is painted); arg 0: a plain QListWidget of 65535 items, for
// comparison. BM_ConnectListItems is the list of items the window had before,
// with uniform line heights, measured in the same run.
QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_selection";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the program
  return *app;
}

// Counts the paints of a list's lines, so a run that paints nothing fails.
class TPaintCounter : public QObject {
 public:
  long Paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(watched, event);
  }
};

std::vector<uint16_t> AllMeshVertices() {
  std::vector<uint16_t> all(kMeshVertices);
  for (int i = 0; i < kMeshVertices; ++i) all[i] = uint16_t(i);
  return all;
}

// After the run: every refill was painted, and the list is laid out over all
// the lines with the first one at the top and the last one reachable.
void CheckShown(benchmark::State& state, QListView* list, const TPaintCounter& counter) {
  if (counter.Paints < static_cast<long>(state.iterations())) {
    state.SkipWithError("the list was not painted after every refill");
    return;
  }
  const QModelIndex top = list->indexAt(QPoint(2, 2));
  if (top.data().toString().toStdString() != ConnectLine(0)) {
    state.SkipWithError("the first line shown is not the first connect line");
    return;
  }
  list->scrollToBottom();
  QApplication::processEvents();
  const QModelIndex last = list->model()->index(kMeshVertices - 1, 0);
  if (!list->viewport()->rect().intersects(list->visualRect(last)) ||
      last.data().toString().toStdString() != ConnectLine(kMeshVertices - 1))
    state.SkipWithError("the last connect line is not where the list ends");
}

void FillItems(QListWidget* list, const std::vector<uint16_t>& vertices) {
  list->clear();
  QStringList lines;
  lines.reserve(static_cast<int>(vertices.size()));
  for (uint16_t v : vertices) lines << QString::fromStdString(ConnectLine(v));
  list->addItems(lines);
}

// Shows `list` in `window` and times `fill` with the repaint that follows it, as
// after a rectangle; then checks what was shown.
template <class Fill>
void TimeRefills(benchmark::State& state, QWidget& window, QListView* list, Fill fill) {
  TPaintCounter counter;
  list->viewport()->installEventFilter(&counter);
  window.resize(300, 200);
  window.show();
  QApplication::processEvents();
  counter.Paints = 0;
  for (auto _ : state) {
    fill();
    list->repaint();
    QApplication::processEvents();
  }
  CheckShown(state, list, counter);
}

void BM_ConnectListRefill(benchmark::State& state) {
  App();
  const std::vector<uint16_t> vertices = AllMeshVertices();
  QWidget window;
  if (state.range(0) == 1) {
    TConnectList* connect = MakeConnectList("ListBox3", &window, 80, 64, 137, 73);
    TimeRefills(state, window, connect, [&] { connect->Fill(vertices); });
  } else {
    auto* items = new QListWidget(&window);
    items->setGeometry(80, 64, 137, 73);
    TimeRefills(state, window, items, [&] { FillItems(items, vertices); });
  }
}
BENCHMARK(BM_ConnectListRefill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ConnectListItems(benchmark::State& state) {
  App();
  const std::vector<uint16_t> vertices = AllMeshVertices();
  QWidget window;
  QListWidget* list = MakeList("ListBox3", &window, 80, 64, 137, 73);
  TimeRefills(state, window, list, [&] { FillItems(list, vertices); });
}
BENCHMARK(BM_ConnectListItems)->Unit(benchmark::kMillisecond);

}  // namespace

// One orthographic frame of a mesh at the format's limit (65535 vertices,
// 65535 triangles), a regular grid seen from the front filling a 1280 x 960
// view, with a small skeleton, a selected bone, chosen vertices and the cross.
//
//   BM_FramePixelCanvas   DrawModellerFrame into TPixelCanvas over a QImage's bits, as the
//                         window draws it: recorded, then drawn in bands on the shared pool
//   BM_ReplayPixelCanvas  the frame's primitives, recorded once, replayed into TPixelCanvas
//   BM_BaselineQPainter   the same primitives replayed with one bare QPainter call
//                         each (drawLine / drawRect, no antialiasing), the pen set
//                         whenever the frame changes it, into the same image
//
// The same pair, frame and baseline, also runs on two other scenes:
//   ...SkeletonLimits     the grid with a skeleton at its limit: 65535 skeleton
//                         vertices on the grid's points and 65535 bones, each from
//                         a point to its right neighbour and linking one vertex
//   ...Fan                a mesh of long edges: 65535 triangles fanned around the
//                         view's centre to 65534 points on a circle 864 pixels across
//
// The frame must fit well inside the 100 ms timer tick; compare it with the
// baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <type_traits>

#include "QPainterReplay.h"
#include "support/RecordingCanvas.h"
#include "views/ModellerFrame.h"
#include "views/PixelCanvas.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kColumns = 257, kRows = 255;  // 65535 vertices

enum class TKind { kGrid, kSkeletonLimits, kFan };

struct TScene {
  TMesh mesh;
  TSkeleton skeleton;
  TSelectionFlags flags;
  TViewTransform view;
  int selectedBone = 3;
  std::optional<TVec3> cross = TVec3{0, 0, 127};  // a vertex form is open

  explicit TScene(TKind kind) {
    const float scale = 3.6f;             // rows 1 unit apart: 914 pixels high
    const float dx = 1240.0f / (256 * scale);  // columns spread over 1240 pixels
    view = {kFront, scale, 0, scale * 127.0f, kWidth, kHeight};
    mesh.Scale = scale;
    if (kind == TKind::kFan) {
      // the centre, then the circle; triangle i joins the centre to points i and i + 1
      const int rim = TMesh::kMaxMeshCount - 1;
      mesh.Vertices.push_back({0, 0, 127});
      for (int i = 0; i < rim; ++i) {
        const double a = 2 * M_PI * i / rim;
        mesh.Vertices.push_back({float(120 * std::cos(a)), 0, float(127 + 120 * std::sin(a))});
      }
      for (int i = 0; i < TMesh::kMaxMeshCount; ++i)
        mesh.Faces.push_back({0, uint16_t(1 + i % rim), uint16_t(1 + (i + 1) % rim)});
    } else {
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) mesh.Vertices.push_back({(c - 128) * dx, 0, float(r)});
      // one triangle in every cell, then the other half of the first cells up to the limit
      auto at = [](int c, int r) { return uint16_t(r * kColumns + c); };
      for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c)
          mesh.Faces.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
      for (int k = 0; mesh.Faces.size() < size_t(TMesh::kMaxMeshCount); ++k) {
        const int c = k % (kColumns - 1), r = k / (kColumns - 1);
        mesh.Faces.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
      }
    }
    mesh.VertexCount = int(mesh.Vertices.size());
    mesh.FaceCount = int(mesh.Faces.size());

    if (kind == TKind::kSkeletonLimits) {
      const int n = TSkeleton::kMaxBones;
      skeleton.SkelVertexCount = uint16_t(n);
      for (int i = 0; i < n; ++i) skeleton.SkelVertices[i] = mesh.Vertices[i];
      skeleton.BoneCount = uint16_t(n);
      for (int b = 0; b < n; ++b) {
        TBone& bone = skeleton.Bones[b];
        bone.StartVertex = uint16_t(b);
        bone.EndVertex = uint16_t(b % kColumns == kColumns - 1 ? b - 1 : b + 1);
        const uint16_t link = uint16_t(b);
        skeleton.SetLinks(b, std::span(&link, 1));
      }
    } else {
      // a spine of 21 skeleton vertices and 20 bones, each linked to 1000 mesh vertices
      skeleton.SkelVertexCount = 21;
      for (int i = 0; i < 21; ++i) skeleton.SkelVertices[i] = {0, 0, float(i * 12)};
      skeleton.BoneCount = 20;
      for (int b = 0; b < 20; ++b) {
        TBone& bone = skeleton.Bones[b];
        bone.StartVertex = uint16_t(b);
        bone.EndVertex = uint16_t(b + 1);
        std::vector<uint16_t> links;
        for (int k = 0; k < 1000; ++k) links.push_back(uint16_t(b * 3000 + k));
        skeleton.SetLinks(b, links);
      }
    }
    for (int i = 0; i < 2000; ++i) flags.MeshVertexChosen[size_t(i * 7)] = 1;
    flags.SkelVertexSelected[5] = 1;
  }

  // into pixels this takes the banded overload, as the window's frame does
  template <class TCanvas>
  void Draw(TCanvas& canvas, TFrameBands bands = {}) {
    if constexpr (std::is_same_v<TCanvas, TPixelCanvas>)
      DrawModellerFrame(canvas, view, mesh, skeleton, flags, selectedBone, cross, {}, bands);
    else
      DrawModellerFrame(canvas, view, mesh, skeleton, flags, selectedBone, cross);
  }
};

TScene& Scene(TKind kind = TKind::kGrid) {
  static TScene grid(TKind::kGrid), limits(TKind::kSkeletonLimits), fan(TKind::kFan);
  return kind == TKind::kGrid ? grid : kind == TKind::kFan ? fan : limits;
}

QImage& Image() {
  static QImage image(kWidth, kHeight, QImage::Format_RGB32);
  return image;
}

TPixelCanvas CanvasOn(QImage& image) {
  return TPixelCanvas(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                      int(image.bytesPerLine() / 4));
}

std::vector<RecordingCanvas::Op> Record(TKind kind) {
  RecordingCanvas rec;
  Scene(kind).Draw(rec);
  return rec.Ops;
}

const std::vector<RecordingCanvas::Op>& RecordedFrame(TKind kind = TKind::kGrid) {
  static const std::vector<RecordingCanvas::Op> grid = Record(TKind::kGrid),
                                                limits = Record(TKind::kSkeletonLimits),
                                                fan = Record(TKind::kFan);
  return kind == TKind::kGrid ? grid : kind == TKind::kFan ? fan : limits;
}

void Frame(benchmark::State& state, TKind kind) {
  TScene& scene = Scene(kind);
  TPixelCanvas canvas = CanvasOn(Image());
  for (auto _ : state) {
    scene.Draw(canvas);
    benchmark::DoNotOptimize(Image().constBits());
    benchmark::ClobberMemory();
  }
  state.counters["primitives"] = double(RecordedFrame(kind).size());
}

void Baseline(benchmark::State& state, TKind kind) {
  const auto& ops = RecordedFrame(kind);
  QImage& image = Image();
  for (auto _ : state) {
    ReplayWithQPainter(image, ops);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
}

void BM_FramePixelCanvas(benchmark::State& state) { Frame(state, TKind::kGrid); }
BENCHMARK(BM_FramePixelCanvas)->Unit(benchmark::kMillisecond);

void BM_ReplayPixelCanvas(benchmark::State& state) {
  const auto& ops = RecordedFrame();
  TPixelCanvas canvas = CanvasOn(Image());
  for (auto _ : state) {
    for (const auto& op : ops) {
      canvas.SetPenColor(op.pen);
      canvas.SetPenWidth(op.width);
      canvas.SetBrushSolid(op.solid);
      if (op.kind == RecordingCanvas::Op::kLine) {
        canvas.MoveTo(op.x1, op.y1);
        canvas.LineTo(op.x2, op.y2);
      } else {
        canvas.Rectangle(op.x1, op.y1, op.x2, op.y2);
      }
    }
    benchmark::DoNotOptimize(Image().constBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReplayPixelCanvas)->Unit(benchmark::kMillisecond);

void BM_BaselineQPainter(benchmark::State& state) { Baseline(state, TKind::kGrid); }
BENCHMARK(BM_BaselineQPainter)->Unit(benchmark::kMillisecond);

void BM_FramePixelCanvasSkeletonLimits(benchmark::State& state) { Frame(state, TKind::kSkeletonLimits); }
BENCHMARK(BM_FramePixelCanvasSkeletonLimits)->Unit(benchmark::kMillisecond);
void BM_BaselineQPainterSkeletonLimits(benchmark::State& state) { Baseline(state, TKind::kSkeletonLimits); }
BENCHMARK(BM_BaselineQPainterSkeletonLimits)->Unit(benchmark::kMillisecond);

void BM_FramePixelCanvasFan(benchmark::State& state) { Frame(state, TKind::kFan); }
BENCHMARK(BM_FramePixelCanvasFan)->Unit(benchmark::kMillisecond);
void BM_BaselineQPainterFan(benchmark::State& state) { Baseline(state, TKind::kFan); }
BENCHMARK(BM_BaselineQPainterFan)->Unit(benchmark::kMillisecond);

}  // namespace

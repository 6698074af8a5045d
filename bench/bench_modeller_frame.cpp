// One orthographic frame of a mesh at the format's limit (65535 vertices,
// 65535 triangles), a regular grid seen from the front filling a 1280 x 960
// view, with a small skeleton, a selected bone, chosen vertices and the cross.
//
//   BM_FramePixelCanvas   DrawModellerFrame into TPixelCanvas over a QImage's bits
//   BM_ReplayPixelCanvas  the frame's primitives, recorded once, replayed into TPixelCanvas
//   BM_BaselineQPainter   the same primitives replayed with one bare QPainter call
//                         each (drawLine / drawRect, no antialiasing), the pen set
//                         whenever the frame changes it, into the same image
//
// The frame must fit well inside the 100 ms timer tick; compare it with the
// baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>

#include "QPainterReplay.h"
#include "support/RecordingCanvas.h"
#include "views/ModellerFrame.h"
#include "views/PixelCanvas.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kColumns = 257, kRows = 255;  // 65535 vertices

struct TScene {
  TMesh mesh;
  TSkeleton skeleton;
  TSelectionFlags flags;
  TViewTransform view;
  int selectedBone = 3;
  std::optional<TVec3> cross = TVec3{0, 0, 127};  // a vertex form is open

  TScene() {
    const float scale = 3.6f;             // rows 1 unit apart: 914 pixels high
    const float dx = 1240.0f / (256 * scale);  // columns spread over 1240 pixels
    view = {kFront, scale, 0, scale * 127.0f, kWidth, kHeight};
    mesh.Scale = scale;
    mesh.VertexCount = kColumns * kRows;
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
    mesh.FaceCount = int(mesh.Faces.size());

    // a spine of 21 skeleton vertices and 20 bones, each linked to 1000 mesh vertices
    skeleton.SkelVertexCount = 21;
    for (int i = 0; i < 21; ++i) skeleton.SkelVertices[i] = {0, 0, float(i * 12)};
    skeleton.BoneCount = 20;
    for (int b = 0; b < 20; ++b) {
      TBone& bone = skeleton.Bones[b];
      bone.StartVertex = uint16_t(b);
      bone.EndVertex = uint16_t(b + 1);
      for (int k = 0; k < 1000; ++k) bone.Links.push_back(uint16_t(b * 3000 + k));
      bone.LinkCount = uint16_t(bone.Links.size());
    }
    for (int i = 0; i < 2000; ++i) flags.MeshVertexChosen[size_t(i * 7)] = 1;
    flags.SkelVertexSelected[5] = 1;
  }

  void Draw(Canvas& canvas) {
    DrawModellerFrame(canvas, view, mesh, skeleton, flags, selectedBone, cross);
  }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

QImage& Image() {
  static QImage image(kWidth, kHeight, QImage::Format_RGB32);
  return image;
}

TPixelCanvas CanvasOn(QImage& image) {
  return TPixelCanvas(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                      int(image.bytesPerLine() / 4));
}

const std::vector<RecordingCanvas::Op>& RecordedFrame() {
  static const std::vector<RecordingCanvas::Op> ops = [] {
    RecordingCanvas rec;
    Scene().Draw(rec);
    return rec.Ops;
  }();
  return ops;
}

void BM_FramePixelCanvas(benchmark::State& state) {
  TScene& scene = Scene();
  TPixelCanvas canvas = CanvasOn(Image());
  for (auto _ : state) {
    scene.Draw(canvas);
    benchmark::DoNotOptimize(Image().constBits());
    benchmark::ClobberMemory();
  }
  state.counters["primitives"] = double(RecordedFrame().size());
}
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

void BM_BaselineQPainter(benchmark::State& state) {
  const auto& ops = RecordedFrame();
  QImage& image = Image();
  for (auto _ : state) {
    ReplayWithQPainter(image, ops);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BaselineQPainter)->Unit(benchmark::kMillisecond);

}  // namespace

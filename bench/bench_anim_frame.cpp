// One orthographic frame of the animation window at the format's limit: 65535
// vertices and 65535 triangles (a regular grid seen from the front filling a
// 1280 x 960 view) and 65535 bones (short strokes along the grid's rows, each
// linked to one vertex), with the last bone chosen.
//
//   BM_AnimFramePixelCanvas  DrawAnimOrthoFrame into TPixelCanvas over a QImage's bits
//   BM_BaselineQPainter      the frame's primitives, recorded once, replayed with one
//                            bare QPainter call each (no antialiasing), the pen set
//                            whenever the frame changes it, into the same image
//
// The frame must fit well inside the 100 ms timer tick; compare it with the
// baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>

#include "views/AnimationFrame.h"
#include "QPainterReplay.h"
#include "support/RecordingCanvas.h"
#include "views/PixelCanvas.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kColumns = 257, kRows = 255;  // 65535 vertices

struct TScene {
  SkinnedMesh model;
  TViewTransform view;
  std::vector<uint8_t> highlighted = std::vector<uint8_t>(65536, 0);
  int chosenBone = 65534;

  TScene() {
    const float scale = 3.6f;
    const float dx = 1240.0f / (256 * scale);
    view = {kFront, scale, 0, scale * 127.0f, kWidth, kHeight};
    model.Scale = scale;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) model.Vertices.push_back({(c - 128) * dx, 0, float(r)});
    model.VertexCount = uint16_t(model.Vertices.size());
    auto at = [](int c, int r) { return uint16_t(r * kColumns + c); };
    for (int r = 0; r + 1 < kRows; ++r)
      for (int c = 0; c + 1 < kColumns; ++c) model.Faces.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
    for (int k = 0; model.Faces.size() < 65535; ++k) {
      const int c = k % (kColumns - 1), r = k / (kColumns - 1);
      model.Faces.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
    }
    model.FaceCount = uint16_t(model.Faces.size());
    // the grid's vertices are the skeleton's too; bone i joins vertex i to its right neighbour
    model.SkelVertices = model.Vertices;
    model.SkelVertexCount = model.VertexCount;
    for (int i = 0; i < 65535; ++i) {
      const uint16_t start = uint16_t(i), end = uint16_t(i % kColumns == kColumns - 1 ? i - 1 : i + 1);
      model.Bones.push_back(TBone{start, end, 1, {start}});
    }
    model.BoneCount = 65535;
    model.BoneAngles.resize(65535);
  }

  void Draw(Canvas& canvas) { DrawAnimOrthoFrame(canvas, view, model, highlighted, chosenBone); }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

QImage& Image() {
  static QImage image(kWidth, kHeight, QImage::Format_RGB32);
  return image;
}

const std::vector<RecordingCanvas::Op>& RecordedFrame() {
  static const std::vector<RecordingCanvas::Op> ops = [] {
    RecordingCanvas rec;
    Scene().Draw(rec);
    return rec.Ops;
  }();
  return ops;
}

void BM_AnimFramePixelCanvas(benchmark::State& state) {
  TScene& scene = Scene();
  QImage& image = Image();
  TPixelCanvas canvas(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                      int(image.bytesPerLine() / 4));
  for (auto _ : state) {
    scene.Draw(canvas);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
  state.counters["primitives"] = double(RecordedFrame().size());
}
BENCHMARK(BM_AnimFramePixelCanvas)->Unit(benchmark::kMillisecond);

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

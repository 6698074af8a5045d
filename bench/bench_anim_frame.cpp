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

#include "support/RigBuilder.h"
#include "views/AnimationFrame.h"
#include "AnimGrid.h"
#include "QPainterReplay.h"
#include "support/RecordingCanvas.h"
#include "views/PixelCanvas.h"

namespace {

constexpr int kWidth = TAnimGrid::kWidth, kHeight = TAnimGrid::kHeight;

struct TScene {
  rigbuilder::TPosedRig model;
  TViewTransform view;
  std::vector<uint8_t> highlighted = std::vector<uint8_t>(65536, 0);
  int chosenBone = 65534;

  TScene() {
    const TAnimGrid grid(false);
    model = grid.Model;
    view = grid.View;
  }

  void Draw(Canvas& canvas) { DrawAnimOrthoFrame(canvas, view, model.Rig, highlighted, chosenBone); }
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

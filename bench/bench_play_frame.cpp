// One frame of playing a tag in the animation window at the format's limit:
// 65535 vertices and 65535 triangles (a regular grid seen from the front filling a
// 1280 x 960 view) and 65535 bones (short strokes along the grid's rows, each
// linked to the vertex where it ends, so the pose moves the mesh), the played tag turning the 16384 bones a body part can
// list, between two key frames. A frame sets the pose for the position and draws
// the orthographic view:
//
//   BM_PlayFrameRest     the pose, then the rest mesh (the views as they start)
//   BM_PlayFramePosed    the pose, ComputePose and the posed mesh ("Posed" on),
//                        the bones on the posed skeleton kept from frame to
//                        frame, as the window plays
//   BM_PlayFramePosedAfresh  the same, the posed skeleton found afresh each frame
//   BM_BaselineQPainter  the rest frame's primitives, recorded once, replayed with
//                        one bare QPainter call each into the same image
//
// Playing draws a frame every 16 ms when it can; the frame rate is 1000 ms over
// the frame's time. Compare with the baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>

#include "support/RigBuilder.h"
#include "AnimGrid.h"
#include "QPainterReplay.h"
#include "views/AnimationFrame.h"
#include "animate/PosedFrame.h"
#include "animate/TagEditing.h"
#include "support/RecordingCanvas.h"
#include "views/PixelCanvas.h"

namespace {

constexpr int kWidth = TAnimGrid::kWidth, kHeight = TAnimGrid::kHeight;
constexpr int kTurned = TAnimData::kMaxListedBones;

struct TScene {
  rigbuilder::TPosedRig model;
  TTag tag;
  TViewTransform view;
  std::vector<uint8_t> highlighted = std::vector<uint8_t>(65536, 0);
  int chosenBone = 65534;

  TScene() {
    const TAnimGrid grid(true);
    model = grid.Model;
    view = grid.View;

    // two key frames turning the first kTurned bones; the frame is between them
    tag.Duration = 1000;
    tag.KeyFrameCount = 2;
    for (int k = 0; k < 2; ++k) {
      std::vector<uint16_t> bones;
      for (int b = 0; b < kTurned; ++b) bones.push_back(uint16_t(b));
      tag.KeyFrames[k] = TKeyFrame(1000 * k, bones, std::vector<TBoneAngles>(kTurned, {0.1f * k, 0.2f * k, 0.3f * k}));
    }
  }

  void Rest(Canvas& canvas, int32_t position) {
    SetFramePose(model.Rig, model.Pose, tag, position, tag.Duration);
    DrawAnimOrthoFrame(canvas, view, model.Rig, highlighted, chosenBone);
  }
  void Posed(Canvas& canvas, int32_t position) {
    SetFramePose(model.Rig, model.Pose, tag, position, tag.Duration);
    DrawPosedOrthoFrame(canvas, view, model.Rig, model.Pose, highlighted, chosenBone, skeleton);
  }
  void PosedAfresh(Canvas& canvas, int32_t position) {
    SetFramePose(model.Rig, model.Pose, tag, position, tag.Duration);
    DrawPosedOrthoFrame(canvas, view, model.Rig, model.Pose, highlighted, chosenBone);
  }
  TPosedSkeleton skeleton;
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

QImage& Image() {
  static QImage image(kWidth, kHeight, QImage::Format_RGB32);
  return image;
}

enum TPlayed { kRest, kPosed, kPosedAfresh };

template <TPlayed kPlayed>
void PlayFrame(benchmark::State& state) {
  TScene& scene = Scene();
  QImage& image = Image();
  TPixelCanvas canvas(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                      int(image.bytesPerLine() / 4));
  int32_t position = 1;
  for (auto _ : state) {
    if constexpr (kPlayed == kPosed)
      scene.Posed(canvas, position);
    else if constexpr (kPlayed == kPosedAfresh)
      scene.PosedAfresh(canvas, position);
    else
      scene.Rest(canvas, position);
    position = position % 999 + 1;  // always between the key frames
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlayFrameRest(benchmark::State& state) { PlayFrame<kRest>(state); }
BENCHMARK(BM_PlayFrameRest)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PlayFramePosed(benchmark::State& state) { PlayFrame<kPosed>(state); }
BENCHMARK(BM_PlayFramePosed)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PlayFramePosedAfresh(benchmark::State& state) { PlayFrame<kPosedAfresh>(state); }
BENCHMARK(BM_PlayFramePosedAfresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineQPainter(benchmark::State& state) {
  static const std::vector<RecordingCanvas::Op> ops = [] {
    RecordingCanvas rec;
    Scene().Rest(rec, 500);
    return rec.Ops;
  }();
  QImage& image = Image();
  for (auto _ : state) {
    ReplayWithQPainter(image, ops);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BaselineQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

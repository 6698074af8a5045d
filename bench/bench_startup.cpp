// The start-up to the first frame painted, on a skeleton file: the program made,
// its start-up run on the file (the modeller's StartOn: the load, the lists, the
// texture, the first frame drawn), the modeller shown, until its view image has
// been painted once. Both files hold the example character's mesh and texture:
//
//   BM_StartUpExample   the example's own SKS file (examples/Character.sks)
//   BM_StartUpLargest   the same mesh with a skeleton at the format's limits,
//                       written by the program's own writer: 65535 skeleton
//                       vertices on the mesh's vertices, 65535 bones, each joining
//                       neighbours and linking one mesh vertex
//
// The target: the largest file starts within 1.2 times the example's time,
// measured in the same run. Without a display the windows go to Qt's offscreen
// platform; under xvfb-run set QT_QPA_PLATFORM=xcb to draw through X.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/ViewImage.h"
#include "files/SksFile.h"
#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"
#include "support/ScriptedDialogs.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_startup";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the program
  return *app;
}

const std::string kExamples = MARLO_EXAMPLES;

// Tells when the view image has been painted.
class TFirstPaint : public QObject {
 public:
  bool Painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted = true;
    return QObject::eventFilter(watched, event);
  }
};

struct TFiles {
  QTemporaryDir dir;
  std::string largest;

  TFiles() {
    const std::vector<uint8_t> example = ReadWholeFile(kExamples + "/Character.sks");
    TRig rig;
    float maxHeight = 0;
    if (!ParseSkeletonFile(example, rig, maxHeight)) throw std::logic_error("the example is no SKS file");
    const TMesh& mesh = rig.Mesh;
    TRig largestRig;
    largestRig.Mesh = mesh;
    TSkeleton& largestSkel = largestRig.Skeleton;
    const int n = TSkeleton::kMaxBones;
    largestSkel.SkelVertexCount = uint16_t(n);
    for (int i = 0; i < n; ++i) largestSkel.SkelVertices[i] = mesh.Vertices[size_t(i % mesh.VertexCount)];
    largestSkel.BoneCount = uint16_t(n);
    for (int b = 0; b < n; ++b) {
      TBone& bone = largestSkel.Bones[b];
      bone.StartVertex = uint16_t(b);
      bone.EndVertex = uint16_t((b + 1) % n);
      const uint16_t link = uint16_t(b % mesh.VertexCount);
      largestSkel.SetLinks(b, std::span(&link, 1));
    }
    largest = dir.filePath("Largest.sks").toStdString();
    WriteFileSafely(largest, EncodeSks(largestRig));
  }
};

const TFiles& Files() {
  static const TFiles files;
  return files;
}

void StartUp(benchmark::State& state, const std::string& path) {
  App();
  const TScreenSize screen{1280, 1024};
  for (auto _ : state) {
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = {kExamples + "/Character.bmp"};
    TFirstPaint firstPaint;
    const auto start = std::chrono::steady_clock::now();
    auto program = std::make_unique<TProgram>(dialogs, screen);
    if (program->Start(path).Kind != TStartUpResult::kModeller) {
      state.SkipWithError("the start-up did not open the modeller");
      break;
    }
    program->Modeller.viewImage->installEventFilter(&firstPaint);
    program->Modeller.show();
    while (!firstPaint.Painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    program->Modeller.redrawTimer->stop();
    program.reset();
    QApplication::processEvents();
  }
}

void BM_StartUpExample(benchmark::State& state) { StartUp(state, kExamples + "/Character.sks"); }
BENCHMARK(BM_StartUpExample)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartUpLargest(benchmark::State& state) { StartUp(state, Files().largest); }
BENCHMARK(BM_StartUpLargest)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

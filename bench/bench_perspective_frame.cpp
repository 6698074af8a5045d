// One perspective frame of the largest mesh the files can hold (65535 vertices,
// 65535 triangles) on Mesa through an EGL pbuffer, finished with glFinish,
// beside the same triangles sent by one vertex-array call, timed by the wall
// clock (llvmpipe draws on threads of its own). The frame timer
// ticks every 100 ms; the frame must fit well inside it.
//
//   BM_PerspectiveFrame            DrawPerspectiveFrame from the mesh's tables, as
//                                  the modeller calls it: the arrays built every frame
//   BM_PerspectiveFrameKeptArrays  the same frame from arrays built once
//   BM_TriangleByTriangle          the same triangles, one glBegin/glEnd pair each
//   BM_OneVertexArrayCall          the baseline: one glDrawArrays of ready arrays
//
// Before anything is timed, the frame, its kept-arrays form and the baseline must
// give the pixels of one glBegin/glEnd pair per triangle, or the program fails.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/EglSurface.h"
#include "support/TriangleByTriangle.h"
#include "views/PerspectiveFrame.h"

namespace {

constexpr int kRows = 257, kColumns = 255;  // 65535 vertices
constexpr int kTriangles = 65535;
constexpr int kWidth = 1024, kHeight = 768;

struct TScene {
  TEglSurface Egl;
  bool Ok = false;
  std::vector<TVec3> Vertices, TexVertices;
  std::vector<TFace> Faces;
  TTextureGL Texture;
  TViewState Camera;
  float MaxHeight = 2;
  // the baseline's arrays: every corner written out, texture coordinates mapped
  std::vector<float> CornerPositions, CornerTexCoords;

  TScene() {
    // a closed tube of radius 0.5 and height 2 standing on the ground
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        double a = 2 * M_PI * c / kColumns;
        Vertices.push_back({float(0.5 * std::cos(a)), float(0.5 * std::sin(a)), float(2.0 * r / (kRows - 1))});
        TexVertices.push_back({float(c) / (kColumns - 1), float(r) / (kRows - 1), 0});
      }
    // one triangle of every quad, then the other halves until the limit
    const int quads = (kRows - 1) * kColumns;
    for (int i = 0; i < kTriangles; ++i) {
      int q = i % quads, r = q / kColumns, c = q % kColumns, c1 = (c + 1) % kColumns;
      auto at = [](int row, int col) { return static_cast<uint16_t>(row * kColumns + col); };
      if (i < quads) Faces.push_back({at(r, c), at(r, c1), at(r + 1, c1)});
      else Faces.push_back({at(r, c), at(r + 1, c1), at(r + 1, c)});
    }
    Texture.Width = Texture.Height = 256;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        Texture.Pixels.insert(Texture.Pixels.end(), {uint8_t(x), uint8_t(y), uint8_t((x / 32 + y / 32) % 2 * 255)});
    for (const TFace& f : Faces)
      for (int j = 0; j < 3; ++j) {
        const TVec3& v = Vertices[f[j]];
        const TVec3& t = TexVertices[f[j]];
        CornerPositions.insert(CornerPositions.end(), {v.x, v.y, v.z});
        CornerTexCoords.insert(CornerTexCoords.end(), {t.x, 1 - t.y});
      }
    Camera.CameraDistance = 10;
    BuildTexturedArrays(Kept, Vertices, Faces, TexVertices, Faces);
    Ok = Egl.Ok() && Egl.Resize(kWidth, kHeight);
    if (Ok) SetUpPerspective(&Texture);
  }

  TTexturedArrays Kept;

  void Frame() { DrawPerspectiveFrame(Camera, MaxHeight, Vertices, Faces, TexVertices, Faces); }
  void KeptFrame() { DrawPerspectiveFrame(Camera, MaxHeight, Kept); }
  void Reference() { DrawPerspectiveFrameTriangleByTriangle(Camera, MaxHeight, Vertices, Faces, TexVertices, Faces); }

  void Baseline() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    gluLookAt(Camera.CameraDistance, 0, 0, 0, 0, MaxHeight / 2.0, 0, 0, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, CornerPositions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, CornerTexCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Faces.size() * 3));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
  }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

// The ways that must give the reference picture, with the number of pixels in
// which each differs from it; empty when all agree.
std::string Disagreement() {
  TScene& s = Scene();
  s.Reference();
  const std::vector<uint32_t> reference = s.Egl.ReadPixels();
  size_t drawn = 0;
  for (const uint32_t p : reference) drawn += p != 0xFFFFFF;
  if (drawn == 0) return "the reference frame draws nothing";
  std::string text;
  auto compare = [&](const char* name, const std::vector<uint32_t>& pixels) {
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != reference[i];
    if (differing) text += std::string(name) + " differs in " + std::to_string(differing) + " pixels; ";
  };
  s.Frame();
  compare("DrawPerspectiveFrame", s.Egl.ReadPixels());
  s.KeptFrame();
  compare("DrawPerspectiveFrame with kept arrays", s.Egl.ReadPixels());
  s.Baseline();
  compare("the baseline", s.Egl.ReadPixels());
  return text;
}

void BM_PerspectiveFrame(benchmark::State& state) {
  TScene& s = Scene();
  for (auto _ : state) {
    s.Frame();
    glFinish();
  }
  state.counters["triangles"] = static_cast<double>(s.Faces.size());
}

void BM_PerspectiveFrameKeptArrays(benchmark::State& state) {
  TScene& s = Scene();
  for (auto _ : state) {
    s.KeptFrame();
    glFinish();
  }
}

void BM_TriangleByTriangle(benchmark::State& state) {
  TScene& s = Scene();
  for (auto _ : state) {
    s.Reference();
    glFinish();
  }
}

void BM_OneVertexArrayCall(benchmark::State& state) {
  TScene& s = Scene();
  for (auto _ : state) {
    s.Baseline();
    glFinish();
  }
}

BENCHMARK(BM_PerspectiveFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_PerspectiveFrameKeptArrays)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_TriangleByTriangle)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_OneVertexArrayCall)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Scene().Ok) {
    std::fprintf(stderr, "bench_perspective_frame: %s\n", Scene().Egl.Error().c_str());
    return 1;
  }
  const std::string disagreement = Disagreement();
  if (!disagreement.empty()) {
    std::fprintf(stderr, "bench_perspective_frame: %s\n", disagreement.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

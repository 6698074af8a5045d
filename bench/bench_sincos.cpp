// The pose's batch sine and cosine beside the C library's sincos, which the pose
// calls once an angle today, on the angles of the largest skeleton the files can
// hold: 65535 bones, three angles each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rig/SinCos.h"

namespace {

constexpr size_t kAngles = 65535 * 3;

// within two turns either way, as an animation's angles are
std::vector<float> Angles() {
  std::vector<float> angles(kAngles);
  uint32_t state = 7;
  for (float& a : angles) {
    state = state * 1664525u + 1013904223u;
    a = (float(state >> 8) / float(1 << 24) * 2 - 1) * float(2 * M_PI);
  }
  return angles;
}

void RunBatch(benchmark::State& state, TSinCosLanes lanes) {
  const std::vector<float> angles = Angles();
  std::vector<float> sines(kAngles), cosines(kAngles);
  for (auto _ : state) {
    SinCosBatch(angles, sines, cosines, lanes);
    benchmark::DoNotOptimize(sines.data());
    benchmark::DoNotOptimize(cosines.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAngles));
}

void BM_SinCosBatch(benchmark::State& state) { RunBatch(state, TSinCosLanes::kBest); }
BENCHMARK(BM_SinCosBatch)->Unit(benchmark::kMicrosecond);

void BM_SinCosBatchPortable(benchmark::State& state) { RunBatch(state, TSinCosLanes::kPortable); }
BENCHMARK(BM_SinCosBatchPortable)->Unit(benchmark::kMicrosecond);

// the baseline: one glibc sincos an angle, in double as the pose takes it
void BM_GlibcSincos(benchmark::State& state) {
  const std::vector<float> angles = Angles();
  std::vector<double> sines(kAngles), cosines(kAngles);
  for (auto _ : state) {
    for (size_t i = 0; i < kAngles; ++i) ::sincos(double(angles[i]), &sines[i], &cosines[i]);
    benchmark::DoNotOptimize(sines.data());
    benchmark::DoNotOptimize(cosines.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAngles));
}
BENCHMARK(BM_GlibcSincos)->Unit(benchmark::kMicrosecond);

}  // namespace

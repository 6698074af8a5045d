// The pose's batch sine and cosine against the C library's double sin and cos
// for every float of the fast path (|x| < 65536, all of [-2pi, 2pi] among them),
// on both paths: a program of its own, this file compiled optimised and without
// the sanitizers (tests/CMakeLists.txt; the code under test keeps them), so that
// its two billion comparisons take about a minute on a busy machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/FloatUlps.h"
#include "platform/WorkerPool.h"
#include "rig/SinCos.h"

namespace {

struct TFindings {
  std::mutex Mutex;
  double Worst = 0;
  uint32_t WorstBits = 0;
  uint64_t Wrong = 0;  // less accurate than an ulp, not odd or even, or the paths differ
  std::string First;

  void Add(double worst, uint32_t worstBits, uint64_t wrong, const std::string& first) {
    std::lock_guard lock(Mutex);
    if (worst > Worst) Worst = worst, WorstBits = worstBits;
    if (wrong && First.empty()) First = first;
    Wrong += wrong;
  }
};

// The positive floats below the limit against the double reference; each
// negative one must give the sine negated and the cosine unchanged, bit for
// bit, which makes it as accurate as its positive twin.
TEST(SinCosBatch, EveryFloatOfTheFastRangeIsWithinAnUlpOnBothPaths) {
  const uint32_t end = BitsOf(kSinCosFastLimit);
  ASSERT_GT(end, BitsOf(float(2 * M_PI)));
  constexpr uint32_t kChunk = 1u << 16;
  TFindings findings;
  TWorkerPool::Shared().Run((end + kChunk - 1) / kChunk, [&](size_t chunk) {
    const uint32_t first = uint32_t(chunk) * kChunk;
    const uint32_t n = std::min(kChunk, end - first);
    // one set of buffers a thread: the allocator's large blocks would cost more than the chunk
    thread_local std::vector<float> angles, sines, cosines, portableSines, portableCosines;
    for (std::vector<float>* buffer : {&angles, &sines, &cosines, &portableSines, &portableCosines})
      buffer->resize(2 * size_t(n));
    for (uint32_t i = 0; i < n; ++i) {
      angles[i] = FloatOf(first + i);
      angles[n + i] = -angles[i];
    }
    SinCosBatch(angles, sines, cosines);
    SinCosBatch(angles, portableSines, portableCosines, TSinCosLanes::kPortable);
    double worst = 0;
    uint32_t worstBits = 0;
    uint64_t wrong = 0;
    std::string firstWrong;
    for (uint32_t i = 0; i < n; ++i) {
      double s, c;
      ::sincos(double(angles[i]), &s, &c);
      const double error = std::max(UlpError(sines[i], s), UlpError(cosines[i], c));
      if (error > worst) worst = error, worstBits = first + i;
      bool ok = error < 1;
      ok = ok && BitsOf(sines[n + i]) == BitsOf(-sines[i]) && BitsOf(cosines[n + i]) == BitsOf(cosines[i]);
      for (const uint32_t k : {i, n + i})
        ok = ok && BitsOf(sines[k]) == BitsOf(portableSines[k]) && BitsOf(cosines[k]) == BitsOf(portableCosines[k]);
      if (!ok && wrong++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "x = %a: sin %a cos %a (-x: %a %a; portable %a %a) for %a %a",
                      double(angles[i]), double(sines[i]), double(cosines[i]), double(sines[n + i]),
                      double(cosines[n + i]), double(portableSines[i]), double(portableCosines[i]), s, c);
        firstWrong = text;
      }
    }
    findings.Add(worst, worstBits, wrong, firstWrong);
  });
  EXPECT_EQ(findings.Wrong, 0u) << "the first: " << findings.First;
  EXPECT_LT(findings.Worst, 1.0) << "at x = " << FloatOf(findings.WorstBits);
  RecordProperty("worst_ulp", std::to_string(findings.Worst));
}

}  // namespace

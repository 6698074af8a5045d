// The pose takes each angle's sine and cosine from one sincos call where the C
// library's gives the bits of its sin and cos. What the pose must keep is those
// bits: every path of the pose, and the first walk, rounds alike only if they
// are the same (GCC itself turns a sin and a cos of one argument into sincos).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "platform/WorkerPool.h"
#include "rig/Pose.h"

namespace {

// volatile, so that the compiler makes no sincos call of the two
double (*volatile gSin)(double) = ::sin;
double (*volatile gCos)(double) = ::cos;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// "" when AngleSinCos gives the bits of sin and cos for the float with these bits.
std::string Mismatch(uint32_t bits) {
  const float angle = FloatOf(bits);
  double s = 0, c = 0;
  AngleSinCos(angle, s, c);
  if (SameBits(s, gSin(angle)) && SameBits(c, gCos(angle))) return "";
  char text[96];
  std::snprintf(text, sizeof text, "angle bits %08x: sin %a cos %a instead of %a %a", unsigned(bits), s, c,
                gSin(angle), gCos(angle));
  return text;
}

// The guard in the suite: a few hundred thousand float arguments of every kind
// (random bit patterns, so every binade, NaNs and infinities among them; and
// the angles an animation holds, within a few turns of 0).
TEST(AngleSinCos, GivesTheBitsOfSinAndCos) {
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(Mismatch(next()), "");
  for (int i = 0; i < 100000; ++i) {
    const float angle = float(int32_t(next() >> 8) - (1 << 23)) / float(1 << 20);  // -8 .. 8
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    ASSERT_EQ(Mismatch(bits), "");
  }
  for (const float special : {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()}) {
    uint32_t bits;
    std::memcpy(&bits, &special, sizeof bits);
    EXPECT_EQ(Mismatch(bits), "");
  }
}

void TwoCalls(double x, double* s, double* c) { *s = gSin(x), *c = gCos(x); }
// off by one unit in the last place, only in one argument range each
void SinOffNearPi(double x, double* s, double* c) {
  TwoCalls(x, s, c);
  if (std::fabs(x) > 3 && std::fabs(x) < 3.5) *s = std::nextafter(*s, 2.0);
}
void CosOffForHugeArguments(double x, double* s, double* c) {
  TwoCalls(x, s, c);
  if (std::fabs(x) > 1e30) *c = std::nextafter(*c, 2.0);
}
void InfinityGivesZero(double x, double* s, double* c) {
  TwoCalls(x, s, c);
  if (std::isinf(x)) *s = *c = 0;
}
void FloatPrecision(double x, double* s, double* c) {
  float fs, fc;
  ::sincosf(float(x), &fs, &fc);
  *s = fs, *c = fc;
}

// The start-up check takes a candidate that agrees and refuses one that is
// wrong anywhere in its sample; what it gives then still has the bits of the two
// calls.
TEST(AngleSinCos, TheCheckRefusesACandidateWrongAnywhereInItsSample) {
  EXPECT_EQ(CheckedSinCos(TwoCalls), TSinCos(TwoCalls));
  for (const TSinCos wrong : {SinOffNearPi, CosOffForHugeArguments, InfinityGivesZero, FloatPrecision}) {
    const TSinCos chosen = CheckedSinCos(wrong);
    EXPECT_NE(chosen, wrong);
    for (const double x : {0.25, 3.25, -3.25, 1e31, std::numeric_limits<double>::infinity()}) {
      double s, c;
      chosen(x, &s, &c);
      EXPECT_TRUE(SameBits(s, gSin(x)) && SameBits(c, gCos(x))) << x;
    }
  }
}

// Every one of the 2^32 floats, for AngleSinCos and for the C library's sincos
// itself: about a minute on 8 cores in a Release build, three under the
// sanitizers, too long for the suite. Run it after a change of the C library with
//   core_tests --gtest_also_run_disabled_tests --gtest_filter='AngleSinCos.DISABLED_*'
TEST(AngleSinCos, DISABLED_GivesTheBitsOfSinAndCosForEveryFloat) {
  TWorkerPool pool(std::max(1u, std::thread::hardware_concurrency()) - 1);
  std::atomic<uint64_t> mismatches{0};
  std::atomic<uint32_t> first{0xffffffffu};
  pool.Run(size_t(1) << 16, [&](size_t chunk) {
    uint64_t found = 0;
    for (uint32_t low = 0; low < (1u << 16); ++low) {
      const uint32_t bits = uint32_t(chunk) << 16 | low;
      const double x = FloatOf(bits);
      double s, c, ps, pc;
      AngleSinCos(FloatOf(bits), s, c);
      ::sincos(x, &ps, &pc);
      const double ws = gSin(x), wc = gCos(x);
      if (!SameBits(s, ws) || !SameBits(c, wc) || !SameBits(ps, ws) || !SameBits(pc, wc)) {
        ++found;
        for (uint32_t seen = first.load(); bits < seen && !first.compare_exchange_weak(seen, bits);) {
        }
      }
    }
    mismatches += found;
  });
  EXPECT_EQ(mismatches.load(), 0u) << "the first at bits " << std::hex << first.load();
}

}  // namespace

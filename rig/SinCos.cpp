#include "rig/SinCos.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The method, four angles at a time in double precision:
//   k = the integer nearest x * 2/pi, r = x - k pi/2, |r| <= pi/4 (a hair more
//   where x * 2/pi rounds across a half);
//   sin r and cos r by their Taylor polynomials, then swapped and negated by k mod 4.
// Error of the double results, relative to the exact values:
//   - the reduction: pi/2 = kPio2Hi + kPio2Lo, kPio2Hi with 33 significant bits,
//     so k kPio2Hi is exact for |k| < 2^20 (|x| < 65536 gives |k| <= 41722), and
//     so is x - k kPio2Hi (the two lie within a factor 2 of each other for k != 0);
//     k kPio2Lo and the last subtraction round, and kPio2Lo misses pi/2 by 2^-53
//     of itself: about 6e-22 absolute, against the smallest |r| of a float x in
//     range (4.2e-9, at x = 252.898209), a relative error below 1e-12;
//   - the polynomials, only as long as the float the result is rounded to needs:
//     sin to r^9 leaves r^11/11!, relative r^10/11! < 2.3e-9 at |r| = 0.786;
//     cos to r^10 leaves r^12/12! < 1.2e-10, relative 1.7e-10 against
//     cos r >= 0.70;
//   - the Horner steps: a few units of 2^-53.
// So each double is within 2.4e-9 of the exact value, relatively. Rounded to
// float it is within half an ulp plus 2.4e-9 |value| <= (0.5 + 0.041) ulp of it
// (an ulp is at least 2^-24 of a float's magnitude): less than one ulp. Both
// polynomials stay within [-1, 1] in rounded arithmetic (cos r = 1 + z q and sin r =
// r (1 + z p) with z >= 0 and p, q < 0, and |r| < 1), so their floats do too.

namespace {

// 4 doubles; without AVX the compiler makes two SSE2 operations of each.
// An operation with a scalar applies it to every lane.
typedef double TQuad __attribute__((vector_size(32)));
typedef uint64_t TQuadBits __attribute__((vector_size(32)));
typedef float TQuadFloat __attribute__((vector_size(16)));
typedef int32_t TQuadInt __attribute__((vector_size(16)));

constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPio2Hi = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
constexpr double kPio2Lo = 6.07710050650619224932e-11;  // pi/2 - kPio2Hi
// adding it rounds a double below 2^51 in magnitude to an integer, which the low
// bits of the sum then hold
constexpr double kRoundingShift = 0x1.8p52;

// (-1)^n / (2n+1)! and (-1)^n / (2n)!, rounded to double
constexpr double kS1 = -1.66666666666666666667e-01, kS2 = 8.33333333333333333333e-03,
                 kS3 = -1.98412698412698412698e-04, kS4 = 2.75573192239858906526e-06;
constexpr double kC1 = -5.0e-01, kC2 = 4.16666666666666666667e-02, kC3 = -1.38888888888888888889e-03,
                 kC4 = 2.48015873015873015873e-05, kC5 = -2.75573192239858906526e-07;

// Below this magnitude x * 2/pi < 0.49975 rounds to k = +0, so r = (x - 0) - 0
// is x itself (-0 included) and the quarter turn is the first: the steps of
// QuadSinCos that reduce x and pick the quarter change no bit, and
// SmallQuadSinCos leaves them out.
constexpr float kSinCosSmallLimit = 0.785f;

// sin r = r (1 + z p), not r + r z p: -0 keeps its sign; cos r = 1 + z q.
[[gnu::always_inline]] inline void SinCosOfReduced(const TQuad& r, TQuad& sinR, TQuad& cosR) {
  const TQuad z = r * r;
  sinR = r * (1.0 + z * (kS1 + z * (kS2 + z * (kS3 + z * kS4))));
  cosR = 1.0 + z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * kC5))));
}

// Four angles, each with |x| <= kSinCosSmallLimit.
[[gnu::always_inline]] inline void SmallQuadSinCos(const float* angles, float* sines, float* cosines) {
  TQuadFloat in;
  std::memcpy(&in, angles, sizeof in);
  const TQuad r = __builtin_convertvector(in, TQuad);
  TQuad sinR, cosR;
  SinCosOfReduced(r, sinR, cosR);
  const TQuadFloat s = __builtin_convertvector(sinR, TQuadFloat);
  const TQuadFloat c = __builtin_convertvector(cosR, TQuadFloat);
  std::memcpy(sines, &s, sizeof s);
  std::memcpy(cosines, &c, sizeof c);
}

// Four angles, each with |x| < kSinCosFastLimit; other lanes give garbage that
// the caller replaces.
[[gnu::always_inline]] inline void QuadSinCos(const float* angles, float* sines, float* cosines) {
  TQuadFloat in;
  std::memcpy(&in, angles, sizeof in);
  const TQuad x = __builtin_convertvector(in, TQuad);
  const TQuad shifted = x * kTwoOverPi + kRoundingShift;
  const TQuad k = shifted - kRoundingShift;
  const TQuad r = (x - k * kPio2Hi) - k * kPio2Lo;
  TQuad sinR, cosR;
  SinCosOfReduced(r, sinR, cosR);

  // k mod 4 picks the quarter turn: sin x = sin r, cos r, -sin r, -cos r and
  // cos x = cos r, -sin r, -cos r, sin r for k = 0, 1, 2, 3
  // (a cast between vector types of one size keeps the bits)
  const TQuadBits quarter = (TQuadBits)shifted;
  const auto odd = (quarter & 1) != 0;
  const TQuadBits sinSign = (quarter & 2) << 62;
  const TQuadBits cosSign = ((quarter + 1) & 2) << 62;
  const TQuad sinPick = odd ? cosR : sinR;
  const TQuad cosPick = odd ? sinR : cosR;
  const TQuad sinX = (TQuad)((TQuadBits)sinPick ^ sinSign);
  const TQuad cosX = (TQuad)((TQuadBits)cosPick ^ cosSign);

  const TQuadFloat s = __builtin_convertvector(sinX, TQuadFloat);
  const TQuadFloat c = __builtin_convertvector(cosX, TQuadFloat);
  std::memcpy(sines, &s, sizeof s);
  std::memcpy(cosines, &c, sizeof c);
}

// Large, infinite and NaN angles.
void SlowSinCos(float angle, float& s, float& c) {
  s = static_cast<float>(std::sin(double(angle)));
  c = static_cast<float>(std::cos(double(angle)));
}

bool InFastRange(float angle) { return std::fabs(angle) < kSinCosFastLimit; }  // false for NaN

// The magnitudes of four angles as integers, which order as the magnitudes do
// (NaNs above infinity).
[[gnu::always_inline]] inline TQuadInt MagnitudeBits(const float* angles) {
  TQuadInt bits;
  std::memcpy(&bits, angles, sizeof bits);
  return bits & 0x7fffffff;
}

// Whether all four magnitudes lie below `limit` (a float's bits), in one test.
[[gnu::always_inline]] inline bool AllBelow(TQuadInt magnitudes, int32_t limit) {
  const TQuadInt out = magnitudes >= limit;
#if defined(__SSE2__)
  return _mm_movemask_ps(_mm_castsi128_ps((__m128i)out)) == 0;
#else
  return (out[0] | out[1] | out[2] | out[3]) == 0;
#endif
}

[[gnu::always_inline]] inline void SlowLanes(const float* angles, float* sines, float* cosines, size_t n) {
  for (size_t j = 0; j < n; ++j)
    if (!InFastRange(angles[j])) SlowSinCos(angles[j], sines[j], cosines[j]);
}

[[gnu::always_inline]] inline void Batch(const float* __restrict angles, float* __restrict sines,
                                         float* __restrict cosines, size_t n) {
  size_t i = 0;
  constexpr int32_t kSmallBits = std::bit_cast<int32_t>(kSinCosSmallLimit);
  constexpr int32_t kFastBits = std::bit_cast<int32_t>(kSinCosFastLimit);
  for (; i + 4 <= n; i += 4) {
    const TQuadInt magnitudes = MagnitudeBits(angles + i);
    if (AllBelow(magnitudes, kSmallBits + 1)) {
      SmallQuadSinCos(angles + i, sines + i, cosines + i);
      continue;
    }
    QuadSinCos(angles + i, sines + i, cosines + i);
    if (!AllBelow(magnitudes, kFastBits)) SlowLanes(angles + i, sines + i, cosines + i, 4);
  }
  if (i == n) return;
  float in[4] = {0, 0, 0, 0}, s[4], c[4];
  std::memcpy(in, angles + i, (n - i) * sizeof(float));
  QuadSinCos(in, s, c);
  for (size_t j = 0; i + j < n; ++j) {
    if (InFastRange(in[j])) {
      sines[i + j] = s[j];
      cosines[i + j] = c[j];
    } else {
      SlowSinCos(in[j], sines[i + j], cosines[i + j]);
    }
  }
}

void PortableBatch(const float* angles, float* sines, float* cosines, size_t n) { Batch(angles, sines, cosines, n); }

[[gnu::target("avx2")]] void Avx2Batch(const float* angles, float* sines, float* cosines, size_t n) {
  Batch(angles, sines, cosines, n);
}

}  // namespace

void SinCosBatch(std::span<const float> angles, std::span<float> sines, std::span<float> cosines,
                 TSinCosLanes lanes) {
  if (sines.size() != angles.size() || cosines.size() != angles.size())
    throw std::invalid_argument("SinCosBatch: the spans differ in size");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (lanes == TSinCosLanes::kBest && avx2)
    Avx2Batch(angles.data(), sines.data(), cosines.data(), angles.size());
  else
    PortableBatch(angles.data(), sines.data(), cosines.data(), angles.size());
}

// The pose's batch sine and cosine: its slow angles, its lengths and the pose
// tolerance its header states (SinCosEveryFloatTest checks every fast angle).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/FloatUlps.h"
#include "rig/PoseSteps.h"
#include "rig/SinCos.h"

namespace {

// Past the fast range the C library answers: still within an ulp, and finite
// in [-1, 1]; an infinite or NaN angle gives NaN.
TEST(SinCosBatch, LargeInfiniteAndNanAngles) {
  std::vector<float> angles = {kSinCosFastLimit, 65537.0f, 1e6f, 105414350.0f, 1e20f, 1e30f,
                               std::numeric_limits<float>::max()};
  for (uint32_t bits = BitsOf(kSinCosFastLimit); bits < 0x7f800000u; bits += 0x3f1d3) angles.push_back(FloatOf(bits));
  for (size_t i = 0, n = angles.size(); i < n; ++i) angles.push_back(-angles[i]);
  std::vector<float> sines(angles.size()), cosines(angles.size());
  SinCosBatch(angles, sines, cosines);
  for (size_t i = 0; i < angles.size(); ++i) {
    const double x = angles[i];
    EXPECT_LT(UlpError(sines[i], std::sin(x)), 1.0) << x;
    EXPECT_LT(UlpError(cosines[i], std::cos(x)), 1.0) << x;
    EXPECT_TRUE(std::fabs(sines[i]) <= 1 && std::fabs(cosines[i]) <= 1) << x;
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (const float x : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                        FloatOf(0x7f800001u)}) {
    for (const TSinCosLanes lanes : {TSinCosLanes::kBest, TSinCosLanes::kPortable}) {
      float s = 0, c = 0;
      SinCosBatch({&x, 1}, {&s, 1}, {&c, 1}, lanes);
      EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
    }
  }
}

// A batch of any length, with slow angles anywhere in it, gives each angle
// what a batch of that angle alone gives: the four-lane blocks, the slow
// lanes among them and the short tail all land in their own places, and a
// block of small angles (the second) has the bits the same angles get among
// large ones.
TEST(SinCosBatch, AnyLengthWithSlowAnglesAnywhere) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t length = 0; length <= 11; ++length) {
    for (size_t slow = 0; slow <= length; ++slow) {  // slow == length: none
      std::vector<float> angles(length);
      for (size_t i = 0; i < length; ++i) angles[i] = i / 4 == 1 ? float(i) * 0.13f - 0.52f : float(i) * 0.7f - 3;
      if (slow < length) angles[slow] = slow % 2 ? 1e9f : nan;
      for (const TSinCosLanes lanes : {TSinCosLanes::kBest, TSinCosLanes::kPortable}) {
        std::vector<float> sines(length + 1, 7), cosines(length + 1, 7);  // one more: must stay untouched
        SinCosBatch(angles, std::span(sines).first(length), std::span(cosines).first(length), lanes);
        EXPECT_EQ(sines[length], 7);
        EXPECT_EQ(cosines[length], 7);
        for (size_t i = 0; i < length; ++i) {
          float s, c;
          SinCosBatch({&angles[i], 1}, {&s, 1}, {&c, 1}, lanes);
          const std::string where = "length " + std::to_string(length) + ", slow " + std::to_string(slow) +
                                    ", angle " + std::to_string(i);
          EXPECT_EQ(BitsOf(sines[i]), BitsOf(s)) << where;
          EXPECT_EQ(BitsOf(cosines[i]), BitsOf(c)) << where;
          EXPECT_TRUE(std::isnan(angles[i]) ? std::isnan(s) : std::fabs(s - std::sin(angles[i])) < 1e-6) << where;
        }
      }
    }
  }
  std::vector<float> three(3), two(2);
  EXPECT_THROW(SinCosBatch(three, two, three), std::invalid_argument);
  EXPECT_THROW(SinCosBatch(three, three, two), std::invalid_argument);
}

// Four angles of small magnitude at once give the bits each of them gets in a
// block with larger angles: a pose's angles fall into blocks as its bones do,
// and every pose path must round alike. Both signs, zeros and the magnitudes up
// to 0.8, densely.
TEST(SinCosBatch, SmallAnglesHaveTheirBitsAmongLargeOnes) {
  std::vector<float> small;
  for (uint32_t bits = 0; bits <= BitsOf(0.8f); bits += 0x1ff3)
    small.push_back(FloatOf(bits)), small.push_back(-FloatOf(bits));
  small.resize(small.size() / 4 * 4);
  std::vector<float> mixed;  // each small angle beside three large ones
  for (const float a : small) mixed.insert(mixed.end(), {a, 2.5f, -1.0f, 3.0f});
  for (const TSinCosLanes lanes : {TSinCosLanes::kBest, TSinCosLanes::kPortable}) {
    std::vector<float> sines(small.size()), cosines(small.size()), mixedSines(mixed.size()),
        mixedCosines(mixed.size());
    SinCosBatch(small, sines, cosines, lanes);
    SinCosBatch(mixed, mixedSines, mixedCosines, lanes);
    size_t differ = 0;
    for (size_t i = 0; i < small.size(); ++i)
      differ += BitsOf(sines[i]) != BitsOf(mixedSines[4 * i]) || BitsOf(cosines[i]) != BitsOf(mixedCosines[4 * i]);
    EXPECT_EQ(differ, 0u) << "of " << small.size() << ", lanes " << int(lanes);
  }
}

// The worst case of the pose tolerance: one vertex turned 3 x 65535 times
// about one pivot by the angle whose float cosine and sine stretch a turn the
// most, so that every turn's error points the same way. The two poses part by
// less than the bound, and by more than a tenth of it: the bound is near what
// a chain can do.
TEST(PoseTolerance, BoundsTheLongestChainAndIsNearItsWorstCase) {
  std::vector<float> angles;
  for (float a = 0.5f; a < 1.0f; a = std::nextafter(a, 2.0f)) angles.push_back(a);
  std::vector<float> sines(angles.size()), cosines(angles.size());
  SinCosBatch(angles, sines, cosines);
  size_t pick = 0;
  double stretch = 0;  // how much longer than 1 the turned unit vector is, to first order
  for (size_t i = 0; i < angles.size(); ++i) {
    const double c = std::cos(double(angles[i])), s = std::sin(double(angles[i]));
    const double e = c * (cosines[i] - c) + s * (sines[i] - s);
    if (e > stretch) stretch = e, pick = i;
  }
  const double refC = std::cos(double(angles[pick])), refS = std::sin(double(angles[pick]));

  constexpr size_t kBones = 65535;
  float refU = 1, refV = 0, u = 1, v = 0;
  double largest = 1, distance = 1;
  for (size_t turn = 0; turn < 3 * kBones; ++turn) {
    posesteps::TurnInPlane(refU, refV, 0, 0, refC, refS);
    posesteps::TurnInPlane(u, v, 0, 0, cosines[pick], sines[pick]);
    largest = std::max({largest, double(std::fabs(refU)), double(std::fabs(refV)), double(std::fabs(u)),
                        double(std::fabs(v))});
    distance = std::max({distance, std::hypot(double(refU), double(refV)), std::hypot(double(u), double(v))});
  }
  const double apart = std::hypot(double(u) - refU, double(v) - refV);
  const double bound = PoseTolerance(kBones, distance, largest);
  EXPECT_LT(apart, bound);
  EXPECT_GT(apart, bound / 10);
  EXPECT_NEAR(PoseToleranceFactor(kBones), 0.01671, 0.00001);
}

}  // namespace

#pragma once
#include <cmath>
#include <cstddef>
#include <span>

// The sine and cosine of many float angles at once, for the pose (a display:
// no file holds it, so it need not keep the C library's bits).
//
// Accuracy: every result is a float less than one unit in the last place (ulp)
// from the exact sine or cosine of the angle, so it is the correctly rounded
// float or one of its two neighbours. Angles of magnitude below kSinCosFastLimit,
// which is every angle a pose meets, go four at a time through our own
// polynomials in double precision (see SinCos.cpp for the error bound); each of
// those floats is checked against the C library's double sine and cosine. Larger
// angles take the C library's double sin and cos, rounded to float. Every result
// is finite and within [-1, 1], except that an infinite or NaN angle gives NaN
// for both.
//
// The bits do not depend on the processor: the four-lane path with AVX2 and the
// two-lane path without it do the same double operations in the same order
// (no fused multiply-adds).

inline constexpr float kSinCosFastLimit = 65536.0f;

// How SinCosBatch runs: with AVX2 where the processor has it, or the two-lane
// path every x86-64 has. Both give the same bits; the choice exists so that
// tests can run each.
enum class TSinCosLanes { kBest, kPortable };

// sines[i] := sin(angles[i]) and cosines[i] := cos(angles[i]) for every i. The
// three spans have one size (else std::invalid_argument); the outputs may not
// overlap the angles.
void SinCosBatch(std::span<const float> angles, std::span<float> sines, std::span<float> cosines,
                 TSinCosLanes lanes = TSinCosLanes::kBest);

// ---- comparing poses
//
// A pose that turns by these floats in place of the C library's double sine and
// cosine moves each vertex a little. Let eps = 2^-24: a sine or cosine below 1 in
// magnitude has an ulp of at most eps, so each float here is less than eps from
// the exact value (the double reference adds 2^-53, covered by rounding up).
// One plane turn by c, s then has the matrix of the exact turn plus
// E = [[dc, -ds], [ds, dc]], whose norm is sqrt(dc^2 + ds^2) < sqrt(2) eps =: a.
// Let e be how far apart a vertex lies in the two poses before a turn; after it
//   e' <= (1 + a) e + a D + sqrt(2) 2^-23 M = (1 + a) e + a (D + 2M),
// where D is the largest distance, in a turn's plane, from the vertex to the
// pivot it is turned about, M the largest magnitude of any coordinate either pose
// holds on the way, and the last term the two poses' roundings to float (each of
// half an ulp, an ulp of a coordinate being at most 2^-23 M). After K turns,
// from e = 0:
//   |difference| <= ((1 + a)^K - 1) (D + 2M),   K = 3 x the bones in the chain,
// Euclidean, so also per coordinate. For the longest chain, 65535 bones
// (K = 196605), the factor is 0.01671 (0.0000162 for 64 bones, 2.5e-7 for one).
// A model of the sizes the editor makes (coordinates within 100, so D <= 283 and
// M <= 100) stays within 8.1 of its posed place after 65535 bones in a chain and
// within 0.0078 after 64: a bound, reached only when every error points one way.
inline double PoseToleranceFactor(size_t chainBones) {
  const double a = std::sqrt(2.0) * 0x1p-24;
  return std::expm1(double(3 * chainBones) * std::log1p(a));
}

// The bound above for a vertex turned by a chain of `chainBones` bones.
inline double PoseTolerance(size_t chainBones, double pivotDistance, double largestCoordinate) {
  return PoseToleranceFactor(chainBones) * (pivotDistance + 2 * largestCoordinate);
}

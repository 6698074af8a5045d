#pragma once
// Floats by their bits, and how far a float lies from an exact value in ulps.
#include <cmath>
#include <cstdint>
#include <cstring>

inline float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The spacing of floats where the exact value t lies: a float f is less than one
// ulp from t, and so the correctly rounded float or a neighbour of it, when
// |f - t| < FloatSpacing(t) (at a power of two the spacing of the binade below
// it is the stricter one, and the one taken).
inline double FloatSpacing(double t) {
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits &= 0x7ffull << 52;  // |t| rounded down to a power of two
  if (bits < uint64_t(1023 - 126) << 52) return 0x1p-149;
  bits -= uint64_t(23) << 52;
  double spacing;
  std::memcpy(&spacing, &bits, sizeof spacing);
  return spacing;
}

// in float ulps of the exact value, from the double one
inline double UlpError(float f, double exact) { return std::fabs(double(f) - exact) / FloatSpacing(exact); }

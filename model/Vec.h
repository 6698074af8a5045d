#pragma once
#include <cstdint>

// A position in model units (z up) or a texture coordinate (u, v, w).
struct TVec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const TVec3&, const TVec3&) = default;
};

// A triangle: three 0-based indices into a vertex table.
struct TFace {
  uint16_t a = 0, b = 0, c = 0;
  uint16_t& operator[](int i) { return i == 0 ? a : (i == 1 ? b : c); }
  uint16_t operator[](int i) const { return i == 0 ? a : (i == 1 ? b : c); }
  friend bool operator==(const TFace&, const TFace&) = default;
};

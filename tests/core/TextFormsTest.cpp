/*
 * Fixes the exact texts made from coordinates, vertices, bones and the cursor. CoordText gives
 * four decimals and CoordText2 two; the vertex lines show four and the cursor line two for its
 * position, with whole numbers for the screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/TextForms.h"

namespace {

TEST(TextForms, CoordinateTexts) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Both texts are rounded from the float itself, not one from the other: -999.995f gives
  // -999.9950 but -999.99, where rounding the four-decimal text again would give -1000.00. The
  // minus is dropped once the rounded digits are all zero, so -0.00006f keeps it with four
  // decimals and loses it with two.
  struct {
    float value;
    const char* four;
    const char* two;
  } const cases[] = {
      {1.5f, "1.5000", "1.50"},
      {-0.25f, "-0.2500", "-0.25"},
      {0.0f, "0.0000", "0.00"},
      {-0.0f, "0.0000", "0.00"},
      {-0.00001f, "0.0000", "0.00"},        // rounds to zero: no minus
      {-0.00005f, "0.0000", "0.00"},        // the float lies just inside the tie
      {-0.00006f, "-0.0001", "0.00"},
      {0.123456f, "0.1235", "0.12"},
      {2.0f / 3.0f, "0.6667", "0.67"},
      {9.99996f, "10.0000", "10.00"},       // the carry runs into the integer part
      {-999.995f, "-999.9950", "-999.99"},  // the float lies just inside .995
      {-999.996f, "-999.9960", "-1000.00"},
      {0.125f, "0.1250", "0.13"},           // an exact tie goes away from zero
      {-0.375f, "-0.3750", "-0.38"},
      {0.03125f, "0.0313", "0.03"},
      {123456789.0f, "123456792.0000", "123456792.00"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.0000",
       "340282346638528859811704183484516925440.00"},
      {std::numeric_limits<float>::denorm_min(), "0.0000", "0.00"},
      {kInf, "inf", "inf"},
      {-kInf, "-inf", "-inf"},
      {std::nanf(""), "nan", "nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.four);
    EXPECT_EQ(CoordText(c.value), c.four);
    EXPECT_EQ(CoordText2(c.value), c.two);
  }
}

TEST(TextForms, Lines) {
  const TVec3 v{1.5f, 0.0f, 2.0f};
  EXPECT_EQ(VertexLine(v), "(1.5000;0.0000;2.0000)");
  // 1e-6 rounds to zero at four decimals, while the signs of the other two coordinates stay.
  EXPECT_EQ(VertexLine({-0.25f, 1e-6f, -3.0f}), "(-0.2500;0.0000;-3.0000)");
  EXPECT_EQ(BoneLine(0), "Bone 0");
  EXPECT_EQ(BoneLine(65534), "Bone 65534");
  EXPECT_EQ(BoneLine(65535), "Bone 65535");
  EXPECT_EQ(VertexChoiceLine(0, v), "-0. (1.5000;0.0000;2.0000)");
  EXPECT_EQ(VertexChoiceLine(12, {-1, -2, -3}), "-12. (-1.0000;-2.0000;-3.0000)");
  EXPECT_EQ(ConnectLine(17), "Vertex 17");
  EXPECT_EQ(CursorText({0.25f, 0.0f, -1.5f}, 312, 140),
            "Cursor position: (0.25;0.00;-1.50) Screen coord-s: (312;140)");
  EXPECT_EQ(CursorText({0, 0, 0}, -5, 0), "Cursor position: (0.00;0.00;0.00) Screen coord-s: (-5;0)");
}

}  // namespace

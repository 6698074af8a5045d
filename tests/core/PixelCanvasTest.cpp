#include "views/PixelCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kUntouched = 0xFF123456u;  // never a colour the canvas writes
constexpr int kPad = 3;                        // pixels of each row beyond the width

// A buffer with padding at the end of every row, so a write past the width shows.
struct TBuffer {
  int width, height;
  std::vector<uint32_t> pixels;
  TPixelCanvas canvas;
  TBuffer(int w, int h) : width(w), height(h), pixels(size_t((w + kPad) * h), kUntouched) {
    canvas.Attach(pixels.data(), w, h, w + kPad);
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y * (width + kPad) + x)]; }
  bool PaddingUntouched() const {
    for (int y = 0; y < height; ++y)
      for (int x = width; x < width + kPad; ++x)
        if (pixels[size_t(y * (width + kPad) + x)] != kUntouched) return false;
    return true;
  }
  // one character per pixel: '.' untouched, 'w' white, '#' black, 'r' red, '?' anything else
  std::string Picture() const {
    std::string s;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t p = At(x, y);
        s += p == kUntouched ? '.' : p == 0xFFFFFFFFu ? 'w' : p == 0xFF000000u ? '#'
                             : p == 0xFFFF0000u ? 'r' : '?';
      }
      s += '\n';
    }
    return s;
  }
  std::set<std::pair<int, int>> Touched() const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != kUntouched) s.insert({x, y});
    return s;
  }
};

std::string Rows(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) s += std::string(r) + '\n';
  return s;
}

// The walk of a line as plain arithmetic, unclipped: i*minor/major rounded,
// an exact half towards the start, end point excluded.
std::vector<std::pair<int64_t, int64_t>> ReferenceWalk(int64_t x0, int64_t y0, int64_t x1,
                                                       int64_t y1) {
  std::vector<std::pair<int64_t, int64_t>> out;
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  for (int64_t i = 0; i < n; ++i) {
    auto minor = [&](int64_t d) {
      const int64_t num = 2 * i * std::llabs(d) + n - 1;  // floor(i*|d|/n + 1/2), halves down
      return (d < 0 ? -1 : 1) * (num / (2 * n));
    };
    if (std::llabs(dx) >= std::llabs(dy)) out.push_back({x0 + (dx < 0 ? -i : i), y0 + minor(dy)});
    else out.push_back({x0 + minor(dx), y0 + (dy < 0 ? -i : i)});
  }
  return out;
}

TEST(PixelCanvas, LineStopsBeforeItsEndAndLeavesThePenThere) {
  TBuffer b(7, 5);
  b.canvas.MoveTo(1, 1);
  b.canvas.LineTo(5, 1);
  EXPECT_EQ(b.canvas.PenX(), 5);
  EXPECT_EQ(b.canvas.PenY(), 1);
  b.canvas.LineTo(5, 4);
  b.canvas.LineTo(5, 4);  // to the pen position itself: nothing
  EXPECT_EQ(b.Picture(), Rows({".......",
                               ".#####.",
                               ".....#.",
                               ".....#.",
                               "......."}));
  // the lines of a closed outline meet without a gap
  TBuffer t(6, 6);
  t.canvas.MoveTo(1, 1);
  t.canvas.LineTo(4, 1);
  t.canvas.LineTo(4, 4);
  t.canvas.LineTo(1, 1);
  EXPECT_EQ(t.Picture(), Rows({"......",
                               ".####.",
                               "..#.#.",
                               "...##.",
                               "....#.",
                               "......"}));
}

TEST(PixelCanvas, BresenhamPixelsAndHalves) {
  struct Case {
    int x0, y0, x1, y1;
    std::set<std::pair<int, int>> pixels;
  };
  const Case cases[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      // exact halves go towards the start point, so direction matters
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {5, 0, 0, 5, {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}}},
      {2, 5, 2, 0, {{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}},
  };
  for (const Case& c : cases) {
    TBuffer b(8, 8);
    b.canvas.MoveTo(c.x0, c.y0);
    b.canvas.LineTo(c.x1, c.y1);
    EXPECT_EQ(b.Touched(), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(PixelCanvas, EveryDirectionWalksOnePixelPerStepNearTheIdealLine) {
  const int c = 8;
  for (int x1 = 0; x1 <= 16; ++x1)
    for (int y1 = 0; y1 <= 16; ++y1) {
      TBuffer b(17, 17);
      b.canvas.MoveTo(c, c);
      b.canvas.LineTo(x1, y1);
      const auto touched = b.Touched();
      const int dx = x1 - c, dy = y1 - c, n = std::max(std::abs(dx), std::abs(dy));
      ASSERT_EQ(int(touched.size()), n) << x1 << "," << y1;
      if (n == 0) continue;
      EXPECT_TRUE(touched.count({c, c}));
      EXPECT_FALSE(touched.count({x1, y1}));
      for (auto [x, y] : touched) {
        // distance from the ideal line along the minor axis is at most a half
        const double t = std::abs(dx) >= std::abs(dy) ? double(x - c) / dx : double(y - c) / dy;
        EXPECT_GE(t, 0);
        EXPECT_LT(t, 1);
        const double ex = c + t * dx, ey = c + t * dy;
        EXPECT_LE(std::abs(x - ex), 0.5) << x1 << "," << y1;
        EXPECT_LE(std::abs(y - ey), 0.5) << x1 << "," << y1;
      }
    }
}

// Draws one line on a small buffer and compares with the reference walk cut to
// the buffer; true when they agree and nothing was written past the rows.
::testing::AssertionResult ClipsLikeTheReference(int x0, int y0, int x1, int y1, int width) {
  constexpr int kW = 6, kH = 5;
  TBuffer b(kW, kH);
  b.canvas.SetPenWidth(width);
  b.canvas.MoveTo(x0, y0);
  b.canvas.LineTo(x1, y1);
  std::set<std::pair<int, int>> expect;
  const int lo = (width - 1) / 2, hi = width / 2;
  for (auto [x, y] : ReferenceWalk(x0, y0, x1, y1))
    for (int64_t sy = y - lo; sy <= y + hi; ++sy)
      for (int64_t sx = x - lo; sx <= x + hi; ++sx)
        if (sx >= 0 && sx < kW && sy >= 0 && sy < kH) expect.insert({int(sx), int(sy)});
  if (b.Touched() == expect && b.PaddingUntouched()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "width " << width << ": " << x0 << "," << y0 << " -> "
                                       << x1 << "," << y1;
}

TEST(PixelCanvas, ClippingKeepsEveryPixelOfTheUnclippedWalk) {
  // every short line in and around the buffer, so that each edge is crossed
  // at every phase of the walk, exact halves included
  for (int width : {1, 2, 3})
    for (int x0 = -3; x0 <= 8; ++x0)
      for (int y0 = -3; y0 <= 7; ++y0)
        for (int x1 = -3; x1 <= 8; ++x1)
          for (int y1 = -3; y1 <= 7; ++y1) ASSERT_TRUE(ClipsLikeTheReference(x0, y0, x1, y1, width));
  // and long ones from far outside
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(-200, 200);
  for (int width : {1, 2})
    for (int n = 0; n < 500; ++n)
      ASSERT_TRUE(ClipsLikeTheReference(coord(rng), coord(rng), coord(rng), coord(rng), width));
}

// Long lines, inside the buffer and crossing its edges, walk exactly the pixels of
// the reference walk: the long walks are taken in two halves side by side, and
// the halves must meet without a gap or an overlap of another pixel.
TEST(PixelCanvas, LongLinesWalkTheReferencePixels) {
  constexpr int kW = 300, kH = 200;
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> x(-40, kW + 40), y(-40, kH + 40), inX(0, kW - 1), inY(0, kH - 1);
  for (int width : {1, 2})
    for (int n = 0; n < 400; ++n) {
      const bool inside = n % 2 == 0;
      const int x0 = inside ? inX(rng) : x(rng), y0 = inside ? inY(rng) : y(rng);
      const int x1 = inside ? inX(rng) : x(rng), y1 = inside ? inY(rng) : y(rng);
      TBuffer b(kW, kH);
      b.canvas.SetPenWidth(width);
      b.canvas.MoveTo(x0, y0);
      b.canvas.LineTo(x1, y1);
      std::set<std::pair<int, int>> expect;
      const int lo = (width - 1) / 2, hi = width / 2;
      for (auto [px, py] : ReferenceWalk(x0, y0, x1, y1))
        for (int64_t sy = py - lo; sy <= py + hi; ++sy)
          for (int64_t sx = px - lo; sx <= px + hi; ++sx)
            if (sx >= 0 && sx < kW && sy >= 0 && sy < kH) expect.insert({int(sx), int(sy)});
      ASSERT_EQ(b.Touched(), expect) << "width " << width << ": " << x0 << "," << y0 << " -> " << x1 << "," << y1;
      ASSERT_TRUE(b.PaddingUntouched());
    }
}

TEST(PixelCanvas, FarAwayLinesAreClippedExactlyAndQuickly) {
  // a walk over these lines pixel by pixel would take billions of steps
  TBuffer row(10, 4);
  row.canvas.MoveTo(INT_MIN, 2);
  row.canvas.LineTo(INT_MAX, 2);
  EXPECT_EQ(row.Picture(), Rows({"..........", "..........", "##########", ".........."}));

  TBuffer diag(6, 6);
  diag.canvas.MoveTo(-1000000000, -1000000000);
  diag.canvas.LineTo(1000000000, 1000000000);
  EXPECT_EQ(diag.Picture(), Rows({"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}));

  // slope 1 / 2e9: the one step of the minor axis is a half at x = 0, which
  // stays on the start's side, and the walk turns at x = 1
  TBuffer step(6, 3);
  step.canvas.MoveTo(-1000000000, 0);
  step.canvas.LineTo(1000000000, 1);
  EXPECT_EQ(step.Picture(), Rows({"#.....", ".#####", "......"}));

  // the extremes of the int range in every combination, both pen widths
  const int far[] = {INT_MIN, INT_MIN + 1, -1, 0, 3, INT_MAX - 1, INT_MAX};
  TBuffer all(5, 5);
  for (int width : {1, 2})
    for (int x0 : far)
      for (int y0 : far)
        for (int x1 : far)
          for (int y1 : far) {
            all.canvas.SetPenWidth(width);
            all.canvas.MoveTo(x0, y0);
            all.canvas.LineTo(x1, y1);
          }
  EXPECT_TRUE(all.PaddingUntouched());
}

TEST(PixelCanvas, PenWidthTwoStampsASquareRightAndDown) {
  TBuffer b(7, 6);
  b.canvas.SetPenWidth(2);
  b.canvas.MoveTo(1, 1);
  b.canvas.LineTo(4, 1);
  b.canvas.MoveTo(1, 3);
  b.canvas.LineTo(3, 5);
  EXPECT_EQ(b.Picture(), Rows({".......",
                               ".####..",
                               ".####..",
                               ".##....",
                               ".###...",
                               "..##..."}));
  // a 2-pixel line along the last row and column stays inside the buffer
  TBuffer edge(4, 4);
  edge.canvas.SetPenWidth(2);
  edge.canvas.MoveTo(0, 3);
  edge.canvas.LineTo(4, 3);
  edge.canvas.MoveTo(3, 0);
  edge.canvas.LineTo(3, 3);
  EXPECT_EQ(edge.Picture(), Rows({"...#", "...#", "...#", "####"}));
  EXPECT_TRUE(edge.PaddingUntouched());
}

TEST(PixelCanvas, RectangleOutlinesLeftToRightMinusOneAndFillsInside) {
  struct Case {
    const char* name;
    int l, t, r, b;
    bool solid;
    int width;
    std::string picture;
  };
  const Case cases[] = {
      {"hollow", 1, 1, 6, 5, false, 1,
       Rows({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."})},
      {"solid", 1, 1, 6, 5, true, 1,
       Rows({".......", ".#####.", ".#www#.", ".#www#.", ".#####.", "......."})},
      {"swapped corners", 6, 5, 1, 1, true, 1,
       Rows({".......", ".#####.", ".#www#.", ".#www#.", ".#####.", "......."})},
      {"one pixel wide", 2, 1, 3, 4, true, 1,
       Rows({".......", "..#....", "..#....", "..#....", ".......", "......."})},
      {"empty", 2, 1, 2, 4, true, 1, Rows({".......", ".......", ".......", ".......", ".......", "......."})},
      {"pen width 2 inside the outline", 0, 0, 7, 6, true, 2,
       Rows({"#######", "#######", "##www##", "##www##", "#######", "#######"})},
      {"clipped", -3, 2, 4, 100, true, 1,
       Rows({".......", ".......", "####...", "www#...", "www#...", "www#..."})},
  };
  for (const Case& c : cases) {
    TBuffer b(7, 6);
    b.canvas.SetBrushSolid(c.solid);
    b.canvas.SetPenWidth(c.width);
    b.canvas.Rectangle(c.l, c.t, c.r, c.b);
    EXPECT_EQ(b.Picture(), c.picture) << c.name;
    EXPECT_TRUE(b.PaddingUntouched()) << c.name;
  }
  // the whole int range: only the fill can be seen
  TBuffer huge(5, 4);
  huge.canvas.SetBrushSolid(true);
  huge.canvas.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(huge.Picture(), Rows({"wwwww", "wwwww", "wwwww", "wwwww"}));
  EXPECT_TRUE(huge.PaddingUntouched());
}

// A canvas clipped to a band of rows writes inside the band exactly what the
// unclipped canvas writes there, and nothing outside it: lines of widths 1 to 3
// inside the buffer, across its edges and from far away, rectangles hollow and
// solid, each band cut at every row.
TEST(PixelCanvas, ClipRowsWritesTheBandOfTheUnclippedDrawingAndNothingElse) {
  constexpr int kW = 23, kH = 17;
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> near(-6, 28), inX(0, kW - 1), inY(0, kH - 1), colour(0, 0xFFFFFF);
  std::uniform_int_distribution<int> width(1, 3), kind(0, 9);
  struct TPrimitive {
    int kind, x0, y0, x1, y1, width;
    uint32_t colour;
  };
  std::vector<TPrimitive> prims;
  for (int n = 0; n < 400; ++n) {
    const int k = kind(rng);
    // an odd colour is never the untouched one
    TPrimitive p{k, near(rng), near(rng), near(rng), near(rng), width(rng), uint32_t(colour(rng)) | 1u};
    if (k < 3) p.x0 = inX(rng), p.y0 = inY(rng), p.x1 = inX(rng), p.y1 = inY(rng);  // inside
    if (k == 3) p.x0 = INT_MIN + n, p.y1 = INT_MAX - n;                            // far away
    prims.push_back(p);
  }
  auto draw = [&](TPixelCanvas& canvas) {
    for (const TPrimitive& p : prims) {
      canvas.SetPenColor(p.colour);
      canvas.SetPenWidth(p.width);
      if (p.kind < 8) {
        canvas.MoveTo(p.x0, p.y0);
        canvas.LineTo(p.x1, p.y1);
      } else {
        canvas.SetBrushSolid(p.kind == 9);
        canvas.Rectangle(p.x0, p.y0, p.x1, p.y1);
      }
    }
  };
  TBuffer whole(kW, kH);
  draw(whole.canvas);
  for (int top = 0; top <= kH; ++top)
    for (int bottom : {top, top + 1, top + 2, top + 5, kH + 4}) {
      TBuffer band(kW, kH);
      band.canvas.ClipRows(top, bottom);
      draw(band.canvas);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t want = y >= top && y < bottom ? whole.At(x, y) : kUntouched;
          ASSERT_EQ(band.At(x, y), want) << "rows " << top << ".." << bottom << " at " << x << "," << y;
        }
      ASSERT_TRUE(band.PaddingUntouched());
    }
  // a band beyond the buffer writes nothing; Attach lifts the band
  TBuffer none(kW, kH);
  none.canvas.ClipRows(-5, 0);
  draw(none.canvas);
  EXPECT_EQ(none.Touched().size(), 0u);
  none.canvas.Attach(none.pixels.data(), kW, kH, kW + kPad);
  draw(none.canvas);
  EXPECT_EQ(none.pixels, whole.pixels);
}

TEST(PixelCanvas, PenAndBrushSurviveAttachAndColoursAreOpaque) {
  std::vector<uint32_t> first(16, kUntouched), second(16, kUntouched);
  TPixelCanvas canvas(first.data(), 4, 4, 4);
  canvas.SetPenColor(kRed);
  canvas.SetPenWidth(2);
  canvas.SetBrushSolid(true);
  canvas.MoveTo(0, 0);
  canvas.LineTo(2, 0);
  canvas.Attach(second.data(), 4, 4, 4);
  canvas.LineTo(2, 2);  // from where the pen was left, red and 2 wide
  canvas.Rectangle(0, 2, 2, 4);
  EXPECT_EQ(first[0], 0xFFFF0000u);
  EXPECT_EQ(second[0], kUntouched);
  EXPECT_EQ(second[2], 0xFFFF0000u);
  EXPECT_EQ(second[3 + 4], 0xFFFF0000u);
  EXPECT_EQ(second[0 + 2 * 4], 0xFFFF0000u);  // rectangle outline is red, 2 wide: no fill left
  EXPECT_EQ(second[1 + 3 * 4], 0xFFFF0000u);

  // no buffer: every call is harmless and the pen still moves
  TPixelCanvas none;
  none.MoveTo(1, 1);
  none.LineTo(5, 5);
  none.Rectangle(0, 0, 10, 10);
  EXPECT_EQ(none.PenX(), 5);
}

}  // namespace

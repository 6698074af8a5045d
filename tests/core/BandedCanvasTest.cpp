#include "views/BandedCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <vector>

#include "platform/WorkerPool.h"
#include "views/PixelCanvas.h"

namespace {

constexpr int kW = 61, kH = 43;

struct TImage {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW * kH), 0xFF123456u);
  TPixelCanvas canvas{pixels.data(), kW, kH, kW};
};

using TDrawing = std::function<void(Canvas&)>;

// The drawing straight into pixels and through a banded canvas in `bands`
// bands on `pool`: the same pixels and the same pen, brush and pen position left.
::testing::AssertionResult BandsDrawTheStraightImage(const TDrawing& draw, TWorkerPool& pool, int bands,
                                                     size_t* dropped = nullptr) {
  TImage straight, banded;
  for (TImage* image : {&straight, &banded}) {  // a start state the drawing may rely on
    image->canvas.SetPenColor(0x345678);
    image->canvas.SetPenWidth(3);
    image->canvas.MoveTo(7, 9);
  }
  draw(straight.canvas);
  TBandedCanvas record(banded.canvas);
  draw(record);
  if (dropped != nullptr) *dropped = record.Dropped();
  record.DrawInto(banded.canvas, pool, bands);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (straight.pixels[size_t(y * kW + x)] != banded.pixels[size_t(y * kW + x)])
        return ::testing::AssertionFailure() << bands << " bands: pixel " << x << "," << y << " differs";
  const TPixelCanvas& s = straight.canvas;
  const TPixelCanvas& b = banded.canvas;
  if (s.PenColor() != b.PenColor() || s.PenWidth() != b.PenWidth() || s.BrushSolid() != b.BrushSolid() ||
      s.PenX() != b.PenX() || s.PenY() != b.PenY())
    return ::testing::AssertionFailure() << bands << " bands: the pen left differs";
  return ::testing::AssertionSuccess();
}

// Random lines and rectangles in and far around the image, in few colours and
// widths, many of them repeated (also the other way round and in another colour),
// so that the order of the writes decides most pixels.
void RandomDrawing(Canvas& canvas) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(-30, 90), pick(0, 99), width(1, 3);
  const uint32_t colours[] = {kRed, kBlue, kGray, kGreen};
  struct TLine {
    int x0, y0, x1, y1;
  };
  std::vector<TLine> seen;
  for (int n = 0; n < 1500; ++n) {
    const int p = pick(rng);
    if (p < 10) canvas.SetPenColor(colours[size_t(pick(rng)) % 4]);
    if (p < 5) canvas.SetPenWidth(width(rng));
    if (p % 7 == 0) canvas.SetBrushSolid(p % 2 == 0);
    if (p < 12) {
      canvas.Rectangle(coord(rng), coord(rng), coord(rng), coord(rng));
    } else if (p < 14) {
      canvas.MoveTo(INT_MIN + p, coord(rng));
      canvas.LineTo(INT_MAX - p, coord(rng));
    } else if (p < 60 && !seen.empty()) {
      const TLine l = seen[size_t(pick(rng)) % seen.size()];
      if (p < 45) canvas.MoveTo(l.x0, l.y0), canvas.LineTo(l.x1, l.y1);
      else canvas.MoveTo(l.x1, l.y1), canvas.LineTo(l.x0, l.y0);
    } else {
      const TLine l{coord(rng), coord(rng), coord(rng), coord(rng)};
      seen.push_back(l);
      canvas.MoveTo(l.x0, l.y0);
      canvas.LineTo(l.x1, l.y1);
    }
  }
}

TEST(BandedCanvas, AnyNumberOfBandsOnAnyPoolGivesTheStraightImage) {
  TWorkerPool inline0(0), three(3);
  size_t dropped = 0;
  for (TWorkerPool* pool : {&inline0, &three})
    for (int bands : {0, 1, 2, 3, 7, 16, kH, kH + 20}) {
      EXPECT_TRUE(BandsDrawTheStraightImage(RandomDrawing, *pool, bands, &dropped));
    }
  EXPECT_GT(dropped, 100u);  // the repeats were found, and left out without a change
}

// The same line drawn again later: the earlier copy goes, whatever is drawn in
// between, and only that; a line back the other way or in another colour or
// width stays, as does a line too short to compare.
TEST(BandedCanvas, OnlyEarlierCopiesOfTheSameLineAreLeftOut) {
  struct Case {
    const char* name;
    TDrawing draw;
    size_t dropped;
  };
  auto line = [](Canvas& c, int x0, int y0, int x1, int y1) { c.MoveTo(x0, y0), c.LineTo(x1, y1); };
  const Case cases[] = {
      {"again, across a line of another colour",
       [&](Canvas& c) {  // they cross at (30, 20): red there, as the last one drawn
         c.SetPenColor(kRed), line(c, 2, 20, 58, 20);
         c.SetPenColor(kBlue), line(c, 30, 2, 30, 40);
         c.SetPenColor(kRed), line(c, 2, 20, 58, 20);
       },
       1},
      {"three times", [&](Canvas& c) { for (int n = 0; n < 3; ++n) line(c, 0, 40, 60, 0); }, 2},
      // back the other way: the start pixel and the exact halves differ
      {"back the other way", [&](Canvas& c) { line(c, 0, 0, 40, 20), line(c, 40, 20, 0, 0); }, 0},
      {"another colour",
       [&](Canvas& c) { line(c, 0, 0, 40, 20), c.SetPenColor(kRed), line(c, 0, 0, 40, 20); }, 0},
      {"another width",
       [&](Canvas& c) { line(c, 0, 0, 40, 20), c.SetPenWidth(2), line(c, 0, 0, 40, 20); }, 0},
      {"too short to compare",
       [&](Canvas& c) {
         for (int n = 0; n < 2; ++n) line(c, 5, 5, 5 + TBandedCanvas::kCompareFrom - 1, 6);
       },
       0},
      {"wide enough to compare",
       [&](Canvas& c) {
         c.SetPenWidth(2);
         for (int n = 0; n < 2; ++n) line(c, 5, 5, 5 + TBandedCanvas::kCompareFrom / 2, 6);
       },
       1},
  };
  TWorkerPool pool(2);
  for (const Case& c : cases) {
    size_t dropped = 0;
    auto thin = [&](Canvas& canvas) { canvas.SetPenWidth(1), c.draw(canvas); };
    EXPECT_TRUE(BandsDrawTheStraightImage(thin, pool, 5, &dropped)) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

}  // namespace

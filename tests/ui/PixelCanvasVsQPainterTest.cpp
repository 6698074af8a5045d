// Where the pixel canvas and QPainter (aliased, pen width 1) agree: every
// rectangle, and horizontal, vertical and diagonal lines apart from the end
// point, which QPainter draws and the classic canvas does not. Sloped lines
// split their exact halves differently and are not compared.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "views/PixelCanvas.h"

namespace {

// One rectangle case and one line case reach past this side length, so clipping at the edges is
// compared too.
constexpr int kSize = 24;

// Reading pixel by pixel leaves out row padding, and taking the whole image means a stray pixel in
// the background fails the comparison as well.
std::vector<uint32_t> Pixels(const QImage& image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) out.push_back(image.pixel(x, y));
  return out;
}

// The background differs from the pen and brush colours used below, so a missing pixel shows up as
// clearly as an extra one.
QImage Blank() {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(QColor(0x12, 0x34, 0x56));
  return image;
}

TEST(PixelCanvasVsQPainter, RectanglesMatchPixelForPixel) {
  struct Case {
    int l, t, r, b;
    bool solid;
  };
  const Case cases[] = {{2, 3, 9, 7, false}, {2, 3, 9, 7, true}, {5, 5, 6, 12, true},
                        {0, 0, kSize, kSize, true}, {-4, 10, 30, 40, true}, {10, 10, 13, 13, true}};
  for (const Case& c : cases) {
    QImage ours = Blank(), theirs = Blank();
    // The canvas draws straight into the image's memory. Its last argument is the row length in
    // pixels, hence the division by the 4 bytes of an RGB32 pixel: 96 bytes give 24.
    TPixelCanvas canvas(reinterpret_cast<uint32_t*>(ours.bits()), kSize, kSize,
                        int(ours.bytesPerLine() / 4));
    canvas.SetPenColor(kBlue);
    canvas.SetBrushSolid(c.solid);
    canvas.Rectangle(c.l, c.t, c.r, c.b);
    QPainter painter(&theirs);
    painter.setPen(QPen(QColor(0, 0, 255), 1));
    painter.setBrush(c.solid ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    // QPainter's outline covers one pixel more than the width and height it is given, while the
    // canvas leaves out its right and bottom edges. So {2, 3, 9, 7} becomes a width of 6 and a
    // height of 3, and both cover columns 2 to 8 and rows 3 to 6.
    painter.drawRect(c.l, c.t, c.r - c.l - 1, c.b - c.t - 1);
    painter.end();
    EXPECT_EQ(Pixels(ours), Pixels(theirs)) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
}

TEST(PixelCanvasVsQPainter, StraightAndDiagonalLinesMatchButForTheEndPoint) {
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {{2, 3, 20, 3},  {20, 5, 2, 5},  {4, 1, 4, 22}, {6, 22, 6, 1},
                        {1, 1, 19, 19}, {19, 2, 2, 19}, {3, 20, 20, 3}, {-10, -10, 30, 30}};
  for (const Case& c : cases) {
    QImage ours = Blank(), theirs = Blank();
    TPixelCanvas canvas(reinterpret_cast<uint32_t*>(ours.bits()), kSize, kSize,
                        int(ours.bytesPerLine() / 4));
    canvas.SetPenColor(kRed);
    canvas.MoveTo(c.x0, c.y0);
    canvas.LineTo(c.x1, c.y1);
    QPainter painter(&theirs);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.drawLine(c.x0, c.y0, c.x1, c.y1);
    painter.end();
    // A line ending outside the image, such as the one to (30, 30), has no end pixel to read or
    // level out.
    if (c.x1 >= 0 && c.x1 < kSize && c.y1 >= 0 && c.y1 < kSize) {
      EXPECT_EQ(theirs.pixel(c.x1, c.y1), 0xFFFF0000u);
      EXPECT_NE(ours.pixel(c.x1, c.y1), 0xFFFF0000u);
      // The one permitted difference is checked first and then removed, so the comparison below
      // can demand equality everywhere else.
      theirs.setPixel(c.x1, c.y1, ours.pixel(c.x1, c.y1));
    }
    EXPECT_EQ(Pixels(ours), Pixels(theirs)) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

}  // namespace

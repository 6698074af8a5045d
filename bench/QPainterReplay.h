#pragma once
// The frame benchmarks' baseline: recorded canvas primitives drawn again with one
// bare QPainter call each (no antialiasing), the pen changed whenever the frame
// changed it, into the same image.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <vector>

#include "support/RecordingCanvas.h"

inline void ReplayWithQPainter(QImage& image, const std::vector<RecordingCanvas::Op>& ops) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  uint32_t pen = ~0u;
  int width = -1;
  bool solid = false;
  painter.setBrush(Qt::NoBrush);
  for (const auto& op : ops) {
    if (op.pen != pen || op.width != width) {
      pen = op.pen, width = op.width;
      painter.setPen(QPen(QColor::fromRgb(QRgb(pen)), width));
    }
    if (op.solid != solid) {
      solid = op.solid;
      painter.setBrush(solid ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    }
    if (op.kind == RecordingCanvas::Op::kLine)
      painter.drawLine(op.x1, op.y1, op.x2, op.y2);
    else  // outline l..r-1 x t..b-1
      painter.drawRect(op.x1, op.y1, op.x2 - op.x1 - 1, op.y2 - op.y1 - 1);
  }
}

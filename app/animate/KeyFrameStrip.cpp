/*
 * Show stores what to display, Rebuild turns it into marks in pixels, and painting and clicking
 * both read that one list, so a click hits what is drawn.
 */
#include "app/animate/KeyFrameStrip.h"

#include <QMouseEvent>
#include <QPainter>

TKeyFrameStrip::TKeyFrameStrip(QWidget* parent) : QWidget(parent) {
  setObjectName("KeyFrameStrip");
  setCursor(Qt::PointingHandCursor);
}

// Only the tag's address is kept: the tag must outlive its use here, and a change to its key
// frames needs another Show.
void TKeyFrameStrip::Show(const TTag& tag, int32_t position, int32_t end) {
  tag_ = &tag;
  position_ = position;
  end_ = end;
  Rebuild();
}

void TKeyFrameStrip::Rebuild() {
  // Marks depend on the width, hence the rebuild on resize; before the first Show there are none.
  marks_ = tag_ ? StripMarks(*tag_, position_, {width(), end_}) : std::vector<TStripMark>{};
  update();
}

void TKeyFrameStrip::resizeEvent(QResizeEvent*) { Rebuild(); }

void TKeyFrameStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const int mid = height() / 2;
  const TStripGeometry geometry{width(), end_};
  painter.drawLine(geometry.X(0), mid, geometry.X(end_), mid);
  // the position as a thin line, so the marks read against it
  painter.setPen(QColor(0, 0, 255));
  const int here = geometry.X(position_);
  painter.drawLine(here, 1, here, height() - 2);
  const int h = TStripGeometry::kMarkHalfWidth;
  for (const TStripMark& mark : marks_) {
    const QColor colour = mark.Current ? QColor(255, 0, 0) : QColor(0, 0, 0);
    // A half width of 2 at X 50 would fill columns 48 to 52.
    painter.fillRect(QRect(mark.X - h, 3, 2 * h + 1, height() - 6), colour);
  }
}

void TKeyFrameStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int i = StripMarkAt(marks_, event->position().toPoint().x());
  if (i >= 0) emit MarkClicked(marks_[i].Time);
}

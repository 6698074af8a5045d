/*
 * Draws a tag's key frames as marks along a time line and turns mouse and key input into signals,
 * changing no key frame itself. Show stores what to display, Rebuild derives the marks from it,
 * and painting and hit testing both read those marks, so they agree. A drag lives in a few fields
 * from press to release.
 */
#include "app/animate/KeyFrameStrip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

TKeyFrameStrip::TKeyFrameStrip(QWidget* parent) : QWidget(parent) {
  setObjectName("KeyFrameStrip");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::ClickFocus);
}

void TKeyFrameStrip::Show(const TTag& tag, int32_t position, int32_t end) {
  // Only the address is kept, and a later resize reads the tag again, so it must stay alive until
  // another Show replaces it.
  tag_ = &tag;
  position_ = position;
  end_ = end;
  Rebuild();
}

void TKeyFrameStrip::Rebuild() {
  marks_ = tag_ ? StripMarks(*tag_, position_, Geometry()) : std::vector<TStripMark>{};
  update();
}

void TKeyFrameStrip::resizeEvent(QResizeEvent*) { Rebuild(); }

void TKeyFrameStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(hasFocus() ? QColor(0, 0, 255) : QColor(128, 128, 128));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const int mid = height() / 2;
  const TStripGeometry geometry = Geometry();
  painter.setPen(QColor(128, 128, 128));
  painter.drawLine(geometry.X(0), mid, geometry.X(end_), mid);
  // the position as a thin line, so the marks read against it
  painter.setPen(QColor(0, 0, 255));
  const int here = geometry.X(position_);
  painter.drawLine(here, 1, here, height() - 2);
  const int h = TStripGeometry::kMarkHalfWidth;
  for (const TStripMark& mark : marks_) {
    const QColor colour = mark.Current ? QColor(255, 0, 0) : QColor(0, 0, 0);
    painter.fillRect(QRect(mark.X - h, 3, 2 * h + 1, height() - 6), colour);
  }
  if (dragging_) {
    painter.setPen(QColor(255, 0, 0));
    painter.setBrush(Qt::NoBrush);
    // An outline drawn by drawRect covers one pixel more than its size, so 2 * h and height() - 7
    // match the filled marks' extent.
    painter.drawRect(QRect(geometry.X(dragTo_) - h, 3, 2 * h, height() - 7));
  }
}

void TKeyFrameStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x();
  const int i = StripMarkAt(marks_, x);
  if (i < 0) return;
  pressed_ = true;
  dragging_ = false;
  pressX_ = x;
  // The time is kept rather than the index, since a slot of MarkClicked may call Show and replace
  // marks_.
  dragFrom_ = dragTo_ = marks_[i].Time;
  emit MarkClicked(marks_[i].Time);
}

void TKeyFrameStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  const int x = event->position().toPoint().x();
  // Pressed at x = 100, 103 is still a click and 104 starts the drag; once started, moving back
  // does not cancel it.
  if (!dragging_ && std::abs(x - pressX_) <= kDragDistance) return;
  dragging_ = true;
  dragTo_ = Geometry().TimeAt(x);
  update();
}

void TKeyFrameStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  const bool dragged = dragging_;
  // Cleared before the signal, so its slots find the drag already ended.
  pressed_ = dragging_ = false;
  update();
  if (dragged) emit MarkDragged(dragFrom_, Geometry().TimeAt(event->position().toPoint().x()));
}

void TKeyFrameStrip::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    emit CopyRequested();
  } else if (event->matches(QKeySequence::Paste)) {
    emit PasteRequested();
  } else if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    emit DeleteRequested();
  } else {
    // The base class ignores the key, letting it pass to the parent; the return skips the accept
    // below.
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

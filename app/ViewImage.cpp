/*
 * Shows an off-screen picture and carries mouse events to the owner's callbacks, with a selection
 * rectangle laid over it as a sibling widget. The rectangle turns its own event positions into
 * image pixels and shares the image's button, wheel and menu methods, so navigation and menu state
 * work alike over both. A menu asked for during a right press is noted in menuHeld_ and sent on by
 * ButtonUp.
 */
#include "app/ViewImage.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

TViewImage::TViewImage(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TViewImage::CreatePicture() {
  // At least one pixel each way: a QImage of zero size is null and cannot be painted on.
  Picture = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  Picture.fill(Qt::white);
}

void TViewImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (Picture.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  painter.drawImage(0, 0, Picture);
}

void TViewImage::ButtonDown(const QMouseEvent& e, QPoint p) {
  // A press that navigation uses up leaves rightHeld_ unset, so HoldMenu will not hold a menu for
  // it.
  if (OnNavigationMouse && OnNavigationMouse(QEvent::MouseButtonPress, e.button(), e.buttons(), p)) return;
  if (e.button() == Qt::RightButton) rightHeld_ = true;
  if (OnMouseDown) OnMouseDown(p.x(), p.y());
}

void TViewImage::ButtonUp(const QMouseEvent& e, QPoint p) {
  if (OnNavigationMouse && OnNavigationMouse(QEvent::MouseButtonRelease, e.button(), e.buttons(), p)) return;
  if (OnMouseUp) OnMouseUp(p.x(), p.y());
  if (e.button() != Qt::RightButton) return;
  rightHeld_ = false;
  if (!menuHeld_) return;
  // Cleared before the event is sent, since sendEvent returns only after the handler has run, and
  // that may be a whole menu session.
  menuHeld_ = false;
  if (QWidget* owner = parentWidget()) {
    const QPoint global = e.globalPosition().toPoint();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, owner->mapFromGlobal(global), global,
                           e.modifiers());
    QCoreApplication::sendEvent(owner, &menu);
  }
}

bool TViewImage::HoldMenu(const QContextMenuEvent& e) {
  // A menu asked for by keyboard, or after the release, is not held and goes to the window at
  // once.
  if (e.reason() != QContextMenuEvent::Mouse || !rightHeld_) return false;
  menuHeld_ = true;
  return true;
}

void TViewImage::mousePressEvent(QMouseEvent* e) { ButtonDown(*e, e->position().toPoint()); }

void TViewImage::PointerMove(const QMouseEvent& e, QPoint p) {
  if (OnNavigationMouse && OnNavigationMouse(QEvent::MouseMove, Qt::NoButton, e.buttons(), p)) return;
  if (OnMouseMove) OnMouseMove(p.x(), p.y());
}

void TViewImage::Wheel(const QWheelEvent& e, QPoint p) {
  if (OnWheel) OnWheel(p, e.angleDelta().y());
}

void TViewImage::mouseMoveEvent(QMouseEvent* e) { PointerMove(*e, e->position().toPoint()); }

void TViewImage::wheelEvent(QWheelEvent* e) {
  Wheel(*e, e->position().toPoint());
  e->accept();
}

void TViewImage::mouseReleaseEvent(QMouseEvent* e) { ButtonUp(*e, e->position().toPoint()); }

void TViewImage::contextMenuEvent(QContextMenuEvent* e) {
  if (HoldMenu(*e)) e->accept();
  else e->ignore();  // the window's own menu
}

// Made a child of the image's parent, so its geometry is in the parent's coordinates and must add
// the image's position.
TSelectionShape::TSelectionShape(TViewImage* image) : QWidget(image->parentWidget()), image_(image) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  hide();
}

void TSelectionShape::Start(int x, int y) {
  AnchorX = x;
  AnchorY = y;
  SetSize(0, 0);
  show();
  raise();
}

void TSelectionShape::SetSize(int width, int height) {
  SizeW = width;
  SizeH = height;
  // drawn normalised; only the anchor and the signed size matter to the selection
  const int left = std::min(AnchorX, AnchorX + width);
  const int top = std::min(AnchorY, AnchorY + height);
  // The extra pixel takes in both ends: anchor 100 and width -30 give left 70 and 31 pixels, 70 to
  // 100.
  setGeometry(image_->x() + left, image_->y() + top, std::abs(width) + 1, std::abs(height) + 1);
}

void TSelectionShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(Qt::black);
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the given size, so one is taken off to keep the
  // right and bottom edges inside the widget.
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

void TSelectionShape::mouseMoveEvent(QMouseEvent* e) {
  // From the rectangle to the parent, then to the image: local (5, 5) in a rectangle at (80, 50)
  // over an image at (10, 20) is pixel (75, 35).
  const QPoint p = e->position().toPoint() + pos() - image_->pos();
  // a pan or an orbit goes on over the rectangle; it is the image's
  if (image_->OnNavigationMouse && image_->OnNavigationMouse(QEvent::MouseMove, Qt::NoButton, e->buttons(), p))
    return;
  // Goes to the rectangle's own handler, not the image's OnMouseMove.
  if (OnMouseMove) OnMouseMove(p.x(), p.y());
}

void TSelectionShape::wheelEvent(QWheelEvent* e) {
  image_->Wheel(*e, e->position().toPoint() + pos() - image_->pos());
  e->accept();
}

void TSelectionShape::mousePressEvent(QMouseEvent* e) {
  image_->ButtonDown(*e, e->position().toPoint() + pos() - image_->pos());
}

void TSelectionShape::mouseReleaseEvent(QMouseEvent* e) {
  image_->ButtonUp(*e, e->position().toPoint() + pos() - image_->pos());
}

void TSelectionShape::contextMenuEvent(QContextMenuEvent* e) {
  if (image_->HoldMenu(*e)) e->accept();
  else e->ignore();
}

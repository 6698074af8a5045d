#pragma once
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <functional>

// The view image: an off-screen picture that the frame code draws into and the
// widget shows as a whole, so a frame never flickers. Mouse events go to the
// view navigation first (OnNavigationMouse), then, unless it used them up, to
// the owner's handlers in image pixels, whichever button it is. A popup menu that
// the right button asks for on its press opens only after the release has been
// handled, so a press is always followed by its release.
class QWheelEvent;

class TViewImage : public QWidget {
  Q_OBJECT
 public:
  explicit TViewImage(QWidget* parent = nullptr);

  // Makes the picture the widget's current size (white), keeping nothing.
  void CreatePicture();
  QImage Picture;

  std::function<void(int x, int y)> OnMouseDown, OnMouseMove, OnMouseUp;
  // The view navigation sees every press, move and release first (type, the
  // button that changed, the buttons held, the image pixel); true when it used
  // the event up, so the handlers above do not hear of it.
  std::function<bool(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p)>
      OnNavigationMouse;
  // The wheel over the image: the pixel and the turn in eighths of a degree.
  std::function<void(QPoint p, int angleDelta)> OnWheel;

  // The press and release of the image and of the rectangle above it, at p in
  // image pixels.
  void ButtonDown(const QMouseEvent& e, QPoint p);
  void ButtonUp(const QMouseEvent& e, QPoint p);
  void PointerMove(const QMouseEvent& e, QPoint p);
  void Wheel(const QWheelEvent& e, QPoint p);
  // True when the menu was asked for by a right press still held: it is kept
  // for the release, which hands it to the window.
  bool HoldMenu(const QContextMenuEvent& e);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  bool rightHeld_ = false;
  bool menuHeld_ = false;
};

// The dotted selection rectangle above the view image. Its anchor is where the
// button went down; its size is the pointer's signed offset from the anchor, so
// it may be dragged in any direction. While the pointer is inside it, it catches
// the moves (OnSelectionShapeMove) and the release, which it hands to the image.
class TSelectionShape : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectionShape(TViewImage* image);

  void Start(int x, int y);
  void SetSize(int width, int height);
  int AnchorX = 0, AnchorY = 0, SizeW = 0, SizeH = 0;

  std::function<void(int x, int y)> OnMouseMove;  // in image pixels

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  TViewImage* image_;
};

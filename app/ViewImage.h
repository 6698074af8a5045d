#pragma once
#include <QImage>
#include <QWidget>
#include <functional>

// The view image: an off-screen picture that the frame code draws into and the
// widget shows as a whole, so a frame never flickers. Mouse events go to the
// owner's handlers in image pixels.
class TViewImage : public QWidget {
  Q_OBJECT
 public:
  explicit TViewImage(QWidget* parent = nullptr);

  // Makes the picture the widget's current size (white), keeping nothing.
  void CreatePicture();
  QImage Picture;

  std::function<void(int x, int y)> OnMouseDown, OnMouseMove, OnMouseUp;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
};

// The dotted selection rectangle above the view image. Its anchor is where the
// button went down; its size is the pointer's signed offset from the anchor, so
// it may be dragged in any direction. While the pointer is inside it, it catches
// the moves (Shape1MouseMove) and the release, which it hands to the image.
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

 private:
  TViewImage* image_;
};

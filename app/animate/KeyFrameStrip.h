#pragma once
#include <QWidget>
#include <cstdint>
#include <vector>

#include "animate/PlaybackClock.h"

// The strip beside the position bar: a mark per key frame of the open tag at its
// time, the key frame at the position in red. A press on a mark asks to move the
// position there (MarkClicked); a press beside the marks does nothing. Held and
// moved more than kDragDistance pixels, the press becomes a drag of that mark,
// drawn hollow where it would land; the release asks to move the key frame
// there (MarkDragged). A click gives the strip the keyboard focus, and with it
// Ctrl+C, Ctrl+V and Delete ask to copy, paste and delete the key frame at the
// position. The strip only tells: the window decides.
class TKeyFrameStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDragDistance = 3;

  explicit TKeyFrameStrip(QWidget* parent);

  // The open tag's marks over 0 .. end, the position's key frame current.
  void Show(const TTag& tag, int32_t position, int32_t end);
  const std::vector<TStripMark>& Marks() const { return marks_; }

 signals:
  void MarkClicked(int32_t time);
  void MarkDragged(int32_t from, int32_t to);
  void CopyRequested();
  void PasteRequested();
  void DeleteRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Rebuild();
  TStripGeometry Geometry() const { return {width(), end_}; }

  const TTag* tag_ = nullptr;
  int32_t position_ = 0;
  int32_t end_ = 0;
  std::vector<TStripMark> marks_;
  // the mark pressed, while the button is held
  bool pressed_ = false;
  bool dragging_ = false;
  int pressX_ = 0;
  int32_t dragFrom_ = 0;  // its key frame's time
  int32_t dragTo_ = 0;    // where it would land
};

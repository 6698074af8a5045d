#pragma once
#include <QWidget>
#include <cstdint>
#include <vector>

#include "animate/PlaybackClock.h"

// The strip beside the position bar: a mark per key frame of the open tag at its
// time, the key frame at the position in red. A click on a mark asks to move the
// position there (MarkClicked); a click beside the marks does nothing.
class TKeyFrameStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TKeyFrameStrip(QWidget* parent);

  // The open tag's marks over 0 .. end, the position's key frame current.
  void Show(const TTag& tag, int32_t position, int32_t end);
  const std::vector<TStripMark>& Marks() const { return marks_; }

 signals:
  void MarkClicked(int32_t time);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Rebuild();

  const TTag* tag_ = nullptr;
  int32_t position_ = 0;
  int32_t end_ = 0;
  std::vector<TStripMark> marks_;
};

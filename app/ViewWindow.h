#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "views/Projection.h"

class QFrame;
class QKeyEvent;
class QMenu;
class QPushButton;
class QTabBar;
class QTimer;
class TPixelCanvas;
class TViewImage;

// How the two mode windows' frames differ.
struct TViewFrameLook {
  const char* ObjectName;
  const char* Title;
  int ZoomFontPixels;          // "+" and "-"
  bool BoldLeftAndDown;        // the modeller's left and down arrowheads are bold
  const char* BottomTab;       // the sixth tab's caption
  int RightPanelWidth;
};

// The frame both mode windows share: a frameless grey window with the top panel
// (its caption, "+", "-" and the four arrow buttons), the view tab strip, the
// right panel, the view image, the 100 ms redraw timer and the popup menu. Each
// window adds its groups to Panel2 and its entries to PopupMenu1, and answers the
// view buttons, the tab change and the timer.
class TViewWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTopPanelHeight = 41;
  static constexpr int kTabHeight = 24;

  ~TViewWindow() override;

  // Controls (object names as the control names).
  QFrame* Panel1 = nullptr;
  QPushButton *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr,
              *Button11 = nullptr, *Button12 = nullptr;
  QTabBar* tbView = nullptr;
  QFrame* Panel2 = nullptr;
  TViewImage* Image1 = nullptr;
  QTimer* Timer1 = nullptr;
  QMenu* PopupMenu1 = nullptr;

  virtual void Timer1Timer() = 0;
  virtual void tbViewChange(int index) = 0;
  virtual void ViewButtonClick(TViewButton button) = 0;

 protected:
  explicit TViewWindow(const TViewFrameLook& look);
  // Lays the frame out over the window's size: the top panel and the tabs across
  // the top, the right panel below them, the view image in the rest (its picture
  // made anew when it exists and its size changed). Windows lay out their own
  // controls after it.
  virtual void LayOut();
  // The canvas on the view image's picture, for one frame.
  TPixelCanvas& AttachedCanvas();
  // Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, Ctrl+S saves, wherever the focus
  // is in this window.
  void AddEditKeys(std::function<void()> undo, std::function<void()> redo, std::function<void()> save);
  // One of the undo or redo keys, for a control that hands them on to the window.
  static bool IsUndoOrRedoKey(const QKeyEvent* key);

  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int rightPanelWidth_;
  std::unique_ptr<TPixelCanvas> canvas_;
};

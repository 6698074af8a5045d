#pragma once
#include <QWidget>
#include <QEvent>
#include <QPoint>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "views/PerspectiveFrame.h"
#include "views/Projection.h"

class QAction;
class QFrame;
class QKeyEvent;
class QMenu;
class QPushButton;
class QTabBar;
class QTimer;
class TPixelCanvas;
class TViewImage;
class TOutputWindow;

// The menu's Undo entry, and the same when the history has dropped its oldest
// steps for its budget and stands at the first one kept.
inline constexpr const char* kUndoEntryText = "Undo";
inline constexpr const char* kUndoDroppedText = "Undo (older steps were dropped)";

// What the mouse navigation and Fit move, and what Fit frames: the window's
// zoom (the model's Scale; null without a model) with the document's method
// that sets it, its view values, the model's points and the height the
// perspective camera looks at half of.
struct TNavigationTarget {
  const float* Scale = nullptr;
  std::function<void(float)> SetZoom;
  TViewState* View = nullptr;
  std::span<const TVec3> Vertices;
  std::span<const TVec3> SkelVertices;
  float MaxHeight = 0;
};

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
// (its caption, "+", "-", the four arrow buttons and "Fit"), the view tab strip, the
// right panel, the view image, the 100 ms redraw timer and the popup menu. Each
// window adds its groups to rightPanel and its entries to popupMenu, and answers the
// view buttons, the tab change and the timer.
class TViewWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTopPanelHeight = 41;
  static constexpr int kTabHeight = 24;
  static constexpr int kFitButtonWidth = 41;

  ~TViewWindow() override;

  // Controls (object names as the control names).
  QFrame* topPanel = nullptr;
  QPushButton *zoomInButton = nullptr, *zoomOutButton = nullptr, *panLeftButton = nullptr,
              *panUpButton = nullptr, *panDownButton = nullptr, *panRightButton = nullptr;
  QPushButton* fitButton = nullptr;  // "Fit", at the top panel's right end
  QTabBar* viewTabs = nullptr;
  QFrame* rightPanel = nullptr;
  TViewImage* viewImage = nullptr;
  QTimer* redrawTimer = nullptr;
  QMenu* popupMenu = nullptr;

  virtual void OnRedrawTimer() = 0;
  virtual void OnViewTabChange(int index) = 0;
  virtual void OnViewButton(TViewButton button) = 0;

  // ---- navigation by the mouse, shared by both windows ----
  // "Fit" and the Home key (when no control takes it): in views 0 to 5 the model's
  // vertices and skeleton vertices fill the view image (FitView); in view 6 the
  // camera distance shows them all (FitCameraDistance). Like the view buttons, no
  // edit and no redraw.
  void OnFit();
  // A press, move or release over the view (the image's, or the output window's in
  // view 6), in image pixels. A press of any button moves the keyboard focus to
  // the view image (FocusOnView). Views 0 to 5: the middle button drags the pan. View
  // 6: the left button orbits the camera once the pointer has gone more than
  // kClickSlop pixels from the press; with Shift held at the press, where the
  // window takes rectangles (PerspectiveRectangleAllowed), it drags a selection
  // rectangle instead (OnPerspectiveRectangle at the release, Alt held there: all
  // vertices). A release short of that is a click (OnPerspectivePick). True when
  // the event was the navigation's alone (a press or release that starts or ends
  // a drag, every move of an orbit).
  bool NavigationMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // How far a press may move and still be a click, in pixels on either axis.
  static constexpr int kClickSlop = 3;
  // The wheel: 120 eighths of a degree are one "+" step (forwards) or "-" step,
  // about the pointer in views 0 to 5; partial turns add up.
  void NavigationWheel(QPoint p, int angleDelta);
  virtual TNavigationTarget NavigationTarget() = 0;
  // The keys go to the view from a press over it on (Space, the arrows, Home then
  // reach the window), unless the focus is on a control the click itself acts on.
  void FocusOnView();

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
  // After entering view 6: the output window's mouse comes to this window's
  // navigation, and a right click there opens popupMenu.
  void TakeOutputMouse(TOutputWindow* output);
  // True for a control whose focus tells what a click in the view does: a press
  // there leaves the focus on it.
  virtual bool ViewClickUsesFocus(const QWidget*) const { return false; }

  // ---- choosing in view 6 ----
  // A left click at p (the output window's pixels).
  virtual void OnPerspectivePick(QPoint) {}
  // A Shift drag from `anchor` released at `to`; allVertices: Alt was held, the
  // vertices facing away count too.
  virtual void OnPerspectiveRectangle(QPoint /*anchor*/, QPoint /*to*/, bool /*allVertices*/) {}
  // Whether a Shift drag draws a rectangle now (otherwise it orbits).
  virtual bool PerspectiveRectangleAllowed() const { return false; }
  // "Skeleton" (checked) and "Shade" (not) at the end of popupMenu: whether view 6
  // draws the skeleton over the mesh and lights the faces. Each window adds them
  // after its own entries.
  void AddPerspectiveEntries();
  QAction* skeletonToggle = nullptr;
  QAction* shadeToggle = nullptr;
  // The frame's extras as the toggles and a rectangle being dragged say, for an
  // output window of width x height pixels; the window fills in the skeleton.
  TPerspectiveExtras PerspectiveExtras(int width, int height) const;

  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int rightPanelWidth_;
  // kPerspectivePress: a left press in view 6 not yet moved beyond kClickSlop
  enum TDrag { kNoDrag, kPanDrag, kPerspectivePress, kOrbitDrag, kRectangleDrag } drag_ = kNoDrag;
  QPoint dragFrom_;
  QPoint pressAt_;
  Qt::KeyboardModifiers pressModifiers_;
  int wheelRest_ = 0;  // eighths of a degree not yet a whole step
  std::unique_ptr<TPixelCanvas> canvas_;
};

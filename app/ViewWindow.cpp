/*
 * Builds a window frame of view buttons, view tabs, side panel, image and popup menu, and turns
 * mouse, wheel and Fit into changes of the view. Each of these asks NavigationTarget() afresh for
 * the view state, the scale and the points to work on, and does nothing to the view when there is
 * no state. A drag is one state machine: the press arms it, the moves pan, orbit or stretch a
 * rectangle, and the release ends it. Pan and orbit write straight into the view state, while a
 * new scale is handed over through SetZoom.
 */
#include "app/ViewWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "app/Controls.h"
#include "app/ViewImage.h"
#include "app/OutputWindow.h"
#include "views/PixelCanvas.h"

TViewWindow::TViewWindow(const TViewFrameLook& look)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      rightPanelWidth_(look.RightPanelWidth),
      canvas_(std::make_unique<TPixelCanvas>()) {
  setObjectName(look.ObjectName);
  setWindowTitle(look.Title);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(128, 128, 128));
  setPalette(pal);

  topPanel = new QFrame(this);
  topPanel->setObjectName("Panel1");
  topPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  topPanel->setAutoFillBackground(true);
  auto* caption = MakeLabel("Panel1Caption", "      Use buttons to change view", topPanel, 2, 12, 280);
  caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  QFont zoomFont = font();
  zoomFont.setPixelSize(look.ZoomFontPixels);
  zoomInButton = MakeButton("Button7", "+", topPanel, 288, 8, 25, 25);
  zoomOutButton = MakeButton("Button8", "-", topPanel, 320, 8, 25, 25);
  zoomInButton->setFont(zoomFont);
  zoomOutButton->setFont(zoomFont);
  // arrowheads in place of the symbol font's letters
  panLeftButton = MakeButton("Button9", QString::fromUtf8("\u25C0"), topPanel, 352, 8, 25, 25);
  panUpButton = MakeButton("Button10", QString::fromUtf8("\u25B2"), topPanel, 384, 8, 25, 25);
  panDownButton = MakeButton("Button11", QString::fromUtf8("\u25BC"), topPanel, 416, 8, 25, 25);
  panRightButton = MakeButton("Button12", QString::fromUtf8("\u25B6"), topPanel, 448, 8, 25, 25);
  if (look.BoldLeftAndDown) {
    QFont bold = font();
    bold.setBold(true);
    panLeftButton->setFont(bold);
    panDownButton->setFont(bold);
  }
  connect(zoomInButton, &QPushButton::clicked, this, [this] { OnViewButton(kZoomIn); });
  connect(zoomOutButton, &QPushButton::clicked, this, [this] { OnViewButton(kZoomOut); });
  connect(panLeftButton, &QPushButton::clicked, this, [this] { OnViewButton(kPanLeft); });
  connect(panUpButton, &QPushButton::clicked, this, [this] { OnViewButton(kPanUp); });
  connect(panDownButton, &QPushButton::clicked, this, [this] { OnViewButton(kPanDown); });
  connect(panRightButton, &QPushButton::clicked, this, [this] { OnViewButton(kPanRight); });
  // laid out at the panel's right end (LayOut): right of the arrows the modeller's
  // read-out begins at once
  fitButton = MakeButton("ButtonFit", "Fit", topPanel, 488, 8, kFitButtonWidth, 25);
  fitButton->setFocusPolicy(Qt::NoFocus);
  MarkAdded(fitButton);
  connect(fitButton, &QPushButton::clicked, this, &TViewWindow::OnFit);

  viewTabs = new QTabBar(this);
  viewTabs->setObjectName("tbView");
  viewTabs->setShape(QTabBar::RoundedNorth);
  viewTabs->setExpanding(false);
  viewTabs->setDrawBase(false);
  // The tab index serves as the view number, compared with kFront and kPerspective, so the order
  // of these labels must agree with those constants.
  for (const char* t : {"Front", "Back", "Left", "Right", "Top", look.BottomTab, "Perspective (OpenGL)"})
    viewTabs->addTab(t);
  viewTabs->setCurrentIndex(kFront);
  // Connected after the first tab is chosen, so building the window does not call OnViewTabChange.
  connect(viewTabs, &QTabBar::currentChanged, this, [this](int index) { OnViewTabChange(index); });

  rightPanel = new QFrame(this);
  rightPanel->setObjectName("Panel2");
  rightPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  rightPanel->setAutoFillBackground(true);

  viewImage = new TViewImage(this);
  viewImage->setObjectName("Image1");
  viewImage->OnNavigationMouse = [this](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                                     QPoint p) { return NavigationMouse(type, button, held, p); };
  viewImage->OnWheel = [this](QPoint p, int angleDelta) { NavigationWheel(p, angleDelta); };

  redrawTimer = new QTimer(this);
  redrawTimer->setObjectName("Timer1");
  redrawTimer->setInterval(100);
  connect(redrawTimer, &QTimer::timeout, this, [this] { OnRedrawTimer(); });

  popupMenu = new QMenu(this);
  popupMenu->setObjectName("PopupMenu1");
}

// Defined where PixelCanvas.h is included, since destroying canvas_ needs the complete type.
TViewWindow::~TViewWindow() = default;

void TViewWindow::LayOut() {
  const int w = width(), h = height();
  topPanel->setGeometry(0, 0, w, kTopPanelHeight);
  fitButton->setGeometry(w - 8 - kFitButtonWidth, 8, kFitButtonWidth, 25);
  viewTabs->setGeometry(0, kTopPanelHeight, w, kTabHeight);
  const int below = kTopPanelHeight + kTabHeight;
  rightPanel->setGeometry(w - rightPanelWidth_, below, rightPanelWidth_, h - below);
  // The image gets what the side panel leaves: a window 1000 wide with a panel of 200 has an image
  // 800 wide.
  viewImage->setGeometry(0, below, w - rightPanelWidth_, h - below);
  // An existing picture must keep the widget's size, as drawing and navigation take their measures
  // from it. The new one is blank until the next frame is drawn.
  if (!viewImage->Picture.isNull() && viewImage->Picture.size() != viewImage->size())
    viewImage->CreatePicture();
}

// Points the canvas at the picture's pixels anew on each call, because a resize replaces the
// picture and its memory. The picture must have been created, and the canvas must not be drawn on
// after the picture is replaced without another call.
TPixelCanvas& TViewWindow::AttachedCanvas() {
  QImage& picture = viewImage->Picture;
  // The stride is passed in pixels of four bytes: a line of 3200 bytes gives 800.
  canvas_->Attach(reinterpret_cast<uint32_t*>(picture.bits()), picture.width(), picture.height(),
                  static_cast<int>(picture.bytesPerLine() / 4));
  return *canvas_;
}

namespace {

// AddEditKeys and IsUndoOrRedoKey both read these lists, so a key added here is bound and
// recognised alike.
const QKeySequence kUndoKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QKeySequence kRedoKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_Y),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};

}  // namespace

void TViewWindow::AddEditKeys(std::function<void()> undo, std::function<void()> redo,
                              std::function<void()> save) {
  for (const QKeySequence& k : kUndoKeys) connect(new QShortcut(k, this), &QShortcut::activated, this, undo);
  for (const QKeySequence& k : kRedoKeys) connect(new QShortcut(k, this), &QShortcut::activated, this, redo);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this, save);
}

bool TViewWindow::IsUndoOrRedoKey(const QKeyEvent* key) {
  // The modifiers are part of the comparison: Ctrl+Shift+Z matches a redo key and not the undo
  // key, and Z alone matches neither.
  const QKeySequence pressed(key->keyCombination());
  for (const QKeySequence& k : kUndoKeys)
    if (pressed == k) return true;
  for (const QKeySequence& k : kRedoKeys)
    if (pressed == k) return true;
  return false;
}

// Feeds the output window's mouse and wheel into the same navigation as the view image, so both
// share one drag state. The handlers hold this window and the output window as bare pointers, so
// neither may be gone while they can still be called. The menu's screen position is worked out
// before the delay, and the menu is the timer's context, so the call is dropped if the menu is
// deleted first.
void TViewWindow::TakeOutputMouse(TOutputWindow* output) {
  if (!output) return;
  output->OnMouse = [this, output](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p,
                                   Qt::KeyboardModifiers modifiers) {
    NavigationMouse(type, button, held, p, modifiers);
    // The window's menu, as over the orthographic views. It opens after this
    // handler has returned: an entry may leave the view, which forgets this handler.
    if (type == QEvent::MouseButtonRelease && button == Qt::RightButton)
      QTimer::singleShot(0, popupMenu, [menu = popupMenu, at = output->mapToGlobal(p)] { menu->popup(at); });
  };
  output->OnWheel = [this](QPoint p, int angleDelta) { NavigationWheel(p, angleDelta); };
}

namespace {

// The view's transform over the picture (the widget's size before the first one).
TViewTransform NavigatedTransform(int view, float scale, const TViewState& state, const TViewImage& image) {
  const bool picture = !image.Picture.isNull();
  return {view, scale, state.PanX, state.PanY, picture ? image.Picture.width() : image.width(),
          picture ? image.Picture.height() : image.height()};
}

}  // namespace

// Brings the mesh and skeleton points into view together. In perspective the distance is fitted
// about the axis point at half the height, (0, 0, 90) for a MaxHeight of 180. In the other views
// the scale is worked on in a copy and handed over through SetZoom; without a scale nothing
// changes.
void TViewWindow::OnFit() {
  const TNavigationTarget target = NavigationTarget();
  if (!target.View) return;
  std::vector<TVec3> points(target.Vertices.begin(), target.Vertices.end());
  points.insert(points.end(), target.SkelVertices.begin(), target.SkelVertices.end());
  const int view = viewTabs->currentIndex();
  if (view == kPerspective) {
    FitCameraDistance(points, {0, 0, target.MaxHeight / 2}, *target.View);
  } else if (target.Scale) {
    float scale = *target.Scale;
    FitView(NavigatedTransform(view, scale, *target.View, *viewImage), points, scale, *target.View);
    target.SetZoom(scale);
  }
}

// A press on the view takes the keyboard focus from other controls, so that keys such as Home come
// up to the window. A control that ViewClickUsesFocus accepts keeps it.
void TViewWindow::FocusOnView() {
  QWidget* focused = focusWidget();
  if (focused == viewImage || (focused && ViewClickUsesFocus(focused))) return;
  viewImage->setFocus(Qt::MouseFocusReason);
}

// Returns true when the event is used up and the owner's handlers should not hear of it. The left
// button drags in perspective and the middle one elsewhere, so a left press in a flat view passes
// through to the owner.
bool TViewWindow::NavigationMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p,
                                  Qt::KeyboardModifiers modifiers) {
  if (type == QEvent::MouseButtonPress) FocusOnView();
  const TNavigationTarget target = NavigationTarget();
  const bool perspective = viewTabs->currentIndex() == kPerspective;
  const Qt::MouseButton dragButton = perspective ? Qt::LeftButton : Qt::MiddleButton;
  switch (type) {
    case QEvent::MouseButtonPress:
      if (button != dragButton || !target.View) return false;
      drag_ = perspective ? kPerspectivePress : kPanDrag;
      // pressAt_ stays put for the click test, the pick and the rectangle's first corner, while
      // dragFrom_ follows the pointer.
      dragFrom_ = pressAt_ = p;
      // Shift is taken from the press, so releasing it halfway does not turn a rectangle into an
      // orbit; Alt is read at the release.
      pressModifiers_ = modifiers;
      return true;
    case QEvent::MouseMove: {
      // a release lost to another window ends the drag at the next move
      if (drag_ == kNoDrag || !target.View || !(held & (drag_ == kPanDrag ? Qt::MiddleButton : Qt::LeftButton))) {
        drag_ = kNoDrag;
        return false;
      }
      if (drag_ == kPerspectivePress) {
        const QPoint moved = p - pressAt_;
        // Measured from the press and not from the last move, so slow travel adds up. Once past
        // the slop the kind of drag is settled until it ends, even if the pointer comes back.
        if (std::abs(moved.x()) <= kClickSlop && std::abs(moved.y()) <= kClickSlop) return true;
        drag_ = pressModifiers_ & Qt::ShiftModifier && PerspectiveRectangleAllowed() ? kRectangleDrag : kOrbitDrag;
      }
      if (drag_ == kRectangleDrag) {
        dragFrom_ = p;
        OnRedrawTimer();  // the rectangle follows the pointer at once, not a tick later
        return true;
      }
      // At the first orbit step dragFrom_ is still the press point, so the travel within the slop
      // is not lost: pressed at x 100 and first past the slop at 110, d.x() is 10.
      const QPoint d = p - dragFrom_;
      dragFrom_ = p;
      if (drag_ == kOrbitDrag) {
        OrbitCamera(d.x(), d.y(), *target.View);
        return true;
      }
      target.View->PanX = target.View->PanX + float(d.x());
      target.View->PanY = target.View->PanY + float(d.y());
      return false;  // the read-out follows the pointer
    }
    case QEvent::MouseButtonRelease: {
      if (button != dragButton) return false;
      const TDrag ended = drag_;
      // Cleared before the handlers below run, so a redraw they cause no longer includes the
      // rectangle.
      drag_ = kNoDrag;
      if (ended == kPerspectivePress) OnPerspectivePick(p);
      else if (ended == kRectangleDrag) OnPerspectiveRectangle(pressAt_, p, modifiers & Qt::AltModifier);
      return true;
    }
    default:
      return false;
  }
}

void TViewWindow::AddPerspectiveEntries() {
  popupMenu->addSeparator();
  skeletonToggle = popupMenu->addAction("Skeleton");
  skeletonToggle->setObjectName("NSkeleton");
  skeletonToggle->setCheckable(true);
  skeletonToggle->setChecked(true);
  shadeToggle = popupMenu->addAction("Shade");
  shadeToggle->setObjectName("NShade");
  shadeToggle->setCheckable(true);
}

// Collects what a perspective frame draws besides the model. Null toggles count as skeleton shown
// and shade off, which is also how the menu entries start out. The rectangle runs from the press
// to the latest pointer position, so its corners may come in either order.
TPerspectiveExtras TViewWindow::PerspectiveExtras(int width, int height) const {
  TPerspectiveExtras extras;
  extras.Shade = shadeToggle && shadeToggle->isChecked();
  extras.Skeleton = !skeletonToggle || skeletonToggle->isChecked();
  extras.Window = {width, height};
  if (drag_ == kRectangleDrag)
    extras.Rectangle = std::array<int, 4>{pressAt_.x(), pressAt_.y(), dragFrom_.x(), dragFrom_.y()};
  return extras;
}

void TViewWindow::NavigationWheel(QPoint p, int angleDelta) {
  const TNavigationTarget target = NavigationTarget();
  if (!target.View) return;
  // One step is 120 units, and the rest is kept with its sign for fine-grained wheels: three turns
  // of 50 give no step, no step, then one step with 30 left over.
  wheelRest_ += angleDelta;
  const int steps = wheelRest_ / 120;
  wheelRest_ -= steps * 120;
  if (steps == 0) return;
  const int view = viewTabs->currentIndex();
  // Only perspective can zoom without a scale; it then works on the view state alone and the 0
  // below is a filler.
  if (view != kPerspective && !target.Scale) return;
  float scale = target.Scale ? *target.Scale : 0;
  ZoomViewAbout(steps, p.x(), p.y(), NavigatedTransform(view, scale, *target.View, *viewImage), scale,
                *target.View);
  // A step that leaves the scale as it was does not call SetZoom.
  if (target.Scale && scale != *target.Scale) target.SetZoom(scale);
}

void TViewWindow::resizeEvent(QResizeEvent*) { LayOut(); }

// A control that takes Home for itself (a text field, a list, a combo box, a spin
// box) keeps it and the key never comes here; from the view, a button or no
// control at all it comes up to the window.
void TViewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
    OnFit();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Blocks until the menu closes, unlike the popup opened for the output window, which returns at
// once.
void TViewWindow::contextMenuEvent(QContextMenuEvent* event) { popupMenu->exec(event->globalPos()); }

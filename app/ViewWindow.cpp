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
#include "app/frmOutputGL.h"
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

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  auto* caption = MakeLabel("Panel1Caption", "      Use buttons to change view", Panel1, 2, 12, 280);
  caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  QFont zoomFont = font();
  zoomFont.setPixelSize(look.ZoomFontPixels);
  Button7 = MakeButton("Button7", "+", Panel1, 288, 8, 25, 25);
  Button8 = MakeButton("Button8", "-", Panel1, 320, 8, 25, 25);
  Button7->setFont(zoomFont);
  Button8->setFont(zoomFont);
  // arrowheads in place of the symbol font's letters
  Button9 = MakeButton("Button9", QString::fromUtf8("\u25C0"), Panel1, 352, 8, 25, 25);
  Button10 = MakeButton("Button10", QString::fromUtf8("\u25B2"), Panel1, 384, 8, 25, 25);
  Button11 = MakeButton("Button11", QString::fromUtf8("\u25BC"), Panel1, 416, 8, 25, 25);
  Button12 = MakeButton("Button12", QString::fromUtf8("\u25B6"), Panel1, 448, 8, 25, 25);
  if (look.BoldLeftAndDown) {
    QFont bold = font();
    bold.setBold(true);
    Button9->setFont(bold);
    Button11->setFont(bold);
  }
  connect(Button7, &QPushButton::clicked, this, [this] { ViewButtonClick(kZoomIn); });
  connect(Button8, &QPushButton::clicked, this, [this] { ViewButtonClick(kZoomOut); });
  connect(Button9, &QPushButton::clicked, this, [this] { ViewButtonClick(kPanLeft); });
  connect(Button10, &QPushButton::clicked, this, [this] { ViewButtonClick(kPanUp); });
  connect(Button11, &QPushButton::clicked, this, [this] { ViewButtonClick(kPanDown); });
  connect(Button12, &QPushButton::clicked, this, [this] { ViewButtonClick(kPanRight); });
  // laid out at the panel's right end (LayOut): right of the arrows the modeller's
  // read-out begins at once
  ButtonFit = MakeButton("ButtonFit", "Fit", Panel1, 488, 8, kFitButtonWidth, 25);
  ButtonFit->setFocusPolicy(Qt::NoFocus);
  MarkAdded(ButtonFit);
  connect(ButtonFit, &QPushButton::clicked, this, &TViewWindow::FitClick);

  tbView = new QTabBar(this);
  tbView->setObjectName("tbView");
  tbView->setShape(QTabBar::RoundedNorth);
  tbView->setExpanding(false);
  tbView->setDrawBase(false);
  for (const char* t : {"Front", "Back", "Left", "Right", "Top", look.BottomTab, "Perspective (OpenGL)"})
    tbView->addTab(t);
  tbView->setCurrentIndex(kFront);
  connect(tbView, &QTabBar::currentChanged, this, [this](int index) { tbViewChange(index); });

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setAutoFillBackground(true);

  Image1 = new TViewImage(this);
  Image1->setObjectName("Image1");
  Image1->OnNavigationMouse = [this](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                                     QPoint p) { return NavigationMouse(type, button, held, p); };
  Image1->OnWheel = [this](QPoint p, int angleDelta) { NavigationWheel(p, angleDelta); };

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
}

TViewWindow::~TViewWindow() = default;

void TViewWindow::LayOut() {
  const int w = width(), h = height();
  Panel1->setGeometry(0, 0, w, kTopPanelHeight);
  ButtonFit->setGeometry(w - 8 - kFitButtonWidth, 8, kFitButtonWidth, 25);
  tbView->setGeometry(0, kTopPanelHeight, w, kTabHeight);
  const int below = kTopPanelHeight + kTabHeight;
  Panel2->setGeometry(w - rightPanelWidth_, below, rightPanelWidth_, h - below);
  Image1->setGeometry(0, below, w - rightPanelWidth_, h - below);
  if (!Image1->Picture.isNull() && Image1->Picture.size() != Image1->size()) Image1->CreatePicture();
}

TPixelCanvas& TViewWindow::AttachedCanvas() {
  QImage& picture = Image1->Picture;
  canvas_->Attach(reinterpret_cast<uint32_t*>(picture.bits()), picture.width(), picture.height(),
                  static_cast<int>(picture.bytesPerLine() / 4));
  return *canvas_;
}

namespace {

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
  const QKeySequence pressed(key->keyCombination());
  for (const QKeySequence& k : kUndoKeys)
    if (pressed == k) return true;
  for (const QKeySequence& k : kRedoKeys)
    if (pressed == k) return true;
  return false;
}

void TViewWindow::TakeOutputMouse(TfrmGL* output) {
  if (!output) return;
  output->OnMouse = [this, output](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p,
                                   Qt::KeyboardModifiers modifiers) {
    NavigationMouse(type, button, held, p, modifiers);
    // The window's menu, as over the orthographic views. It opens after this
    // handler has returned: an entry may leave the view, which forgets this handler.
    if (type == QEvent::MouseButtonRelease && button == Qt::RightButton)
      QTimer::singleShot(0, PopupMenu1, [menu = PopupMenu1, at = output->mapToGlobal(p)] { menu->popup(at); });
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

void TViewWindow::FitClick() {
  const TNavigationTarget target = NavigationTarget();
  if (!target.View) return;
  std::vector<TVec3> points(target.Vertices.begin(), target.Vertices.end());
  points.insert(points.end(), target.SkelVertices.begin(), target.SkelVertices.end());
  const int view = tbView->currentIndex();
  if (view == kPerspective) {
    FitCameraDistance(points, {0, 0, target.MaxHeight / 2}, *target.View);
  } else if (target.Scale) {
    float scale = *target.Scale;
    FitView(NavigatedTransform(view, scale, *target.View, *Image1), points, scale, *target.View);
    target.SetZoom(scale);
  }
}

void TViewWindow::FocusOnView() {
  QWidget* focused = focusWidget();
  if (focused == Image1 || (focused && ViewClickUsesFocus(focused))) return;
  Image1->setFocus(Qt::MouseFocusReason);
}

bool TViewWindow::NavigationMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p,
                                  Qt::KeyboardModifiers modifiers) {
  if (type == QEvent::MouseButtonPress) FocusOnView();
  const TNavigationTarget target = NavigationTarget();
  const bool perspective = tbView->currentIndex() == kPerspective;
  const Qt::MouseButton dragButton = perspective ? Qt::LeftButton : Qt::MiddleButton;
  switch (type) {
    case QEvent::MouseButtonPress:
      if (button != dragButton || !target.View) return false;
      drag_ = perspective ? kPerspectivePress : kPanDrag;
      dragFrom_ = pressAt_ = p;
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
        if (std::abs(moved.x()) <= kClickSlop && std::abs(moved.y()) <= kClickSlop) return true;
        drag_ = pressModifiers_ & Qt::ShiftModifier && PerspectiveRectangleAllowed() ? kRectangleDrag : kOrbitDrag;
      }
      if (drag_ == kRectangleDrag) {
        dragFrom_ = p;
        Timer1Timer();  // the rectangle follows the pointer at once, not a tick later
        return true;
      }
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
  PopupMenu1->addSeparator();
  skeletonToggle = PopupMenu1->addAction("Skeleton");
  skeletonToggle->setObjectName("NSkeleton");
  skeletonToggle->setCheckable(true);
  skeletonToggle->setChecked(true);
  shadeToggle = PopupMenu1->addAction("Shade");
  shadeToggle->setObjectName("NShade");
  shadeToggle->setCheckable(true);
}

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
  wheelRest_ += angleDelta;
  const int steps = wheelRest_ / 120;
  wheelRest_ -= steps * 120;
  if (steps == 0) return;
  const int view = tbView->currentIndex();
  if (view != kPerspective && !target.Scale) return;
  float scale = target.Scale ? *target.Scale : 0;
  ZoomViewAbout(steps, p.x(), p.y(), NavigatedTransform(view, scale, *target.View, *Image1), scale, *target.View);
  if (target.Scale && scale != *target.Scale) target.SetZoom(scale);
}

void TViewWindow::resizeEvent(QResizeEvent*) { LayOut(); }

// A control that takes Home for itself (a text field, a list, a combo box, a spin
// box) keeps it and the key never comes here; from the view, a button or no
// control at all it comes up to the window.
void TViewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
    FitClick();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TViewWindow::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->exec(event->globalPos()); }

/*
 * Runs a native OpenGL window that lies over a view's image while the perspective view is on.
 * EnterPerspective attaches, places and shows the window before it makes the context, then
 * SetUpPerspective sets the GL state; LeavePerspective undoes this, context first, and also cleans
 * up after a failed entry. ChangeViewTab chooses between the two from the tab index. One guard
 * object, shared by AttachTo and Detach, ties the window to its host's lifetime.
 */
#include "app/OutputWindow.h"

#include <GL/gl.h>

#include <QExposeEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QWidget>
#include <cmath>

#include "views/PerspectiveFrame.h"

TOutputWindow::TOutputWindow(QWindow* parent) : QWindow(parent) {
  setObjectName("frmGL");
  setTitle("frmGL");
  setSurfaceType(QSurface::OpenGLSurface);
  setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setDepthBufferSize(24);
  setFormat(format);
  // the designed place; every view lays the window over its image before showing it
  setGeometry(210, 216, 688, 446);
}

TOutputWindow::~TOutputWindow() {
  DeleteContext();
  Detach();
}

void TOutputWindow::PlaceOver(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
}

void TOutputWindow::AttachTo(QWidget* host) {
  QWidget* top = host->window();
  top->winId();  // the host's native window, made now if it has none yet
  QWindow* window = top->windowHandle();
  // Already a child of this window with its guard alive: returning here keeps the mouse and wheel
  // handlers, which Detach would clear.
  if (window == nullptr || (parent() == window && hostGuard_)) return;
  Detach();
  // A window deletes its window children as its own children: a bare setParent
  // would have the host free this window, which its owner frees again. The
  // host's widget deletes its child objects before its native window, so the
  // guard ends while both windows still stand.
  auto* guard = new QObject(top);
  guard->setObjectName("frmGLHost");
  connect(guard, &QObject::destroyed, this, [this] {
    DeleteContext();
    Detach();
  });
  hostGuard_ = guard;
  setParent(window);
}

void TOutputWindow::Detach() {
  // The pointer is cleared and the signal cut before the delete, or the guard's end would call
  // back into this method. When the host itself ends the guard, Qt has already nulled the
  // QPointer, so the guard is not deleted twice.
  if (QObject* guard = hostGuard_.data()) {
    hostGuard_ = nullptr;
    disconnect(guard, &QObject::destroyed, this, nullptr);
    delete guard;
  }
  OnMouse = nullptr;
  OnWheel = nullptr;
  hide();
  if (parent() != nullptr) setParent(nullptr);
}

bool TOutputWindow::CreateContext() {
  // The old context goes first and the new one is stored only after both checks, so a false return
  // leaves none.
  DeleteContext();
  if (handle() == nullptr) create();  // the native window, with the format's visual
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(requestedFormat());
  if (!context->create()) return false;
  if (context->isOpenGLES() || context->format().profile() == QSurfaceFormat::CoreProfile) return false;
  context_ = std::move(context);
  framesShown_ = false;
  return true;
}

bool TOutputWindow::MakeCurrent() {
  if (!context_ || !context_->makeCurrent(this)) return false;
  const double ratio = devicePixelRatio();
  // Rounded, as the ratio may be fractional: 688 by 446 at 1.5 gives 1032 by 669.
  glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)),
             static_cast<GLsizei>(std::lround(height() * ratio)));
  return true;
}

void TOutputWindow::SwapBuffers() {
  if (!context_ || !isExposed()) return;
  context_->swapBuffers(this);
  // Set only after a real swap, so a call while unexposed leaves the white painting in exposeEvent
  // due.
  framesShown_ = true;
}

void TOutputWindow::DeleteContext() {
  if (!context_) return;
  if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
  context_.reset();
}

void TOutputWindow::exposeEvent(QExposeEvent* event) {
  QWindow::exposeEvent(event);
  // MakeCurrent stands last, so an expose that needs no white leaves the current context alone.
  // Once a frame has been shown, an expose paints nothing here.
  if (framesShown_ || !isExposed() || !MakeCurrent()) return;
  // white until the first frame, without touching the state the view set up
  GLfloat clear[4] = {1, 1, 1, 1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  context_->swapBuffers(this);
}

void TOutputWindow::resizeEvent(QResizeEvent* event) {
  QWindow::resizeEvent(event);
  if (context_) MakeCurrent();
}

void TOutputWindow::mousePressEvent(QMouseEvent* event) {
  if (OnMouse) OnMouse(QEvent::MouseButtonPress, event->button(), event->buttons(), event->position().toPoint(),
                       event->modifiers());
  event->accept();
}

void TOutputWindow::mouseMoveEvent(QMouseEvent* event) {
  // A move is caused by no button; the ones held down are in buttons().
  if (OnMouse) OnMouse(QEvent::MouseMove, Qt::NoButton, event->buttons(), event->position().toPoint(),
                       event->modifiers());
  event->accept();
}

void TOutputWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouse) OnMouse(QEvent::MouseButtonRelease, event->button(), event->buttons(), event->position().toPoint(),
                       event->modifiers());
  event->accept();
}

void TOutputWindow::wheelEvent(QWheelEvent* event) {
  if (OnWheel) OnWheel(event->position().toPoint(), event->angleDelta().y());
  event->accept();
}

bool EnterPerspective(TOutputWindow& output, QWidget* caller, int imageWidth, int imageHeight,
                      int screenHeight, const TTextureGL* texture) {
  if (caller != nullptr) output.AttachTo(caller);
  // The image sits at the bottom left: a screen 1080 high and an image 800 high put the top at
  // 280.
  output.PlaceOver(0, screenHeight - imageHeight, imageWidth, imageHeight);
  output.show();
  if (caller != nullptr) caller->activateWindow();
  if (!output.CreateContext() || !output.MakeCurrent()) {
    LeavePerspective(output);
    return false;
  }
  SetUpPerspective(texture);
  return true;
}

void LeavePerspective(TOutputWindow& output) {
  output.DeleteContext();
  output.Detach();
}

bool ChangeViewTab(TOutputWindow* output, int index, bool& active, QWidget* caller, int imageWidth,
                   int imageHeight, int screenHeight, const TTextureGL* texture) {
  // Without a window this counts as success and `active` keeps its value.
  if (!output) return true;
  if (index == kPerspective) {
    if (!EnterPerspective(*output, caller, imageWidth, imageHeight, screenHeight, texture))
      return false;
    active = true;
  } else if (active) {
    // Reached for any other tab, but teardown runs only on the first one after the perspective
    // view.
    active = false;
    LeavePerspective(*output);
  }
  return true;
}

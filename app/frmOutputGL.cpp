/*
 * Lays an OpenGL window over a view image and manages the one context that draws in it.
 * EnterPerspective places and shows the window first, then makes the context and sets up its
 * state; LeavePerspective undoes this and also cleans up after a failed entry. ChangeViewTab picks
 * between the two from the tab index and the caller's active flag. The first SwapBuffers on an
 * exposed window sets framesShown_, which ends the white painting that exposeEvent does for a new
 * context.
 */
#include "app/frmOutputGL.h"

#include <GL/gl.h>

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QWidget>
#include <cmath>

#include "views/PerspectiveFrame.h"

TfrmGL::TfrmGL(QWindow* parent) : QWindow(parent) {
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

TfrmGL::~TfrmGL() { DeleteContext(); }

void TfrmGL::PlaceOver(int left, int top, int width, int height) { setGeometry(left, top, width, height); }

bool TfrmGL::CreateContext() {
  DeleteContext();
  if (handle() == nullptr) create();  // the native window, with the format's visual
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(requestedFormat());
  if (!context->create()) return false;
  // create() can succeed with another kind of context than the one requested, so the result is
  // checked. A rejected context is still held by the local pointer and is deleted on return, which
  // leaves context_ null.
  if (context->isOpenGLES() || context->format().profile() == QSurfaceFormat::CoreProfile) return false;
  context_ = std::move(context);
  framesShown_ = false;
  return true;
}

bool TfrmGL::MakeCurrent() {
  if (!context_ || !context_->makeCurrent(this)) return false;
  // Qt gives the window size in device-independent pixels, while glViewport wants real ones: at a
  // ratio of 1.5, 688 x 446 becomes 1032 x 669.
  const double ratio = devicePixelRatio();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)),
             static_cast<GLsizei>(std::lround(height() * ratio)));
  return true;
}

void TfrmGL::SwapBuffers() {
  if (!context_ || !isExposed()) return;
  context_->swapBuffers(this);
  framesShown_ = true;
}

void TfrmGL::DeleteContext() {
  if (!context_) return;
  // Only this window's own context is released; one that is current for another surface stays
  // current.
  if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
  context_.reset();
}

void TfrmGL::exposeEvent(QExposeEvent* event) {
  QWindow::exposeEvent(event);
  if (framesShown_ || !isExposed() || !MakeCurrent()) return;
  // white until the first frame, without touching the state the view set up
  GLfloat clear[4] = {1, 1, 1, 1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  context_->swapBuffers(this);
}

void TfrmGL::resizeEvent(QResizeEvent* event) {
  QWindow::resizeEvent(event);
  // Called for its viewport, which would otherwise keep the old size.
  if (context_) MakeCurrent();
}

bool EnterPerspective(TfrmGL& output, QWidget* caller, int imageWidth, int imageHeight, int screenHeight,
                      const TTextureGL* texture) {
  // The image's lower edge meets the screen's: a 446 pixel image on a 600 pixel screen starts at
  // 154.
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

void LeavePerspective(TfrmGL& output) {
  output.DeleteContext();
  output.hide();
}

bool ChangeViewTab(TfrmGL* output, int index, bool& active, QWidget* caller, int imageWidth,
                   int imageHeight, int screenHeight, const TTextureGL* texture) {
  if (!output) return true;
  if (index == kPerspective) {
    if (!EnterPerspective(*output, caller, imageWidth, imageHeight, screenHeight, texture))
      return false;
    active = true;
  } else if (active) {
    active = false;
    LeavePerspective(*output);
  }
  return true;
}

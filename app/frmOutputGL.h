#pragma once
#include <QWindow>
#include <memory>

class QOpenGLContext;
class QWidget;
class TTextureGL;

// The borderless output window the perspective views draw into: a top-level
// window of its own (frameless, always on top, never taking the focus) with a
// double-buffered OpenGL surface, laid over a view image while a perspective
// view is chosen and hidden otherwise. It holds at most one context, made anew
// on every entry into a perspective view; the context's viewport is always the
// whole window.
//
// A frame tick draws with: if (MakeCurrent()) { DrawPerspectiveFrame(...); SwapBuffers(); }
class TfrmGL : public QWindow {
  Q_OBJECT

 public:
  explicit TfrmGL(QWindow* parent = nullptr);
  ~TfrmGL() override;

  // Left, top, width and height in screen pixels.
  void PlaceOver(int left, int top, int width, int height);
  // Replaces any context by a new one (compatibility profile, double buffer,
  // depth buffer). False when none can be made or it cannot draw with glBegin.
  bool CreateContext();
  // Makes the context current on this window and sets the viewport to the
  // window's size in device pixels. False without a context or on failure.
  bool MakeCurrent();
  // Shows the frame drawn; nothing happens while the window is not exposed.
  void SwapBuffers();
  // Releases the context if it is current and deletes it.
  void DeleteContext();
  bool HasContext() const { return context_ != nullptr; }

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<QOpenGLContext> context_;
  bool framesShown_ = false;  // until the first frame an exposed window is painted white
};

// What a view shows when OpenGL cannot be set up for it.
inline constexpr const char* kNoOpenGLText = "OpenGL cannot be set up: the perspective view is not available";

// Entering a perspective view: lays the output window over the view image (left
// 0, top screenHeight - imageHeight, the image's size), shows it, gives the focus
// back to caller's window, makes a new context current and sets up its state with
// the texture (which may be null). On failure the window is hidden again, no
// context is left and false comes back: the caller shows kNoOpenGLText and stays
// in its orthographic view.
bool EnterPerspective(TfrmGL& output, QWidget* caller, int imageWidth, int imageHeight, int screenHeight,
                      const TTextureGL* texture);
// Leaving it: the context released and deleted, the window hidden.
void LeavePerspective(TfrmGL& output);

// A window's view tab changed to `index`. Entering view 6 sets up the output window
// and a new context (EnterPerspective); leaving it while `active` tears them down.
// `active` tells whether the context exists. False only when view 6 was asked for
// and GL could not be set up: the caller shows kNoOpenGLText and goes back to an
// orthographic view. Without an output window nothing happens.
bool ChangeViewTab(TfrmGL* output, int index, bool& active, QWidget* caller, int imageWidth,
                   int imageHeight, int screenHeight, const TTextureGL* texture);

#pragma once
#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>

class QOpenGLContext;
class QWidget;
class TTextureGL;

// The borderless output window the perspective views draw into, with a
// double-buffered OpenGL surface. While a view shows it, it is a native child of
// that view's window, laid over the view image: the window system keeps a child
// above its window's own picture and below the dialogs that come above that
// window, with or without a window manager, and hides it with its window. While
// no view shows it, it is a hidden top-level window (frameless, always on top,
// never taking the focus). It holds at most one context, made anew on every
// entry into a perspective view; the context's viewport is always the whole
// window.
//
// A frame tick draws with: if (MakeCurrent()) { DrawPerspectiveFrame(...); SwapBuffers(); }
class TOutputWindow : public QWindow {
  Q_OBJECT

 public:
  explicit TOutputWindow(QWindow* parent = nullptr);
  ~TOutputWindow() override;

  // Left, top, width and height in pixels of the window it is a child of (of the
  // screen while it is a top-level window).
  void PlaceOver(int left, int top, int width, int height);
  // Makes it a native child of the window that holds `host`. It stays one until
  // Detach, or until that window goes: then its context is deleted and it is
  // hidden and detached first, so that neither window frees the other.
  void AttachTo(QWidget* host);
  // Hides it and makes it a top-level window again.
  void Detach();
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

  // The mouse over the window, in its pixels, which are the view image's, with the
  // keys held: handed to the view that shows it (set after each entry; Detach
  // forgets them).
  std::function<void(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p,
                     Qt::KeyboardModifiers modifiers)>
      OnMouse;
  std::function<void(QPoint p, int angleDelta)> OnWheel;

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::unique_ptr<QOpenGLContext> context_;
  // A child object of the host's widget, which deletes its child objects before
  // its native window: the guard's end detaches this window in time.
  QPointer<QObject> hostGuard_;
  bool framesShown_ = false;  // until the first frame an exposed window is painted white
};

// What a view shows when OpenGL cannot be set up for it.
inline constexpr const char* kNoOpenGLText = "OpenGL cannot be set up: the perspective view is not available";

// Entering a perspective view: makes the output window a child of caller's window
// and lays it over the view image (left 0, top screenHeight - imageHeight, the
// image's size: the windows that show the views cover the screen from its top
// left corner, so their coordinates are the screen's), shows it, gives the focus
// back to caller's window, makes a new context current and sets up its state with
// the texture (which may be null). Without a caller the window stays a top-level
// window, placed in screen coordinates. On failure the window is hidden and
// detached again, no context is left and false comes back: the caller shows
// kNoOpenGLText and stays in its orthographic view.
bool EnterPerspective(TOutputWindow& output, QWidget* caller, int imageWidth, int imageHeight,
                      int screenHeight, const TTextureGL* texture);
// Leaving it: the context released and deleted, the window hidden and detached.
void LeavePerspective(TOutputWindow& output);

// A window's view tab changed to `index`. Entering view 6 sets up the output window
// and a new context (EnterPerspective); leaving it while `active` tears them down.
// `active` tells whether the context exists. False only when view 6 was asked for
// and GL could not be set up: the caller shows kNoOpenGLText and goes back to an
// orthographic view. Without an output window nothing happens.
bool ChangeViewTab(TOutputWindow* output, int index, bool& active, QWidget* caller, int imageWidth,
                   int imageHeight, int screenHeight, const TTextureGL* texture);

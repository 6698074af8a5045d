#pragma once
// An off-screen OpenGL context on Mesa through EGL surfaceless: no X server, a
// pbuffer as the drawing surface, the desktop GL API (a compatibility context,
// so glBegin/glEnd and GLU work). Used by the GL tests and the benchmarks.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class TEglSurface {
 public:
  TEglSurface() { Init(); }

  ~TEglSurface() {
    if (display_ == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }

  TEglSurface(const TEglSurface&) = delete;
  TEglSurface& operator=(const TEglSurface&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Makes a pbuffer of this size current (the context is kept, so its state
  // survives a change of size) and sets the viewport to the whole surface.
  bool Resize(int width, int height) {
    if (!Ok()) return false;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config_, attribs);
    if (surface_ == EGL_NO_SURFACE) return Fail("eglCreatePbufferSurface failed");
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) return Fail("eglMakeCurrent failed");
    width_ = width;
    height_ = height;
    glViewport(0, 0, width, height);
    return true;
  }

  void Release() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  bool MakeCurrent() { return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE; }

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The colour buffer as 0xRRGGBB, rows from the top of the picture down.
  std::vector<uint32_t> ReadPixels() const {
    std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4];
        out[static_cast<size_t>(y) * width_ + x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    return out;
  }

 private:
  bool Init() {
    // llvmpipe gives the same pixels on every machine of this kind
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return Fail("eglGetPlatformDisplayEXT is missing");
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return Fail("no surfaceless EGL display");
    if (!eglInitialize(display_, nullptr, nullptr)) return Fail("eglInitialize failed");
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,     EGL_RED_SIZE,   8,
                                    EGL_GREEN_SIZE,   8,                   EGL_BLUE_SIZE,  8,
                                    EGL_DEPTH_SIZE,   24,                  EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,   EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttribs, &config_, 1, &count) || count < 1)
      return Fail("no pbuffer config with desktop OpenGL");
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail("eglBindAPI(EGL_OPENGL_API) failed");
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) return Fail("eglCreateContext failed");
    return true;
  }

  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  int width_ = 0, height_ = 0;
  std::string error_;
};

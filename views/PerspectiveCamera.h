#pragma once
#include <array>
#include <optional>

#include "model/Vec.h"
#include "views/Projection.h"

// The camera of the perspective view, without GL: the matrices the frame hands
// to OpenGL, and the same mapping done on the CPU, from a model point to a
// position in the window and from a window position back to a ray. Window
// positions are in pixels from the top left corner of the output window, x to
// the right and y down; pixel (i, j) covers [i, i + 1) x [j, j + 1), so a point
// projected to (sx, sy) lights pixel (floor(sx), floor(sy)).

// The fixed projection: a vertical field of view of 20 degrees, aspect 1.2
// whatever the window's shape, near plane 1, far plane 10000.
inline constexpr double kPerspectiveFieldOfView = 20;  // degrees
inline constexpr double kPerspectiveAspect = 1.2;
inline constexpr double kPerspectiveNear = 1;
inline constexpr double kPerspectiveFar = 10000;

// The projection matrix, column-major as glLoadMatrixd takes it.
std::array<double, 16> PerspectiveProjectionMatrix();

struct TWindowPoint {
  double sx = 0, sy = 0;  // window pixels
  double Depth = 0;       // model units in front of the camera, along its line of sight
};

struct TRay {
  std::array<double, 3> Origin{};
  std::array<double, 3> Direction{};  // unit length
};

class TPerspectiveCamera {
 public:
  // The camera at (D cos A cos B, D sin A cos B, D sin B) looking at
  // (0, 0, maxHeight / 2) with z up, over a window of width x height pixels.
  // While it stands on its target or right above or below it there is no
  // direction of view: the camera is not valid, projects nothing and casts no
  // ray.
  TPerspectiveCamera(const TViewState& view, float maxHeight, int width = 0, int height = 0);

  bool Valid() const { return valid_; }
  // Valid, over a window of some size: what Project and Unproject need.
  bool Projects() const { return valid_ && width_ > 0 && height_ > 0; }
  const std::array<double, 3>& Eye() const { return eye_; }
  // The turn of the model-view matrix, column-major as glMultMatrixf takes it;
  // the frame multiplies it, then translates by -Eye(). It is worked out in
  // floats in the order gluLookAt takes, so the frame's pixels are the ones that
  // call gave.
  const std::array<float, 16>& Turn() const { return turn_; }

  // The point's place in the window; nullopt without a valid camera, without a
  // window size, or for a point not in front of the near plane (GL clips it).
  // A point outside the window comes back with its position all the same.
  std::optional<TWindowPoint> Project(const TVec3& p) const;
  // The ray from the eye through window position (sx, sy); nullopt when
  // Project would answer nullopt for every point.
  std::optional<TRay> Unproject(double sx, double sy) const;

  // The model point in eye coordinates: x right, y up, z towards the viewer
  // (a point in front of the camera has negative z).
  std::array<double, 3> ToEye(const TVec3& p) const;
  // An eye-space point (z below -near) to the window.
  TWindowPoint EyeToWindow(const std::array<double, 3>& e) const;

 private:
  bool valid_ = false;
  int width_ = 0, height_ = 0;
  std::array<double, 3> eye_{};
  std::array<float, 16> turn_{};
  double focalX_ = 0, focalY_ = 0;  // the projection's x and y scale
};

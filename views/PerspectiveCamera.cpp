/*
 * Turns the orbit angles and distance of a view into a camera that maps model points to window
 * pixels and window pixels back to rays. The constructor fixes the eye, the turn and the focal
 * factors; Project then goes through ToEye and EyeToWindow, and Unproject runs the same steps
 * backwards. PerspectiveProjectionMatrix uses the same cotangent and aspect, so the two agree on
 * the field of view.
 */
#include "views/PerspectiveCamera.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

void Normalize(float v[3]) {
  const float r = float(std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
  // A zero vector stays zero instead of becoming NaN.
  if (r == 0) return;
  v[0] /= r;
  v[1] /= r;
  v[2] /= r;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Cotangent() {
  const double half = kPerspectiveFieldOfView / 2 * kPi / 180;
  return std::cos(half) / std::sin(half);
}

}  // namespace

std::array<double, 16> PerspectiveProjectionMatrix() {
  const double cot = Cotangent();
  const double depth = kPerspectiveFar - kPerspectiveNear;
  std::array<double, 16> m{};
  m[0] = cot / kPerspectiveAspect;
  m[5] = cot;
  m[10] = -(kPerspectiveFar + kPerspectiveNear) / depth;
  // Column-major: this puts -z into w, so the divide is by the depth. At z = -near, z and w come
  // out as -near and near, which gives -1; the far plane gives +1.
  m[11] = -1;
  m[14] = -2 * kPerspectiveNear * kPerspectiveFar / depth;
  return m;
}

TPerspectiveCamera::TPerspectiveCamera(const TViewState& view, float maxHeight, int width, int height)
    : width_(width), height_(height) {
  const double a = view.CameraAzimuth, b = view.CameraElevation, d = view.CameraDistance;
  eye_ = {d * std::cos(a) * std::cos(b), d * std::sin(a) * std::cos(b), d * std::sin(b)};
  const double centreZ = maxHeight / 2.0;
  // the line of sight runs along the up axis exactly when it has no horizontal
  // part, and the turn would be singular; so does it for an eye off the numbers
  if (eye_[0] == 0 && eye_[1] == 0) return;
  // NaN compares unequal to 0 and so passes the test above; it is stopped here, before valid_ is
  // set.
  if (!std::isfinite(eye_[0]) || !std::isfinite(eye_[1]) || !std::isfinite(eye_[2]) || !std::isfinite(centreZ))
    return;
  float forward[3] = {float(0 - eye_[0]), float(0 - eye_[1]), float(centreZ - eye_[2])};
  float up[3] = {0, 0, 1};
  float side[3];
  Normalize(forward);
  Cross(forward, up, side);
  Normalize(side);
  // Recomputed because the line of sight is usually tilted: the world's up axis is not at right
  // angles to it, and Unproject needs an orthonormal turn.
  Cross(side, forward, up);
  turn_ = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
           side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
  const double cot = Cotangent();
  focalX_ = cot / kPerspectiveAspect;
  focalY_ = cot;
  valid_ = true;
}

std::array<double, 3> TPerspectiveCamera::ToEye(const TVec3& p) const {
  // The turn holds no translation, so the eye is subtracted first.
  const double x = p.x - eye_[0], y = p.y - eye_[1], z = p.z - eye_[2];
  const auto& m = turn_;
  return {m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z};
}

TWindowPoint TPerspectiveCamera::EyeToWindow(const std::array<double, 3>& e) const {
  const double depth = -e[2];
  const double ndcX = focalX_ * e[0] / depth, ndcY = focalY_ * e[1] / depth;
  // Window rows grow downwards, hence 1 - ndcY. At width 800, ndcX 0.5 lands at 600.
  return {(ndcX + 1) * width_ / 2.0, (1 - ndcY) * height_ / 2.0, depth};
}

std::optional<TWindowPoint> TPerspectiveCamera::Project(const TVec3& p) const {
  if (!Projects()) return std::nullopt;
  const std::array<double, 3> e = ToEye(p);
  const double depth = -e[2];
  // Written as a negated range so that a NaN depth is refused too.
  if (!(depth >= kPerspectiveNear && depth <= kPerspectiveFar)) return std::nullopt;
  return EyeToWindow(e);
}

std::optional<TRay> TPerspectiveCamera::Unproject(double sx, double sy) const {
  if (!Projects()) return std::nullopt;
  const double ex = (2 * sx / width_ - 1) / focalX_, ey = (1 - 2 * sy / height_) / focalY_, ez = -1;
  const auto& m = turn_;
  // the turn is orthonormal: its transpose takes eye directions back to the model
  double d[3] = {m[0] * ex + m[1] * ey + m[2] * ez, m[4] * ex + m[5] * ey + m[6] * ez,
                 m[8] * ex + m[9] * ey + m[10] * ez};
  // At least about 1, since ez is -1 and the turn keeps lengths, so the division is sound.
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  TRay ray;
  ray.Origin = eye_;
  ray.Direction = {d[0] / length, d[1] / length, d[2] / length};
  return ray;
}

/*
 * Maps model points to pixels of the six flat views and back, and changes the scale, pan and
 * camera values behind those mappings. Nothing is stored here: callers pass in the scale and
 * TViewState and get them back altered. FitView measures its points through ModelToScreen, and
 * ZoomViewAbout hands view 6 to ApplyViewButton, so each view's axis signs must agree between
 * ModelToScreen and ScreenToModel. The perspective view has no pixel mapping here; only its camera
 * angles and distance are changed.
 */
#include "views/Projection.h"

#include <algorithm>
#include <cmath>

#include "views/PerspectiveCamera.h"

// Pixel rows grow downwards, so the side views negate z to put larger z higher up. Halving as a
// double keeps the half pixel: a width of 101 has its middle at 50.5.
TScreenPointF ModelToScreen(const TViewTransform& t, const TVec3& p) {
  const double s = t.Scale;
  double h = 0, v = 0;
  switch (t.View) {
    case kFront: h = -s * p.x; v = -s * p.z; break;
    case kBack: h = s * p.x; v = -s * p.z; break;
    case kLeft: h = s * p.y; v = -s * p.z; break;
    case kRight: h = -s * p.y; v = -s * p.z; break;
    case kTop: h = s * p.y; v = s * p.x; break;
    case kBottom: h = -s * p.y; v = -s * p.x; break;
    default: break;
  }
  return {t.Width / 2.0 + t.PanX + h, t.Height / 2.0 + t.PanY + v};
}

// Solves ModelToScreen for the two visible axes, so a sign changed in one switch must change in
// the other. The divisions need a scale other than 0.
bool ScreenToModel(const TViewTransform& t, double sx, double sy, TVec3& out) {
  const double s = t.Scale;
  const double cx = t.PanX + t.Width / 2.0;
  const double cy = t.PanY + t.Height / 2.0;
  TVec3 r;
  switch (t.View) {
    case kFront: r = {float((cx - sx) / s), 0, float((cy - sy) / s)}; break;
    case kBack: r = {float((sx - cx) / s), 0, float((cy - sy) / s)}; break;
    case kLeft: r = {0, float((sx - cx) / s), float((cy - sy) / s)}; break;
    case kRight: r = {0, float((cx - sx) / s), float((cy - sy) / s)}; break;
    case kTop: r = {float((sy - cy) / s), float((sx - cx) / s), 0}; break;
    case kBottom: r = {float((cy - sy) / s), float((cx - sx) / s), 0}; break;
    default: return false;
  }
  out = r;
  return true;
}

// A flat zoom leaves the pan alone, so the model origin keeps its pixel. The factor 1.5 has to
// stay equal to kZoomStep, or the wheel and the buttons would zoom by different steps.
void ApplyViewButton(TViewButton button, int view, float& scale, TViewState& st) {
  const bool perspective = view == kPerspective;
  switch (button) {
    case kZoomIn:
      if (perspective) st.CameraDistance = st.CameraDistance - 1.0f;
      else scale = scale * 1.5f;
      break;
    case kZoomOut:
      if (perspective) st.CameraDistance = st.CameraDistance + 1.0f;
      else scale = scale / 1.5f;
      break;
    case kPanLeft:
      if (perspective) st.CameraAzimuth = st.CameraAzimuth + 0.3f;
      else st.PanX = st.PanX + 20.0f;
      break;
    case kPanUp:
      if (perspective) st.CameraElevation = st.CameraElevation - 0.3f;
      else st.PanY = st.PanY + 20.0f;
      break;
    case kPanDown:
      if (perspective) st.CameraElevation = st.CameraElevation + 0.3f;
      else st.PanY = st.PanY - 20.0f;
      break;
    case kPanRight:
      if (perspective) st.CameraAzimuth = st.CameraAzimuth - 0.3f;
      else st.PanX = st.PanX - 20.0f;
      break;
  }
}

void ZoomViewAbout(int steps, double sx, double sy, const TViewTransform& t, float& scale,
                   TViewState& state) {
  if (t.View == kPerspective) {
    for (int i = 0; i < steps; ++i) ApplyViewButton(kZoomIn, kPerspective, scale, state);
    for (int i = 0; i > steps; --i) ApplyViewButton(kZoomOut, kPerspective, scale, state);
    return;
  }
  // Scale and pan are read from `scale` and `state`; `t` supplies just the view and image size.
  const float before = scale;
  for (int i = 0; i < steps; ++i) scale = scale * kZoomStep;
  for (int i = 0; i > steps; --i) scale = scale / kZoomStep;
  // The ratio below would be meaningless here, so the pan stays while the scale keeps its new
  // value.
  if (before == 0 || !std::isfinite(before) || !std::isfinite(scale)) return;
  // the pointer's offset from the model origin's pixel grows with the scale;
  // the pan takes up the difference (the same in every view: h and v are linear in S)
  const double ratio = double(scale) / double(before);
  // With width 200, pan 0, sx 150 and one step in, the offset 50 becomes 75 and PanX becomes 150 -
  // 100 - 75 = -25.
  const double offX = sx - t.Width / 2.0 - state.PanX;
  const double offY = sy - t.Height / 2.0 - state.PanY;
  state.PanX = float(sx - t.Width / 2.0 - offX * ratio);
  state.PanY = float(sy - t.Height / 2.0 - offY * ratio);
}

void OrbitCamera(int dx, int dy, TViewState& state) {
  // A drag of 30 pixels turns the camera by 0.3, as much as one arrow button press.
  state.CameraAzimuth = state.CameraAzimuth - kOrbitRadiansPerPixel * float(dx);
  state.CameraElevation = state.CameraElevation + kOrbitRadiansPerPixel * float(dy);
}

bool FitView(const TViewTransform& t, std::span<const TVec3> points, float& scale, TViewState& state) {
  if (t.View < kFront || t.View > kBottom || t.Width <= 0 || t.Height <= 0) return false;
  // h and v of every point at scale 1 and no pan, about the image's middle
  TViewTransform unit{t.View, 1.0f, 0, 0, 0, 0};
  double hMin = INFINITY, hMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
  for (const TVec3& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    const TScreenPointF s = ModelToScreen(unit, p);
    hMin = std::min(hMin, s.sx);
    hMax = std::max(hMax, s.sx);
    vMin = std::min(vMin, s.sy);
    vMax = std::max(vMax, s.sy);
  }
  // The limits are still crossed when no finite point was met.
  if (hMin > hMax) return false;
  const double margin = kFitMargin * std::min(t.Width, t.Height) + 2;  // 2: the vertex boxes
  // A 200 by 100 image has margin 7 and room 186 by 86; a 10 by 10 extent then gets scale 8.6. The
  // floor of 1 keeps the room positive in tiny images.
  const double roomW = std::max(1.0, t.Width - 2 * margin), roomH = std::max(1.0, t.Height - 2 * margin);
  double fitted = scale;
  const double spanH = hMax - hMin, spanV = vMax - vMin;
  if (spanH > 0 || spanV > 0)
    fitted = std::min(spanH > 0 ? roomW / spanH : INFINITY, spanV > 0 ? roomH / spanV : INFINITY);
  // Tested before anything is written, so a false result leaves scale and pan as they were.
  if (!std::isfinite(fitted) || fitted <= 0) return false;
  // Must precede the pan, which is computed from the new scale.
  scale = float(fitted);
  // the middle of the extent goes to the middle of the image
  state.PanX = float(-scale * (hMin + hMax) / 2);
  state.PanY = float(-scale * (vMin + vMax) / 2);
  return true;
}

bool FitCameraDistance(std::span<const TVec3> points, const TVec3& centre, TViewState& state) {
  // Stays negative until a finite distance is found; a lone point at the centre gives 0 and still
  // counts.
  double radius = -1;
  for (const TVec3& p : points) {
    const double dx = double(p.x) - centre.x, dy = double(p.y) - centre.y, dz = double(p.z) - centre.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (std::isfinite(d)) radius = std::max(radius, d);
  }
  if (radius < 0) return false;
  // the vertical half angle (10 degrees) is the narrower one at aspect 1.2;
  // the sphere about the centre fits inside it, in front of the near plane at 1
  constexpr double kHalfAngle = kPerspectiveFieldOfView / 2 * 3.14159265358979323846 / 180.0;
  // Sine, not tangent, because the edge of the view touches the sphere. Radius 1 gives about 5.76;
  // for very small radii the near plane term is the larger.
  state.CameraDistance = float(std::max(radius / std::sin(kHalfAngle), radius + kPerspectiveNear));
  return true;
}

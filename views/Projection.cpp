#include "views/Projection.h"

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

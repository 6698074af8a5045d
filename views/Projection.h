#pragma once
#include <span>

#include "model/Vec.h"

// Views are the tab indices of tbView.
enum TView : int { kFront = 0, kBack = 1, kLeft = 2, kRight = 3, kTop = 4, kBottom = 5, kPerspective = 6 };

// The view values of one window (the modeller's or the animation editor's).
// None of them is bounded.
struct TViewState {
  float PanX = 0;             // pixels
  float PanY = 0;             // pixels
  float CameraAzimuth = 0;    // radians
  float CameraElevation = 0;  // radians
  float CameraDistance = 0;   // model units; the start-up sets 10
};

// What ModelToScreen needs: the view, the mesh's Scale, the pan and the image size.
struct TViewTransform {
  int View = kFront;
  float Scale = 1;
  float PanX = 0, PanY = 0;
  int Width = 0, Height = 0;
};

struct TScreenPointF {
  double sx = 0, sy = 0;
};

// Model point to a real-valued pixel position of the view image (views 0 to 5).
TScreenPointF ModelToScreen(const TViewTransform& t, const TVec3& p);

// Pixel position to a model point in the view's plane (the coordinate along the
// line of sight is 0). For view 6 it returns false and leaves `out` unchanged.
bool ScreenToModel(const TViewTransform& t, double sx, double sy, TVec3& out);

// The six view buttons: Button7 "+", Button8 "-", Button9 left, Button10 up,
// Button11 down, Button12 right. In views 0 to 5 they zoom (scale) and pan;
// in view 6 they move the camera.
enum TViewButton { kZoomIn, kZoomOut, kPanLeft, kPanUp, kPanDown, kPanRight };
void ApplyViewButton(TViewButton button, int view, float& scale, TViewState& state);

// ---- navigation by the mouse and the Fit command ----

// The factor of one "+" step; the wheel zooms by the same steps.
inline constexpr float kZoomStep = 1.5f;

// `steps` zoom steps in views 0 to 5 (positive zooms in, as "+" does, one
// multiplication per step like the button's), about the image pixel (sx, sy):
// the model point under it stays under it. In view 6 each step changes the
// camera distance as "+" and "-" do.
void ZoomViewAbout(int steps, double sx, double sy, const TViewTransform& t, float& scale,
                   TViewState& state);

// Radians the camera turns per pixel of a drag in view 6.
inline constexpr float kOrbitRadiansPerPixel = 0.01f;

// A drag of (dx, dy) pixels in view 6 turns the camera as the arrow buttons do:
// to the right as the right arrow (azimuth down), downwards as the down arrow
// (elevation up), so the model follows the pointer.
void OrbitCamera(int dx, int dy, TViewState& state);

// Fraction of the image's shorter side left free around a fitted model.
inline constexpr double kFitMargin = 0.05;

// Frames the points in view `t.View` (0 to 5) of a t.Width by t.Height image:
// the scale and pan that put the points' extent, with the margin, in the
// middle of the image as large as it fits. Points that are not finite are
// left out. Without points, or with an empty image, nothing changes; all
// points on one spot keep the scale and are centred. False when nothing changed.
bool FitView(const TViewTransform& t, std::span<const TVec3> points, float& scale, TViewState& state);

// The camera distance from which the perspective view (field of view 20
// degrees, aspect 1.2) shows every point, looking at `centre`; the camera's
// angles stay. Nothing changes without finite points.
bool FitCameraDistance(std::span<const TVec3> points, const TVec3& centre, TViewState& state);

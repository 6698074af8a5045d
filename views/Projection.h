#pragma once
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

#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "model/Vec.h"
#include "views/PerspectiveCamera.h"
#include "views/Projection.h"

// Mouse picking in the orthographic views: the point under a click, the points
// inside a selection rectangle, and what a rectangle does to the start and end
// boxes of the bone form.

// True when p lies strictly inside the box min..max on both axes the view shows
// (Front and Back: x and z; Left and Right: y and z; Top and Bottom: x and y); the
// coordinate along the line of sight is not compared. A point on the border, any
// point of a box of zero width or height, and every point in the perspective view
// or an unknown view is outside. NaN is never inside.
bool InsideRect(int view, const TVec3& p, const TVec3& min, const TVec3& max);

// What a selection rectangle caught.
struct TRectPick {
  int SelectedCount = 0;     // skeleton vertices inside
  int SelectedVertex = -1;   // the skeleton vertex inside when SelectedCount is 1
  int HighlightedCount = 0;  // mesh vertices inside
};

// Applies the rectangle with its anchor corner at (anchorX, anchorY) and the signed
// size width x height (image pixels; negative when dragged up or left): both corners
// are mapped to the model and the box between them is tested with InsideRect.
// Sets SkelVertexSelected of the skeleton vertices and MeshVertexHighlighted of the
// mesh vertices, to 1 inside and 0 outside, for every entry below the counts.
TRectPick PickRectangle(const TViewTransform& t, int anchorX, int anchorY, int width, int height,
                        const TSkeleton& skel, const TMesh& mesh, TSelectionFlags& flags);

// The rectangle between the window pixels (x0, y0) and (x1, y1) of the
// perspective view (MarkInsideWindowRect): sets SkelVertexSelected of the
// skeleton vertices and MeshVertexHighlighted of the mesh vertices as
// PickRectangle does. Only mesh vertices that face the camera (FacingVertices)
// are caught, unless allVertices; a skeleton vertex is caught wherever it faces.
TRectPick PickPerspectiveRectangle(const TPerspectiveCamera& camera, int x0, int y0, int x1, int y1,
                                   bool allVertices, const TSkeleton& skel, const TMesh& mesh,
                                   TSelectionFlags& flags);

// The model point under pixel (x, y), with 0 along the line of sight; nullopt in
// the perspective view, where a click fills no coordinate box.
std::optional<TVec3> ClickPoint(const TViewTransform& t, int x, int y);

// What a rectangle does to the start or end box.
struct TBoxPick {
  static constexpr int kKeep = -2;   // the box keeps its choice
  static constexpr int kEmpty = -1;  // the box is emptied: no line chosen
  std::optional<std::string> Message;  // shown before the box changes
  int Line = kKeep;                    // kKeep, kEmpty or the line (vertex number) to choose
};

// Start box focused: exactly one vertex caught chooses its line, none keeps the
// choice, several refuse "Select only one point!" and keep the choice.
TBoxPick PickStartVertex(const TRectPick& pick);

// End box focused: as for the start box; then, unless several were caught, the end
// box's text afterwards is compared with the start box's text and if they are equal
// "Select another one!" empties the end box. The texts are compared, so two empty
// boxes are equal too. endText is the end box's text before the pick, lineText(i)
// the text of its line i.
TBoxPick PickEndVertex(const TRectPick& pick, std::string_view startText, std::string_view endText,
                       const std::function<std::string(int)>& lineText);

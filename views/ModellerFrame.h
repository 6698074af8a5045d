#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "model/Vec.h"
#include "platform/Canvas.h"
#include "views/Projection.h"
#include "views/RigFrame.h"

class TPixelCanvas;

// One frame of the modeller's orthographic view (views 0 to 5) over the whole
// view image, from the background up: bones, triangles, mesh vertex markers,
// the marks of `marked`, skeleton vertex markers, the cross of a vertex being
// added or edited, bones again. The background rectangle is outlined with the pen
// the previous frame left (black on a fresh canvas); the frame leaves a gray pen
// of width 1 and a hollow brush. Clears MeshVertexHighlighted for the mesh's
// vertices, then sets it for the links of `selectedBone` (-1: none), drawn red.
// `cross`, while a vertex form is open, is the point of the three coordinate
// boxes (an empty box counts as 0), drawn as a green cross. `marked` (the rig
// check's unlinked vertices the user asked to see) get the rig check's marks, in
// their order, and no flag. The mesh vertices drawn are the first VertexCount
// that the flag tables cover. Bones or vertices with an index outside their
// table are skipped, never read.
void DrawModellerFrame(Canvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked = {});

// The same frame into pixels, drawn in bands (DrawRigFrame into a TPixelCanvas).
void DrawModellerFrame(TPixelCanvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked = {},
                       TFrameBands bands = {});

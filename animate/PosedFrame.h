#pragma once
#include <cstdint>
#include <vector>

#include "model/AnimData.h"
#include "platform/Canvas.h"
#include "views/Projection.h"

// The orthographic frame with the pose shown, for the riggers' "Posed" toggle:
// the same frame as DrawAnimOrthoFrame (background, triangles, vertex boxes,
// bones, the highlight flags cleared after the wireframe and set for the chosen
// bone's links) with the mesh taken from PosedVertices, computed afresh from the
// rest mesh and the current BoneAngles. Skinning moves no skeleton vertex, so
// the bones stay where the skeleton has them; the chosen bone's linked vertices
// are highlighted where the pose puts them.
void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone);

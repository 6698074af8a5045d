#pragma once
#include <cstdint>
#include <vector>

#include "model/AnimData.h"
#include "platform/Canvas.h"
#include "rig/PosedSkeleton.h"
#include "views/Projection.h"

// The orthographic frame with the pose shown, for the riggers' "Posed" toggle:
// the same frame as DrawAnimOrthoFrame (background, triangles, vertex boxes,
// bones, the highlight flags cleared after the wireframe and set for the chosen
// bone's links) with the mesh taken from PosedVertices, computed afresh from the
// rest mesh and the current BoneAngles, and the bones drawn between the skeleton
// vertices PosedSkelVertices gives for the same angles, so that they stay on
// the posed mesh. The chosen bone's linked vertices are highlighted where the
// pose puts them. Picking in these views keeps to the rest skeleton.
void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone);
// The same frame with the posed skeleton kept in `kept` from the frames before
// (posed again only when the angles changed); the window plays with this one.
void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone, TPosedSkeleton& kept);

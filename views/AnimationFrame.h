#pragma once
#include <cstdint>
#include <vector>

#include "model/AnimData.h"
#include "platform/Canvas.h"
#include "views/Projection.h"
#include "views/RigFrame.h"

// The animation window's orthographic frames. They show the rest model
// (Vertices, SkelVertices); the pose is the perspective view's (animate/PosedModel).

// The animation window's orthographic frame of `model` with the mesh at
// `vertices` (its rest mesh or its posed one), over the whole view image: the
// background rectangle (solid white brush, the pen the previous frame left),
// the triangles with the pen as the frame before left it, then a box of half
// size 1 per vertex, red where `highlighted` is set, blue elsewhere, and no
// outer boxes; then every bone 2 pixels wide, black, or red for `chosenBone`
// (-1: none). The highlight flags are cleared after the wireframe and set for
// the chosen bone's links, so its vertices turn red from the next frame on. The
// frame leaves the pen at the colour of the last bone drawn, which the next
// frame's triangles take, and the brush solid. The mesh vertices drawn are the
// first min(VertexCount, vertices' size, highlighted's size). Bones, links and
// skeleton vertices outside their tables are skipped.
TRigFrame AnimOrthoFrame(const TViewTransform& view, const TRig& model, const std::vector<TVec3>& vertices,
                         std::vector<uint8_t>& highlighted, int chosenBone);

// That frame of the rest mesh.
void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model,
                        std::vector<uint8_t>& highlighted, int chosenBone);

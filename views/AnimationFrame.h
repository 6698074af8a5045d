#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "model/AnimData.h"
#include "platform/Canvas.h"
#include "views/Projection.h"

// The animation window's orthographic frames. They show the rest model
// (Vertices, SkelVertices); the pose is the perspective view's (animate/PosedModel).

// The rest mesh in one orthographic view as the modeller's DrawWireframe draws
// it: the triangles with the pen as the caller left it, then a box of half size
// 1 per vertex, red where `highlighted` is set, blue elsewhere; no outer boxes.
// `highlighted` is read for the first min(VertexCount, its size) vertices only.
void DrawModelWireframe(Canvas& canvas, const TViewTransform& view, const TRig& model,
                        const std::vector<uint8_t>& highlighted);

// Every bone of the model between its skeleton vertices, 2 pixels wide, black, or
// red for `chosenBone` (-1: none), whose links are set in `highlighted` (links
// past its size are left alone). Bones and skeleton vertices outside their tables
// are skipped.
void DrawModelBones(Canvas& canvas, const TViewTransform& view, const TRig& model, int chosenBone,
                    std::span<uint8_t> highlighted);

// One orthographic frame over the whole view image: the background rectangle
// (solid white brush, the pen the previous frame left), the wireframe, then
// every bone 2 pixels wide, black, or red for `chosenBone` (-1: none). The
// highlight flags are cleared after the wireframe and set for the chosen bone's
// links, so its vertices turn red from the next frame on. The frame leaves the
// pen at the colour of the last bone drawn, which the next frame's triangles take.
// Bones, links and skeleton vertices outside their tables are skipped.
void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model,
                        std::vector<uint8_t>& highlighted, int chosenBone);

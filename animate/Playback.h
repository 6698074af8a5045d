#pragma once
#include <cstdint>
#include <vector>

#include "animate/Pose.h"
#include "model/AnimData.h"
#include "platform/Canvas.h"
#include "views/PerspectiveFrame.h"
#include "views/Projection.h"

// What the animation window's frame timer draws. The orthographic views always
// show the rest model (Vertices, SkelVertices); only the perspective view shows
// the pose.

// The rest mesh in one orthographic view as the modeller's DrawWireframe draws
// it: the triangles with the pen as the caller left it, then a box of half size
// 1 per vertex, red where `highlighted` is set, blue elsewhere; no outer boxes.
// `highlighted` is read for the first min(VertexCount, its size) vertices only.
void DrawModelWireframe(Canvas& canvas, const TViewTransform& view, const SkinnedMesh& model,
                        const std::vector<uint8_t>& highlighted);

// One orthographic frame over the whole view image: the background rectangle
// (solid white brush, the pen the previous frame left), the wireframe, then
// every bone 2 pixels wide, black, or red for `chosenBone` (-1: none). The
// highlight flags are cleared after the wireframe and set for the chosen bone's
// links, so its vertices turn red from the next frame on. The frame leaves the
// pen at the colour of the last bone drawn, which the next frame's triangles take.
// Bones, links and skeleton vertices outside their tables are skipped.
void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const SkinnedMesh& model,
                        std::vector<uint8_t>& highlighted, int chosenBone);

// One perspective frame on the current context, without the buffer swap: the
// pose computed afresh from the rest mesh and the current BoneAngles, then the
// modeller's perspective frame (camera, whole texture) on PosedVertices.
void DrawPosedModel(const TViewState& camera, float maxHeight, SkinnedMesh& model);

// What the perspective frame keeps from one frame to the next: the pose cache and
// the triangle arrays of the posed mesh, rebuilt only when the pose changed.
// The window keeps one for its model and calls ModelChanged after loading another
// model or changing its mesh or skeleton.
struct TPosedModelCache {
  TPoseCache Pose;
  TTexturedArrays Arrays;
  bool ArraysBuilt = false;

  void ModelChanged() {
    Pose.SkeletonChanged();
    ArraysBuilt = false;
  }
};

// The same frame, pixel for pixel, with what `kept` holds from the frames before.
void DrawPosedModel(const TViewState& camera, float maxHeight, SkinnedMesh& model, TPosedModelCache& kept);

/*
 * Poses a rig and draws it in perspective, either from scratch or through a cache that rebuilds
 * the triangle arrays only after the pose has changed.
 */
#include "animate/PosedModel.h"

#include "views/PerspectiveFrame.h"

void DrawPosedModel(const TViewState& camera, float maxHeight, const TRig& model, TRigPose& pose) {
  ComputePose(model, pose);
  DrawPerspectiveFrame(camera, maxHeight, pose.PosedVertices, model.Mesh.Faces, model.Mesh.TexVertices,
                       model.Mesh.TexFaces);
}

void DrawPosedModel(const TViewState& camera, float maxHeight, const TRig& model, TRigPose& pose,
                    TPosedModelCache& kept) {
  DrawPosedModel(camera, maxHeight, model, pose, kept, TPerspectiveExtras{});
}

void DrawPosedModel(const TViewState& camera, float maxHeight, const TRig& model, TRigPose& pose,
                    TPosedModelCache& kept, const TPerspectiveExtras& extras) {
  // Pose comes first so that it runs on every call: with the operands swapped, unbuilt arrays
  // would skip it and be filled from PosedVertices not yet computed.
  if (kept.Pose.Pose(model, pose) || !kept.ArraysBuilt) {
    BuildTexturedArrays(kept.Arrays, pose.PosedVertices, model.Mesh.Faces, model.Mesh.TexVertices,
                        model.Mesh.TexFaces);
    kept.ArraysBuilt = true;
  }
  if (!extras.Skeleton) {
    DrawPerspectiveFrame(camera, maxHeight, kept.Arrays, extras);
    return;
  }
  // Reached only when a skeleton is drawn, so other frames skip this work.
  kept.Skeleton.Pose(model, pose);
  TPerspectiveExtras posed = extras;
  posed.SkelVertices = kept.Skeleton.Vertices();
  DrawPerspectiveFrame(camera, maxHeight, kept.Arrays, posed);
}

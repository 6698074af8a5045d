#pragma once

#include "model/AnimData.h"
#include "rig/PoseCache.h"
#include "rig/PosedSkeleton.h"
#include "views/PerspectiveFrame.h"
#include "views/Projection.h"

// The animation window's perspective frame: the posed, textured model.

// One perspective frame on the current context, without the buffer swap: the
// pose computed afresh from the rest mesh and the current BoneAngles, then the
// modeller's perspective frame (camera, whole texture) on PosedVertices.
void DrawPosedModel(const TViewState& camera, float maxHeight, const TRig& model, TRigPose& pose);

// What the perspective frame keeps from one frame to the next: the pose cache,
// the triangle arrays of the posed mesh, rebuilt only when the pose changed, and
// the posed skeleton, posed again only when the angles changed.
// The window keeps one for its model and calls ModelChanged after loading another
// model or changing its mesh or skeleton.
struct TPosedModelCache {
  TPoseCache Pose;
  TTexturedArrays Arrays;
  bool ArraysBuilt = false;
  TPosedSkeleton Skeleton;

  void ModelChanged() {
    Pose.SkeletonChanged();
    Skeleton.SkeletonChanged();
    ArraysBuilt = false;
  }
};

// The same frame, pixel for pixel, with what `kept` holds from the frames before.
void DrawPosedModel(const TViewState& camera, float maxHeight, const TRig& model, TRigPose& pose,
                    TPosedModelCache& kept);
// That frame with the extras. The skeleton is drawn posed, on the posed mesh:
// the extras' SkelVertices are replaced by the posed skeleton vertices
// (rig/PosedSkeleton) of the model; its bones and selection flags are kept.
void DrawPosedModel(const TViewState& camera, float maxHeight, const TRig& model, TRigPose& pose,
                    TPosedModelCache& kept, const TPerspectiveExtras& extras);

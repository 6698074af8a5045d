/*
 * Poses the mesh and the skeleton for one orthographic frame and draws both; the shorter overload
 * runs the longer one with a skeleton that lives for that call alone.
 */
#include "animate/PosedFrame.h"

#include "rig/Pose.h"
#include "rig/PosedSkeleton.h"
#include "views/AnimationFrame.h"
#include "views/RigFrame.h"

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  TPosedSkeleton skeleton;
  DrawPosedOrthoFrame(canvas, view, model, pose, highlighted, chosenBone, skeleton);
}

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone, TPosedSkeleton& kept) {
  ComputePose(model, pose);
  kept.Pose(model, pose);
  TRigFrame frame = AnimOrthoFrame(view, model, pose.PosedVertices, highlighted, chosenBone);
  // Replaces the frame's skeleton vertices, so it must come before the draw.
  frame.SkelVertices = kept.Vertices();
  DrawRigFrame(canvas, frame);
}

#include "animate/PosedFrame.h"

#include "rig/Pose.h"
#include "rig/PosedSkeleton.h"
#include "views/AnimationFrame.h"
#include "views/RigFrame.h"

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  ComputePose(model, pose);
  const std::vector<TVec3> skeleton = PosedSkelVertices(model, pose);
  TRigFrame frame = AnimOrthoFrame(view, model, pose.PosedVertices, highlighted, chosenBone);
  frame.SkelVertices = skeleton;
  DrawRigFrame(canvas, frame);
}

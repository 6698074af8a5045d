#include "animate/PosedFrame.h"

#include "rig/Pose.h"
#include "views/AnimationFrame.h"
#include "views/RigFrame.h"

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  ComputePose(model, pose);
  DrawRigFrame(canvas, AnimOrthoFrame(view, model, pose.PosedVertices, highlighted, chosenBone));
}

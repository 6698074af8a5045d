#include "animate/PosedFrame.h"

#include "rig/Pose.h"
#include "views/AnimationFrame.h"
#include "views/RigFrame.h"

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, SkinnedMesh& model,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  ComputePose(model);
  DrawRigFrame(canvas, AnimOrthoFrame(view, model, model.PosedVertices, highlighted, chosenBone));
}

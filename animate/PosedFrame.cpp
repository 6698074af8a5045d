#include "animate/PosedFrame.h"

#include <algorithm>
#include <span>

#include "rig/Pose.h"
#include "views/AnimationFrame.h"
#include "views/ModellerFrame.h"

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model, TRigPose& pose,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  ComputePose(model, pose);
  canvas.SetBrushSolid(true);
  canvas.Rectangle(0, 0, view.Width, view.Height);

  const size_t vertices = std::min({size_t(std::max(model.Mesh.VertexCount, 0)), pose.PosedVertices.size(), highlighted.size()});
  DrawWireframe(canvas, view, pose.PosedVertices, int(vertices), model.Mesh.Faces, model.Mesh.FaceCount,
                highlighted.data(), nullptr);
  std::fill_n(highlighted.begin(), vertices, uint8_t(0));

  DrawModelBones(canvas, view, model, chosenBone, std::span(highlighted.data(), vertices));
}

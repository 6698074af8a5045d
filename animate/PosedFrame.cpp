#include "animate/PosedFrame.h"

#include <algorithm>
#include <span>

#include "rig/Pose.h"
#include "views/AnimationFrame.h"
#include "views/ModellerFrame.h"

void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, SkinnedMesh& model,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  ComputePose(model);
  canvas.SetBrushSolid(true);
  canvas.Rectangle(0, 0, view.Width, view.Height);

  const size_t vertices = std::min({size_t(model.VertexCount), model.PosedVertices.size(), highlighted.size()});
  DrawWireframe(canvas, view, model.PosedVertices, int(vertices), model.Faces, model.FaceCount,
                highlighted.data(), nullptr);
  std::fill_n(highlighted.begin(), vertices, uint8_t(0));

  DrawModelBones(canvas, view, model, chosenBone, std::span(highlighted.data(), vertices));
}

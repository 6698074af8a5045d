#include "animate/PosedModel.h"

#include "views/PerspectiveFrame.h"

void DrawPosedModel(const TViewState& camera, float maxHeight, SkinnedMesh& model) {
  ComputePose(model);
  DrawPerspectiveFrame(camera, maxHeight, model.PosedVertices, model.Faces, model.TexVertices,
                       model.TexFaces);
}

void DrawPosedModel(const TViewState& camera, float maxHeight, SkinnedMesh& model, TPosedModelCache& kept) {
  DrawPosedModel(camera, maxHeight, model, kept, TPerspectiveExtras{});
}

void DrawPosedModel(const TViewState& camera, float maxHeight, SkinnedMesh& model, TPosedModelCache& kept,
                    const TPerspectiveExtras& extras) {
  if (kept.Pose.Pose(model) || !kept.ArraysBuilt) {
    BuildTexturedArrays(kept.Arrays, model.PosedVertices, model.Faces, model.TexVertices, model.TexFaces);
    kept.ArraysBuilt = true;
  }
  DrawPerspectiveFrame(camera, maxHeight, kept.Arrays, extras);
}

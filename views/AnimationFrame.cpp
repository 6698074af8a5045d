#include "views/AnimationFrame.h"

#include <algorithm>
#include <span>

namespace {

// the window's image keeps its solid white brush; a box of half size 1 has no
// inside to fill, so the markers look the same as with a hollow one
constexpr TRigPart kAnimParts[] = {TRigPart::kBackground, TRigPart::kWireframe, TRigPart::kClearHighlights,
                                   TRigPart::kBones};

}  // namespace

TRigFrame AnimOrthoFrame(const TViewTransform& view, const TRig& model, const std::vector<TVec3>& vertices,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  const size_t meshVertices = std::min({size_t(std::max(model.Mesh.VertexCount, 0)), vertices.size(), highlighted.size()});
  TRigFrame frame;
  frame.View = view;
  frame.Parts = kAnimParts;
  frame.Vertices = std::span(vertices.data(), meshVertices);
  frame.Faces = std::span(model.Mesh.Faces.data(), std::min<size_t>(std::max(model.Mesh.FaceCount, 0), model.Mesh.Faces.size()));
  frame.SkelVertices = model.Skeleton.UsedSkelVertices();
  frame.Bones = model.Skeleton.UsedBones();
  frame.LinkPool = &model.Skeleton.LinkPool;
  frame.ChosenBone = chosenBone;
  frame.MeshVertexHighlighted = std::span(highlighted.data(), meshVertices);
  return frame;
}

void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model,
                        std::vector<uint8_t>& highlighted, int chosenBone) {
  DrawRigFrame(canvas, AnimOrthoFrame(view, model, model.Mesh.Vertices, highlighted, chosenBone));
}

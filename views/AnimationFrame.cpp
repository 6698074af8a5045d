#include "views/AnimationFrame.h"

#include <algorithm>
#include <span>

namespace {

// the window's image keeps its solid white brush; a box of half size 1 has no
// inside to fill, so the markers look the same as with a hollow one
constexpr TRigPart kAnimParts[] = {TRigPart::kBackground, TRigPart::kWireframe, TRigPart::kClearHighlights,
                                   TRigPart::kBones};

}  // namespace

TRigFrame AnimOrthoFrame(const TViewTransform& view, const SkinnedMesh& model, const std::vector<TVec3>& vertices,
                         std::vector<uint8_t>& highlighted, int chosenBone) {
  const size_t meshVertices = std::min({size_t(model.VertexCount), vertices.size(), highlighted.size()});
  TRigFrame frame;
  frame.View = view;
  frame.Parts = kAnimParts;
  frame.Vertices = std::span(vertices.data(), meshVertices);
  frame.Faces = std::span(model.Faces.data(), std::min<size_t>(model.FaceCount, model.Faces.size()));
  frame.SkelVertices =
      std::span(model.SkelVertices.data(), std::min<size_t>(model.SkelVertexCount, model.SkelVertices.size()));
  frame.Bones = std::span(model.Bones.data(), std::min<size_t>(model.BoneCount, model.Bones.size()));
  frame.LinkPool = &model.LinkPool;
  frame.ChosenBone = chosenBone;
  frame.MeshVertexHighlighted = std::span(highlighted.data(), meshVertices);
  return frame;
}

void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const SkinnedMesh& model,
                        std::vector<uint8_t>& highlighted, int chosenBone) {
  DrawRigFrame(canvas, AnimOrthoFrame(view, model, model.Vertices, highlighted, chosenBone));
}

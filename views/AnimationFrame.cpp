#include "views/AnimationFrame.h"

#include <algorithm>

#include "views/ModellerFrame.h"

namespace {

size_t MeshVertices(const TRig& model, const std::vector<uint8_t>& highlighted) {
  return std::min({size_t(std::max(model.Mesh.VertexCount, 0)), model.Mesh.Vertices.size(), highlighted.size()});
}

}  // namespace

void DrawModelWireframe(Canvas& canvas, const TViewTransform& view, const TRig& model,
                        const std::vector<uint8_t>& highlighted) {
  const size_t vertices = MeshVertices(model, highlighted);
  DrawWireframe(canvas, view, model.Mesh.Vertices, int(vertices), model.Mesh.Faces, model.Mesh.FaceCount,
                highlighted.data(), nullptr);
}

void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const TRig& model,
                        std::vector<uint8_t>& highlighted, int chosenBone) {
  // the window's image keeps its solid white brush; a box of half size 1 has no
  // inside to fill, so the markers look the same as with a hollow one
  canvas.SetBrushSolid(true);
  canvas.Rectangle(0, 0, view.Width, view.Height);
  DrawModelWireframe(canvas, view, model, highlighted);

  const size_t vertices = MeshVertices(model, highlighted);
  std::fill_n(highlighted.begin(), vertices, uint8_t(0));

  DrawModelBones(canvas, view, model, chosenBone, std::span(highlighted.data(), vertices));
}

void DrawModelBones(Canvas& canvas, const TViewTransform& view, const TRig& model, int chosenBone,
                    std::span<uint8_t> highlighted) {
  const size_t bones = std::min<size_t>(model.Skeleton.BoneCount, model.Skeleton.Bones.size());
  const size_t skelVertices = std::min<size_t>(model.Skeleton.SkelVertexCount, model.Skeleton.SkelVertices.size());
  DrawBones(canvas, view, std::span(model.Skeleton.SkelVertices.data(), skelVertices),
            std::span(model.Skeleton.Bones.data(), bones), model.Skeleton.LinkPool, chosenBone, highlighted);
}

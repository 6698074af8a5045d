/*
 * Draws the animation window's rest mesh and bones by cutting the model's counts down to what its
 * tables really hold and handing the result to the modeller's DrawWireframe and DrawBones. The
 * caller's highlight flags link one frame to the next: the wireframe reads them, then the bones
 * write them anew.
 */
#include "views/AnimationFrame.h"

#include <algorithm>

#include "views/ModellerFrame.h"

namespace {

// The smallest of the three sizes bounds both reading and clearing the flags: 100 counted, 90
// stored and 80 flags give 80.
size_t MeshVertices(const SkinnedMesh& model, const std::vector<uint8_t>& highlighted) {
  return std::min({size_t(model.VertexCount), model.Vertices.size(), highlighted.size()});
}

}  // namespace

void DrawModelWireframe(Canvas& canvas, const TViewTransform& view, const SkinnedMesh& model,
                        const std::vector<uint8_t>& highlighted) {
  const size_t vertices = MeshVertices(model, highlighted);
  DrawWireframe(canvas, view, model.Vertices, int(vertices), model.Faces, model.FaceCount,
                highlighted.data(), nullptr);
}

void DrawAnimOrthoFrame(Canvas& canvas, const TViewTransform& view, const SkinnedMesh& model,
                        std::vector<uint8_t>& highlighted, int chosenBone) {
  // the window's image keeps its solid white brush; a box of half size 1 has no
  // inside to fill, so the markers look the same as with a hollow one
  canvas.SetBrushSolid(true);
  canvas.Rectangle(0, 0, view.Width, view.Height);
  DrawModelWireframe(canvas, view, model, highlighted);

  const size_t vertices = MeshVertices(model, highlighted);
  // Clearing before the wireframe would wipe the flags it has yet to show.
  std::fill_n(highlighted.begin(), vertices, uint8_t(0));

  DrawModelBones(canvas, view, model, chosenBone, std::span(highlighted.data(), vertices));
}

void DrawModelBones(Canvas& canvas, const TViewTransform& view, const SkinnedMesh& model, int chosenBone,
                    std::span<uint8_t> highlighted) {
  // DrawBones checks each bone's ends against the span it gets, so shortening the span is what
  // makes it skip missing vertices.
  const size_t bones = std::min<size_t>(model.BoneCount, model.Bones.size());
  const size_t skelVertices = std::min<size_t>(model.SkelVertexCount, model.SkelVertices.size());
  DrawBones(canvas, view, std::span(model.SkelVertices.data(), skelVertices),
            std::span(model.Bones.data(), bones), model.LinkPool, chosenBone, highlighted);
}

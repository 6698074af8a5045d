/*
 * Describes one orthographic modeller frame as a TRigFrame and hands it to DrawRigFrame. Both
 * DrawModellerFrame overloads build that description through ModellerFrame, so a plain canvas and
 * a banded pixel canvas start from the same parts, bounds and selection. The frame refers to the
 * mesh, skeleton and flag tables through spans and a pointer, so these must not be resized or
 * destroyed until the drawing returns.
 */
#include "views/ModellerFrame.h"

#include <algorithm>

namespace {

// the bones come twice: the triangles and the markers cover the first pass
constexpr TRigPart kModellerParts[] = {
    TRigPart::kClearHighlights, TRigPart::kBackground, TRigPart::kHollowBrush, TRigPart::kBones,
    TRigPart::kGrayPen,         TRigPart::kWireframe,  TRigPart::kMarks,       TRigPart::kSkeletonVertices,
    TRigPart::kCross,           TRigPart::kBones,      TRigPart::kGrayPen,
};

TRigFrame ModellerFrame(const TViewTransform& view, const TMesh& mesh, const TSkeleton& skeleton,
                        TSelectionFlags& flags, int selectedBone, const std::optional<TVec3>& cross,
                        std::span<const uint16_t> marked) {
  // the flag tables bound the mesh vertices that can be marked at all
  const size_t meshVertices =
      std::min({size_t(std::max(mesh.VertexCount, 0)), mesh.Vertices.size(),
                flags.MeshVertexHighlighted.size(), flags.MeshVertexChosen.size()});
  // The count is raised to 0 before the cast: -1 cast straight to size_t would be huge, and the
  // min would then let the whole table through.
  const size_t faces = std::min(size_t(std::max(mesh.FaceCount, 0)), mesh.Faces.size());
  const size_t skelVertices = std::min<size_t>(skeleton.SkelVertexCount, skeleton.SkelVertices.size());
  const size_t bones = std::min<size_t>(skeleton.BoneCount, skeleton.Bones.size());
  TRigFrame frame;
  frame.View = view;
  frame.Parts = kModellerParts;
  frame.Vertices = std::span(mesh.Vertices.data(), meshVertices);
  frame.Faces = std::span(mesh.Faces.data(), faces);
  frame.SkelVertices = std::span(skeleton.SkelVertices.data(), skelVertices);
  frame.Bones = std::span(skeleton.Bones.data(), bones);
  frame.LinkPool = &skeleton.LinkPool;
  frame.ChosenBone = selectedBone;
  // Cut to the same length as Vertices, so one index is valid in all three. With VertexCount 100
  // and flag tables of 80, each span holds 80.
  frame.MeshVertexHighlighted = std::span(flags.MeshVertexHighlighted.data(), meshVertices);
  frame.MeshVertexChosen = std::span(flags.MeshVertexChosen.data(), meshVertices);
  frame.SkelVertexSelected = flags.SkelVertexSelected;
  frame.Cross = cross;
  frame.Marked = marked;
  return frame;
}

}  // namespace

void DrawModellerFrame(Canvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked) {
  // The temporary frame lives until the end of this full expression, so it outlasts the call.
  DrawRigFrame(canvas, ModellerFrame(view, mesh, skeleton, flags, selectedBone, cross, marked));
}

void DrawModellerFrame(TPixelCanvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked,
                       TFrameBands bands) {
  DrawRigFrame(canvas, ModellerFrame(view, mesh, skeleton, flags, selectedBone, cross, marked), bands);
}

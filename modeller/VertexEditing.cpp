/*
 * Keeps the skeleton vertex table dense, with the used entries at 0 to SkelVertexCount-1. Bones
 * refer to vertices by index, so a deletion has to shift and renumber together.
 */
#include "modeller/VertexEditing.h"

#include <algorithm>

namespace {

bool InTable(const TSkeleton& skel, int v) { return v >= 0 && v < skel.SkelVertexCount; }

}  // namespace

bool CanAddSkelVertex(const TSkeleton& skel) {
  return skel.SkelVertexCount < TSkeleton::kMaxSkelVertices;
}

std::optional<std::string> AddSkelVertex(TSkeleton& skel, TVec3 p) {
  if (!CanAddSkelVertex(skel)) return "Too many skeleton vertices!";
  skel.SkelVertices[skel.SkelVertexCount] = p;
  ++skel.SkelVertexCount;
  return std::nullopt;
}

void EditSkelVertex(TSkeleton& skel, int v, TVec3 p) {
  if (InTable(skel, v)) skel.SkelVertices[v] = p;
}

std::optional<std::string> DeleteSkelVertex(TSkeleton& skel, int v) {
  if (!InTable(skel, v)) return std::nullopt;
  const auto first = skel.Bones.begin();
  const auto last = first + skel.BoneCount;
  // Tested before anything moves, so a refusal leaves the tables untouched.
  if (std::any_of(first, last, [v](const TBone& b) { return b.StartVertex == v || b.EndVertex == v; }))
    return "Bones are connected to this point. Delete them first.";

  const auto vertices = skel.SkelVertices.begin();
  // The ranges overlap; a forward copy is valid because the destination starts before the source.
  std::copy(vertices + v + 1, vertices + skel.SkelVertexCount, vertices + v);
  --skel.SkelVertexCount;
  skel.SkelVertices[skel.SkelVertexCount] = TVec3{};  // the freed slot reads as a fresh one
  for (auto b = first; b != last; ++b) {
    // Deleting vertex 2 turns a bone 1-4 into 1-3; equality with v was ruled out above.
    if (b->StartVertex > v) --b->StartVertex;
    if (b->EndVertex > v) --b->EndVertex;
  }
  return std::nullopt;
}

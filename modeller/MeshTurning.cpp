/*
 * Reads the axis the user typed and turns mesh and skeleton a quarter turn about it, then sets
 * both down again with one placement taken from the turned mesh.
 */
#include "modeller/MeshTurning.h"

#include "files/MshFile.h"

#include <cmath>

namespace {

TVec3 Turned(TVec3 p, TTurnAxis axis) {
  switch (axis) {
    case TTurnAxis::kX: return {p.x, 0 - p.z, p.y};
    case TTurnAxis::kY: return {p.z, p.y, 0 - p.x};
    case TTurnAxis::kZ: return {0 - p.y, p.x, p.z};
  }
  return p;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<TTurnAxis> ParseTurnAxis(std::string_view answer) {
  while (!answer.empty() && IsBlank(answer.front())) answer.remove_prefix(1);
  while (!answer.empty() && IsBlank(answer.back())) answer.remove_suffix(1);
  if (answer.size() != 1) return std::nullopt;
  switch (answer.front()) {
    case 'x': case 'X': return TTurnAxis::kX;
    case 'y': case 'Y': return TTurnAxis::kY;
    case 'z': case 'Z': return TTurnAxis::kZ;
    default: return std::nullopt;
  }
}

float TurnMesh(TMesh& mesh, TSkeleton& skel, TTurnAxis axis) {
  for (TVec3& v : mesh.Vertices) v = Turned(v, axis);
  const auto skelVertices = std::span(skel.SkelVertices).first(skel.SkelVertexCount);
  for (TVec3& v : skelVertices) v = Turned(v, axis);
  // Without mesh vertices there is nothing to take a placement from, so the skeleton stays turned
  // but is not moved.
  if (mesh.Vertices.empty()) return 0;

  // the import's placement, so that a turned mesh lies where a fresh import of
  // the turned file would put it
  const TMeshPlacement placement = PlacementOf(mesh.Vertices);
  for (TVec3& v : mesh.Vertices) v = placement.Placed(v);
  // The skeleton takes the mesh's placement, not one of its own, so bones and mesh stay lined up.
  for (TVec3& v : skelVertices) v = placement.Placed(v);
  return placement.MaxZ - placement.MinZ;
}

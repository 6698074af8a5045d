#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "model/AnimData.h"

// Skinning by links alone: a bone turns exactly the mesh vertices in its Links
// about its rest start vertex; it moves no skeleton vertex and no other bone.
// The hierarchy only fixes the order: the bones that continue a bone are applied
// before it, so a vertex linked to a child and its parent follows the parent.

// The children of every bone: the bones whose StartVertex equals its EndVertex,
// in ascending bone index. Built once per pose in linear time.
struct TBoneChildren {
  // entries Begin[b] .. End[b]-1 of Bones are the children of bone b
  std::vector<uint32_t> Begin;
  std::vector<uint32_t> End;
  std::vector<uint16_t> Bones;  // bone indices grouped by StartVertex, ascending in each group

  std::span<const uint16_t> Of(uint16_t bone) const {
    if (bone >= Begin.size()) return {};
    return std::span<const uint16_t>(Bones).subspan(Begin[bone], End[bone] - Begin[bone]);
  }
};

// Lists the children of bones 0 .. BoneCount-1 (bones missing from Bones count as absent).
TBoneChildren FindBoneChildren(const SkinnedMesh& model);

// The per-bone step: turns every link of `bone` in PosedVertices about the bone's
// rest start vertex by its BoneAngles, in the planes y-z (Angle1), x-z (Angle2),
// x-y (Angle3), in that order, rounding to 32-bit floats after each plane.
// A vertex on a plane's axis through the pivot keeps its coordinates in that plane,
// and so does every vertex in a plane whose angle is exactly 0.
// Index-safe: a bone, link or start vertex outside its table turns nothing; a bone
// without an entry in BoneAngles has the angles 0.
void RotateBone(SkinnedMesh& model, uint16_t bone);

// PosedVertices := Vertices turned by the current BoneAngles. Roots (bones whose
// StartVertex is the EndVertex of no bone) are applied in ascending index; each
// applies its children first, in ascending index. A bone that starts where two
// bones end is applied once for each. A bone already on the current path from the
// root is not applied again on that path, so a bone ending where it starts or a
// ring reached from a root ends the walk; a ring no root reaches is not applied.
// The walk keeps its own stack: a chain of any length is safe.
void ComputePose(SkinnedMesh& model);

// The most bone visits plus vertex turns one pose does (see ComputePose): many
// times what a skeleton with one parent per bone needs.
constexpr uint64_t MaxPoseWork(uint64_t bones, uint64_t links) {
  return 16 * (bones + links) + (uint64_t(1) << 20);
}

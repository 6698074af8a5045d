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
// in ascending bone index. Built in linear time.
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
TBoneChildren FindBoneChildren(const TRig& rig);

// The per-bone step: turns every link of `bone` in PosedVertices about the bone's
// rest start vertex by its BoneAngles, in the planes y-z (Angle1), x-z (Angle2),
// x-y (Angle3), in that order, rounding to 32-bit floats after each plane.
// A vertex on a plane's axis through the pivot keeps its coordinates in that plane,
// and so does every vertex in a plane whose angle is exactly 0.
// Index-safe: a bone, link or start vertex outside its table turns nothing; a bone
// without an entry in the pose's BoneAngles has the angles 0.
void RotateBone(const TRig& rig, TRigPose& pose, uint16_t bone);

// The order in which ComputePose applies the bones, one entry per application.
// Roots (bones whose StartVertex is the EndVertex of no bone) come in ascending
// index, each after its children, which come in ascending index and each after
// its own children. A bone that starts where two bones end comes once for each
// parent. A bone already on the current path from the root is not applied again
// on that path, so a bone ending where it starts or a ring reached from a root
// ends the walk; a ring no root reaches does not come at all. The walk keeps its
// own stack (a chain of any length is safe) and stops once it has done more
// bone visits and vertex turns than MaxPoseWork allows; the bones it has left
// unfinished by then do not come.
// A mesh vertex is turned by the bones of this order that link it, in this
// order (a bone that links it twice, twice in a row), each time about the bone's
// rest start vertex; entries whose bone turns nothing (no links, a start vertex
// outside SkelVertices) are kept, so the sequence is the walk itself.
std::vector<uint16_t> PoseOrder(const TRig& rig);

// The pose's PosedVertices := the rig's Vertices turned by its BoneAngles, as RotateBone for
// every entry of PoseOrder, in that order, would leave them. Keeps nothing from
// one call to the next; TPoseCache gives the same pose frame after frame for less
// (within PoseTolerance, see rig/PoseCache.h).
void ComputePose(const TRig& rig, TRigPose& pose);

// A bone's three plane turns for its angles: the cosine and sine of each angle,
// a plane whose angle is exactly 0 left out (bit k of Planes for Angle k+1; the
// cosine and sine of a plane left out are 1 and 0 and never used).
//
// The pose is a display (no file holds it): its sines and cosines are those of
// SinCosBatch, each within one ulp of the exact value as a float, taken for many
// angles in one batch. Every pose path takes them so, and SinCosBatch gives each
// angle the same bits wherever it stands in a batch, so all of them round alike;
// against a pose turned by the C library's double sine and cosine a vertex lies
// within PoseTolerance (rig/SinCos.h).
struct TPlaneTurns {
  double C1 = 1, S1 = 0, C2 = 1, S2 = 0, C3 = 1, S3 = 0;
  uint8_t Planes = 0;
};

// The turns of the angles angles[0 .. n-1], their sines and cosines in one batch.
void PlaneTurnsOf(const TBoneAngles* angles, size_t n, TPlaneTurns* turns);

// The most bone visits plus vertex turns one pose does (see ComputePose): many
// times what a skeleton with one parent per bone needs.
constexpr uint64_t MaxPoseWork(uint64_t bones, uint64_t links) {
  return 16 * (bones + links) + (uint64_t(1) << 20);
}

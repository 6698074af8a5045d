#pragma once
// The steps every pose path takes, the plain walk and the cache alike, so that
// all of them read the tables and round alike.
#include <algorithm>
#include <cstring>
#include <span>

#include "rig/Pose.h"

namespace posesteps {

// Bones 0 .. n-1 exist in every table the walk touches.
inline size_t UsableBoneCount(const TRig& rig) {
  return std::min<size_t>(rig.Skeleton.BoneCount, rig.Skeleton.Bones.size());
}

inline size_t UsableVertexCount(const TRig& rig) {
  return std::min<size_t>(size_t(std::max(rig.Mesh.VertexCount, 0)), rig.Mesh.Vertices.size());
}

inline TBoneAngles AnglesOf(const TRigPose& pose, size_t bone) {
  return bone < pose.BoneAngles.size() ? pose.BoneAngles[bone] : TBoneAngles{};
}

// Every read of a bone's links goes through here.
inline std::span<const uint16_t> LinksOf(const TRig& rig, const TBone& bone) {
  return bone.Links(rig.Skeleton.LinkPool);
}

// A bone turns something only with links and a start vertex in the skeleton.
inline bool CanTurn(const TRig& rig, const TBone& bone) {
  return !LinksOf(rig, bone).empty() && bone.StartVertex < rig.Skeleton.SkelVertexCount &&
         bone.StartVertex < rig.Skeleton.SkelVertices.size();
}

// One plane turn about the pivot (pu, pv) by the angle whose cosine and sine are
// c and s. This is the turn "r, theta := polar form of (du, dv); theta += a" in its
// rectangular form; the result is rounded to 32-bit floats like every stored position.
inline void TurnInPlane(float& u, float& v, float pu, float pv, double c, double s) {
  const double du = double(u) - pu;
  const double dv = double(v) - pv;
  if (du == 0 && dv == 0) return;  // on the axis: no direction to turn
  u = float(pu + (du * c - dv * s));
  v = float(pv + (du * s + dv * c));
}

// The three planes in their fixed order: y-z, x-z, x-y.
inline void Turn(TVec3& p, const TVec3& pivot, const TPlaneTurns& t) {
  if (t.Planes & 1) TurnInPlane(p.y, p.z, pivot.y, pivot.z, t.C1, t.S1);  // +y towards +z
  if (t.Planes & 2) TurnInPlane(p.x, p.z, pivot.x, pivot.z, t.C2, t.S2);  // +x towards +z
  if (t.Planes & 4) TurnInPlane(p.x, p.y, pivot.x, pivot.y, t.C3, t.S3);  // +x towards +y
}

inline bool SameBits(const TBoneAngles& a, const TBoneAngles& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace posesteps

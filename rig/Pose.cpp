#include "rig/Pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rig/SinCos.h"

#include "rig/PoseSteps.h"

using namespace posesteps;

TBoneChildren FindBoneChildren(const TRig& rig) {
  const size_t boneCount = UsableBoneCount(rig);
  TBoneChildren children;
  children.Begin.resize(boneCount);
  children.End.resize(boneCount);
  children.Bones.resize(boneCount);

  // Counting sort of the bones by StartVertex, stable, so each group stays ascending.
  size_t vertexRange = 1;
  for (size_t b = 0; b < boneCount; ++b) {
    const TBone& bone = rig.Skeleton.Bones[b];
    vertexRange = std::max<size_t>(vertexRange, std::max(bone.StartVertex, bone.EndVertex) + 1u);
  }
  std::vector<uint32_t> first(vertexRange + 1, 0);  // first[v]: start of the group of v
  for (size_t b = 0; b < boneCount; ++b) ++first[rig.Skeleton.Bones[b].StartVertex + 1u];
  for (size_t v = 1; v <= vertexRange; ++v) first[v] += first[v - 1];
  std::vector<uint32_t> next(first.begin(), first.end() - 1);
  for (size_t b = 0; b < boneCount; ++b) children.Bones[next[rig.Skeleton.Bones[b].StartVertex]++] = uint16_t(b);

  for (size_t b = 0; b < boneCount; ++b) {
    const uint16_t end = rig.Skeleton.Bones[b].EndVertex;
    children.Begin[b] = first[end];
    children.End[b] = first[end + 1u];
  }
  return children;
}

namespace {

void TurnLinks(const TRig& rig, TRigPose& pose, const TBone& bone, const TPlaneTurns& turns) {
  if (turns.Planes == 0) return;
  const TVec3 pivot = rig.Skeleton.SkelVertices[bone.StartVertex];
  std::vector<TVec3>& posed = pose.PosedVertices;
  for (const uint16_t link : LinksOf(rig, bone)) {
    if (link >= posed.size()) continue;
    TVec3 p = posed[link];  // turned in registers, stored once
    Turn(p, pivot, turns);
    posed[link] = p;
  }
}

}  // namespace

void RotateBone(const TRig& rig, TRigPose& pose, uint16_t boneIndex) {
  if (boneIndex >= UsableBoneCount(rig)) return;
  const TBone& bone = rig.Skeleton.Bones[boneIndex];
  if (!CanTurn(rig, bone)) return;
  const TBoneAngles angles = AnglesOf(pose, boneIndex);
  TPlaneTurns turns;
  PlaneTurnsOf(&angles, 1, &turns);
  TurnLinks(rig, pose, bone, turns);
}

std::vector<uint16_t> PoseOrder(const TRig& rig) {
  std::vector<uint16_t> order;
  const size_t boneCount = UsableBoneCount(rig);
  if (boneCount == 0) return order;
  const TBoneChildren children = FindBoneChildren(rig);

  std::vector<uint8_t> isEndVertex(65536, 0);
  for (size_t b = 0; b < boneCount; ++b) isEndVertex[rig.Skeleton.Bones[b].EndVertex] = 1;

  // Post-order walk from every root with an explicit stack. onPath marks the bones
  // between the root and the top of the stack; a child already on it is skipped.
  struct TFrame {
    uint16_t Bone;
    uint32_t NextChild;
  };
  std::vector<TFrame> stack;
  std::vector<uint8_t> onPath(boneCount, 0);
  // A bone with two parents is applied once for each, so bones with several parents
  // level after level double the work at every level. The walk stops once it has
  // done more bone visits and vertex turns than MaxPoseWork allows, so a frame of
  // any skeleton ends quickly; a skeleton whose bones have one parent each does at
  // most one visit per bone and one turn per link.
  uint64_t links = 0;
  for (size_t b = 0; b < boneCount; ++b) links += LinksOf(rig, rig.Skeleton.Bones[b]).size();
  const uint64_t maxWork = MaxPoseWork(boneCount, links);
  uint64_t work = 0;
  order.reserve(boneCount);
  for (size_t root = 0; root < boneCount; ++root) {
    if (isEndVertex[rig.Skeleton.Bones[root].StartVertex]) continue;
    stack.push_back({uint16_t(root), 0});
    onPath[root] = 1;
    while (!stack.empty()) {
      TFrame& top = stack.back();
      const std::span<const uint16_t> kids = children.Of(top.Bone);
      if (top.NextChild < kids.size()) {
        const uint16_t child = kids[top.NextChild++];
        if (!onPath[child]) {
          work += 1 + LinksOf(rig, rig.Skeleton.Bones[child]).size();
          if (work > maxWork) return order;
          onPath[child] = 1;
          stack.push_back({child, 0});  // `top` is not used past this point
        }
        continue;
      }
      const uint16_t done = top.Bone;
      stack.pop_back();
      order.push_back(done);
      onPath[done] = 0;
    }
  }
  return order;
}

void ComputePose(const TRig& rig, TRigPose& pose) {
  const size_t vertexCount = UsableVertexCount(rig);
  pose.PosedVertices.assign(rig.Mesh.Vertices.begin(), rig.Mesh.Vertices.begin() + vertexCount);
  const size_t boneCount = UsableBoneCount(rig);
  std::vector<TBoneAngles> angles(boneCount);
  for (size_t b = 0; b < boneCount; ++b) angles[b] = AnglesOf(pose, b);
  std::vector<TPlaneTurns> turns(boneCount);
  PlaneTurnsOf(angles.data(), boneCount, turns.data());
  for (const uint16_t b : PoseOrder(rig)) {
    const TBone& bone = rig.Skeleton.Bones[b];
    if (CanTurn(rig, bone)) TurnLinks(rig, pose, bone, turns[b]);
  }
}

// ---- sines and cosines

void PlaneTurnsOf(const TBoneAngles* angles, size_t n, TPlaneTurns* turns) {
  // in pieces that stay in the cache between the gather and the scatter
  constexpr size_t kPiece = 256;
  float in[3 * kPiece], sines[3 * kPiece], cosines[3 * kPiece];
  for (size_t first = 0; first < n; first += kPiece) {
    const size_t count = std::min(kPiece, n - first);
    for (size_t i = 0; i < count; ++i) {
      const TBoneAngles& a = angles[first + i];
      in[3 * i] = a.Angle1, in[3 * i + 1] = a.Angle2, in[3 * i + 2] = a.Angle3;
    }
    SinCosBatch(std::span<const float>(in, 3 * count), std::span<float>(sines, 3 * count),
                std::span<float>(cosines, 3 * count));
    for (size_t i = 0; i < count; ++i) {
      const TBoneAngles& a = angles[first + i];
      TPlaneTurns& t = turns[first + i];
      t = TPlaneTurns{};
      // a turn by 0 is the identity, and most bones of a frame outside the open
      // tag's body part have all three angles 0
      t.Planes = uint8_t((a.Angle1 != 0) | (a.Angle2 != 0) << 1 | (a.Angle3 != 0) << 2);
      if (t.Planes & 1) t.S1 = sines[3 * i], t.C1 = cosines[3 * i];
      if (t.Planes & 2) t.S2 = sines[3 * i + 1], t.C2 = cosines[3 * i + 1];
      if (t.Planes & 4) t.S3 = sines[3 * i + 2], t.C3 = cosines[3 * i + 2];
    }
  }
}

#include "animate/Pose.h"

#include <algorithm>
#include <cmath>

namespace {

// Bones 0 .. n-1 exist in every table the walk touches.
size_t UsableBoneCount(const SkinnedMesh& model) {
  return std::min<size_t>(model.BoneCount, model.Bones.size());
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

}  // namespace

TBoneChildren FindBoneChildren(const SkinnedMesh& model) {
  const size_t boneCount = UsableBoneCount(model);
  TBoneChildren children;
  children.Begin.resize(boneCount);
  children.End.resize(boneCount);
  children.Bones.resize(boneCount);

  // Counting sort of the bones by StartVertex, stable, so each group stays ascending.
  size_t vertexRange = 1;
  for (size_t b = 0; b < boneCount; ++b) {
    const TBone& bone = model.Bones[b];
    vertexRange = std::max<size_t>(vertexRange, std::max(bone.StartVertex, bone.EndVertex) + 1u);
  }
  std::vector<uint32_t> first(vertexRange + 1, 0);  // first[v]: start of the group of v
  for (size_t b = 0; b < boneCount; ++b) ++first[model.Bones[b].StartVertex + 1u];
  for (size_t v = 1; v <= vertexRange; ++v) first[v] += first[v - 1];
  std::vector<uint32_t> next(first.begin(), first.end() - 1);
  for (size_t b = 0; b < boneCount; ++b) children.Bones[next[model.Bones[b].StartVertex]++] = uint16_t(b);

  for (size_t b = 0; b < boneCount; ++b) {
    const uint16_t end = model.Bones[b].EndVertex;
    children.Begin[b] = first[end];
    children.End[b] = first[end + 1u];
  }
  return children;
}

void RotateBone(SkinnedMesh& model, uint16_t boneIndex) {
  if (boneIndex >= UsableBoneCount(model)) return;
  const TBone& bone = model.Bones[boneIndex];
  if (bone.Links.empty()) return;
  if (bone.StartVertex >= model.SkelVertexCount || bone.StartVertex >= model.SkelVertices.size()) return;
  const TVec3 pivot = model.SkelVertices[bone.StartVertex];
  const TBoneAngles angles =
      boneIndex < model.BoneAngles.size() ? model.BoneAngles[boneIndex] : TBoneAngles{};
  // A turn by exactly 0 is the identity and is skipped; most bones of a frame
  // outside the open tag's body part have all three angles 0.
  const bool turn1 = angles.Angle1 != 0, turn2 = angles.Angle2 != 0, turn3 = angles.Angle3 != 0;
  if (!turn1 && !turn2 && !turn3) return;
  const double c1 = std::cos(double(angles.Angle1)), s1 = std::sin(double(angles.Angle1));
  const double c2 = std::cos(double(angles.Angle2)), s2 = std::sin(double(angles.Angle2));
  const double c3 = std::cos(double(angles.Angle3)), s3 = std::sin(double(angles.Angle3));

  std::vector<TVec3>& posed = model.PosedVertices;
  for (const uint16_t link : bone.Links) {
    if (link >= posed.size()) continue;
    TVec3 p = posed[link];
    if (turn1) TurnInPlane(p.y, p.z, pivot.y, pivot.z, c1, s1);  // +y towards +z
    if (turn2) TurnInPlane(p.x, p.z, pivot.x, pivot.z, c2, s2);  // +x towards +z
    if (turn3) TurnInPlane(p.x, p.y, pivot.x, pivot.y, c3, s3);  // +x towards +y
    posed[link] = p;
  }
}

void ComputePose(SkinnedMesh& model) {
  const size_t vertexCount = std::min<size_t>(model.VertexCount, model.Vertices.size());
  model.PosedVertices.assign(model.Vertices.begin(), model.Vertices.begin() + vertexCount);

  const size_t boneCount = UsableBoneCount(model);
  if (boneCount == 0) return;
  const TBoneChildren children = FindBoneChildren(model);

  std::vector<uint8_t> isEndVertex(65536, 0);
  for (size_t b = 0; b < boneCount; ++b) isEndVertex[model.Bones[b].EndVertex] = 1;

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
  for (size_t b = 0; b < boneCount; ++b) links += model.Bones[b].Links.size();
  const uint64_t maxWork = MaxPoseWork(boneCount, links);
  uint64_t work = 0;
  for (size_t root = 0; root < boneCount; ++root) {
    if (isEndVertex[model.Bones[root].StartVertex]) continue;
    stack.push_back({uint16_t(root), 0});
    onPath[root] = 1;
    while (!stack.empty()) {
      TFrame& top = stack.back();
      const std::span<const uint16_t> kids = children.Of(top.Bone);
      if (top.NextChild < kids.size()) {
        const uint16_t child = kids[top.NextChild++];
        if (!onPath[child]) {
          work += 1 + model.Bones[child].Links.size();
          if (work > maxWork) return;
          onPath[child] = 1;
          stack.push_back({child, 0});  // `top` is not used past this point
        }
        continue;
      }
      const uint16_t done = top.Bone;
      stack.pop_back();
      RotateBone(model, done);
      onPath[done] = 0;
    }
  }
}

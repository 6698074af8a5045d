#include "rig/Pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

void RotateBone(const TRig& rig, TRigPose& pose, uint16_t boneIndex) {
  if (boneIndex >= UsableBoneCount(rig)) return;
  const TBone& bone = rig.Skeleton.Bones[boneIndex];
  if (!CanTurn(rig, bone)) return;
  const TPlaneTurns turns = PlaneTurnsOf(AnglesOf(pose, boneIndex));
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
  for (const uint16_t bone : PoseOrder(rig)) RotateBone(rig, pose, bone);
}

// ---- sine and cosine

namespace {

// Called through volatile pointers so that the compiler cannot make one sincos
// call of the two (GCC does that on its own at -O2).
double (*volatile gSin)(double) = ::sin;
double (*volatile gCos)(double) = ::cos;

void SeparateSinCos(double x, double* s, double* c) {
  *s = gSin(x);
  *c = gCos(x);
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The sample CheckedSinCos compares: the ends of the argument ranges the C
// library treats apart, and a spread of bit patterns over every binade of both
// signs, NaNs and infinities among them.
std::vector<float> SinCosSample() {
  std::vector<float> sample = {0.0f,       -0.0f,      1e-30f,        0.855469f,  2.426265f, 3.1415927f,
                               6.2831855f, 105414350.f, 281474976710656.f, 1e30f, 3.4028235e38f};
  for (size_t i = 0, n = sample.size(); i < n; ++i) {
    sample.push_back(-sample[i]);
    sample.push_back(std::nextafter(sample[i], 0.0f));
    sample.push_back(std::nextafter(sample[i], std::numeric_limits<float>::infinity()));
  }
  for (uint64_t bits = 12345; bits < (uint64_t(1) << 32); bits += 0x00a3d70b) {  // 400 patterns
    float f;
    const uint32_t b32 = uint32_t(bits);
    std::memcpy(&f, &b32, sizeof f);
    sample.push_back(f);
  }
  sample.push_back(std::numeric_limits<float>::infinity());
  sample.push_back(-std::numeric_limits<float>::infinity());
  sample.push_back(std::numeric_limits<float>::quiet_NaN());
  return sample;
}

// glibc's sincos gives the bits of its sin and cos for every float argument on
// this kind of machine (all 2^32 checked); the sample guards another library.
TSinCos PairedSinCos() {
  static const TSinCos chosen = CheckedSinCos(::sincos);
  return chosen;
}

}  // namespace

TSinCos CheckedSinCos(TSinCos candidate) {
  for (const float f : SinCosSample()) {
    const double x = f;
    double s, c;
    candidate(x, &s, &c);
    if (!SameDouble(s, gSin(x)) || !SameDouble(c, gCos(x))) return SeparateSinCos;
  }
  return candidate;
}

void AngleSinCos(float angle, double& s, double& c) { PairedSinCos()(double(angle), &s, &c); }

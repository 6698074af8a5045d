#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "model/AnimData.h"
#include "rig/Pose.h"

// The skeleton as the pose shows it. The pose itself moves mesh vertices only;
// to draw the bones on the posed mesh, every skeleton vertex is placed where a
// mesh vertex at its rest place, linked to the chain it follows, would be
// posed: turned by the chain's bones, the first bone first and up to the root,
// each about its rest start vertex by its angles (the order the pose applies a
// child and its parents in).
//
// The rule for which chain a vertex follows:
// - A skeleton vertex follows the lowest-numbered bone that ends at it, and
//   that bone's chain: the bone, its parent, the parent's parent and so on.
//   A bone's parent is the lowest-numbered other bone ending at its start
//   vertex. So a bone's end moves with the bone and its start with the parent
//   chain, and the bones that start at a fork all start where its one parent
//   puts it; where several bones end at one vertex, the lowest-numbered of them
//   carries it and the others are drawn to where it puts it. This is the chain
//   "Link to nearest bones" links a mesh vertex nearest that bone to (rings
//   aside), so the bones stay on a mesh linked so.
// - A vertex that ends no bone (a root's start, a vertex of no bone) keeps its
//   rest place: no bone of the pose turns about anything but its own start.
// - Where the parents come round in a ring, the chain of a bone on the ring
//   runs round it once, ending at the bone before it.
// - A bone the pose never applies (one that no root reaches, as on a ring
//   that starts from no root) turns nothing here either, and a bone whose start
//   vertex lies outside the skeleton turns nothing, as in the pose.
// Where the pose turns a mesh vertex by a bone more than once (a bone starting
// where several bones end comes once for each parent), the chain here takes it
// once, on the way of its one parent. Where each vertex ends at most one bone,
// a skeleton vertex is where such a mesh vertex is, within PoseTolerance of the
// chain's length: the chain's turns are composed in doubles, so a frame costs
// one step a bone, whatever the chains' lengths, and the bits may differ.
//
// The positions cover the skeleton's used vertices (SkelVertexCount, within
// its table); a bone or an end outside the tables is skipped.

// The posed positions computed afresh.
std::vector<TVec3> PosedSkelVertices(const TRig& rig, const TRigPose& pose);

// The same positions kept from frame to frame: the chains are found once, a
// frame whose angles kept their bits changes nothing, and a frame recomposes
// only the chains that hold a bone whose angles changed. It keeps what depends on
// the skeleton and its rest places (Bones, BoneCount, SkelVertices,
// SkelVertexCount, the links through the pose's order): after any change of
// these, or for another model, call SkeletonChanged first.
class TPosedSkeleton {
 public:
  void SkeletonChanged() { built_ = false; }

  // Poses the skeleton for the pose's BoneAngles. False, changing nothing, when
  // nothing it depends on changed since the last call.
  bool Pose(const TRig& rig, const TRigPose& pose);

  // The posed skeleton vertices (empty before the first Pose).
  std::span<const TVec3> Vertices() const { return vertices_; }

  // A bone's turn or a chain's turns, x -> M x + T.
  struct TAffine {
    double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double T[3] = {0, 0, 0};
  };

 private:
  static constexpr uint16_t kNone = 0xFFFF;

  void Build(const TRig& rig);
  void Compose();

  bool built_ = false;
  size_t boneCount_ = 0;
  std::vector<TVec3> rest_;           // the used skeleton vertices at rest
  std::vector<uint16_t> carrier_;     // per skeleton vertex: the bone it follows, or kNone
  std::vector<uint16_t> parent_;      // per bone: its parent, or kNone
  std::vector<uint8_t> applied_;      // per bone: the pose applies it and it has a pivot
  std::vector<TVec3> pivots_;         // per bone: its rest start vertex
  // The composing order: each bone after its parent, a ring's bones together.
  // An entry below kRingBase is a bone; kRingBase + k is ring k, whose bones
  // ringBones_[ringBegin_[k] .. ringBegin_[k + 1]) each have the next as parent,
  // the last the first.
  static constexpr uint32_t kRingBase = 0x10000;
  std::vector<uint32_t> steps_;
  std::vector<uint32_t> ringBegin_;
  std::vector<uint16_t> ringBones_;
  std::vector<TBoneAngles> angles_;  // per bone: the angles turns_ was made for
  std::vector<TAffine> turns_;       // per bone: its own turn
  std::vector<TAffine> chains_;      // per bone: its chain's turns
  // per bone, during a Pose: its own turn changed, or (once Compose has passed
  // it) a turn of its chain did; the other chains and their vertices keep theirs
  std::vector<uint8_t> moved_;
  std::vector<TVec3> vertices_;
};

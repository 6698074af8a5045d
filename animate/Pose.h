#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "model/AnimData.h"
#include "platform/WorkerPool.h"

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
TBoneChildren FindBoneChildren(const SkinnedMesh& model);

// The per-bone step: turns every link of `bone` in PosedVertices about the bone's
// rest start vertex by its BoneAngles, in the planes y-z (Angle1), x-z (Angle2),
// x-y (Angle3), in that order, rounding to 32-bit floats after each plane.
// A vertex on a plane's axis through the pivot keeps its coordinates in that plane,
// and so does every vertex in a plane whose angle is exactly 0.
// Index-safe: a bone, link or start vertex outside its table turns nothing; a bone
// without an entry in BoneAngles has the angles 0.
void RotateBone(SkinnedMesh& model, uint16_t bone);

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
std::vector<uint16_t> PoseOrder(const SkinnedMesh& model);

// PosedVertices := Vertices turned by the current BoneAngles, as RotateBone for
// every entry of PoseOrder, in that order, would leave them. Keeps nothing from
// one call to the next; TPoseCache gives the same bits frame after frame for less.
void ComputePose(SkinnedMesh& model);

// A bone's three plane turns for its angles: the cosine and sine of each angle,
// a plane whose angle is exactly 0 left out (bit k of Planes for Angle k+1; the
// cosine and sine of a plane left out are 1 and 0 and never used).
struct TPlaneTurns {
  double C1 = 1, S1 = 0, C2 = 1, S2 = 0, C3 = 1, S3 = 0;
  uint8_t Planes = 0;
};

// The sine and cosine of an angle, bit for bit what std::sin and std::cos give
// for double(angle). Every pose path takes them from here, so that all of them
// round alike whatever the compiler makes of two calls on one argument.
void AngleSinCos(float angle, double& s, double& c);

// A function that gives the sine and cosine of its argument in one call.
using TSinCos = void (*)(double x, double* s, double* c);

// `candidate` when it gives the bits of std::sin and std::cos on a fixed sample
// of float arguments (every binade, both signs, the ends of the C library's
// argument ranges, zeros, infinities, NaNs), else a function that makes the two
// separate calls. AngleSinCos uses the C library's sincos chosen this way.
TSinCos CheckedSinCos(TSinCos candidate);

// How TPoseCache turns a group's vertices: four at a time with AVX2 where the
// processor has it, or one after the other. Both give the same bits; the choice
// exists so that tests can pose with each.
enum class TPoseLanes { kBest, kOneByOne };

// What the pose of one model needs from frame to frame: the order, the bones
// that turn each mesh vertex in that order, and each bone's cosines and sines for
// the angles it had last. Vertices turned by the same bones in the same order form
// a group and are turned together, turn after turn, each with the very operations
// ComputePose does, so Pose gives exactly the bits ComputePose gives. A group none
// of whose bones changed its angles keeps its result; an angle that kept its bits
// keeps its cosine and sine.
//
// A large pose is spread over `pool`, in slices of consecutive vertices (whole
// cache lines of PosedVertices), each slice with groups of its own. A bone that
// turns vertices of one slice only gets its new cosines and sines in that
// slice, just before its turns; the other bones get theirs before the slices,
// in ranges of bones. Each range writes only its own bones' entries and each
// slice only its own bones' and its own vertices', so the bits do not depend on
// the pool. Small poses run on the calling thread alone.
//
// It keeps what depends on the model's skeleton and rest mesh (Bones, BoneCount,
// SkelVertices, SkelVertexCount, Vertices, VertexCount): after any change of
// these, or to pose another model, call SkeletonChanged first. BoneAngles are
// compared with those of the last pose on every call; PosedVertices is taken to
// hold the last result unless its size has changed.
class TPoseCache {
 public:
  explicit TPoseCache(TPoseLanes lanes = TPoseLanes::kBest, TWorkerPool& pool = TWorkerPool::Shared())
      : lanes_(lanes), pool_(&pool) {}

  // Forgets everything; the next Pose starts afresh.
  void SkeletonChanged() { built_ = false; }

  // Computes PosedVertices as ComputePose does. Returns false, changing nothing,
  // when nothing the pose depends on changed since the last call.
  bool Pose(SkinnedMesh& model);

  // PoseOrder of the model last posed (empty before the first pose).
  const std::vector<uint16_t>& Order() const { return order_; }

  // Four vertices, lane by lane.
  struct alignas(16) TBlock {
    float X[4], Y[4], Z[4];
  };

  // A bone's turns (as TPlaneTurns) with its rest start vertex, the pivot: one
  // cache line. Four bones' records load as rows and transpose into lanes: the
  // pivot and the planes as one row of four floats' bits.
  struct alignas(64) TBoneTurn {
    double C1 = 1, S1 = 0, C2 = 1, S2 = 0;
    double C3 = 1, S3 = 0;
    float Px = 0, Py = 0, Pz = 0;
    uint32_t Planes = 0;
  };

  // Four vertices of small groups, each lane with its own bones: lanes 0 ..
  // Lanes-1 are the vertices Members[l], turned by the Length bones from
  // groupBones_[Bones[l]] on; padding lanes repeat lane 0 and are not stored.
  struct TMixedBlock {
    uint32_t Bones[4];
    uint16_t Members[4];
    uint32_t Length, Lanes;
  };

 private:
  // The vertices members_[MemberBegin .. MemberEnd) are turned by the bones
  // groupBones_[BoneBegin .. BoneEnd), in that order. A group of kFewMembers or
  // more keeps its rest positions as the lanes of restBlocks_ from BlockBegin on,
  // four a block, the last block padded. The members of smaller groups are turned
  // four at a time in mixed blocks, each lane with its own bones, or one by one
  // from restMembers_.
  struct TGroup {
    size_t BoneBegin, BoneEnd, MemberBegin, MemberEnd, BlockBegin;
  };
  static constexpr size_t kFewMembers = 4;

  void Build(const SkinnedMesh& model);
  void ShareBones(size_t boneCount);
  // true when some bone that turns a vertex has other angles than last time
  bool UpdateTurnsOf(const SkinnedMesh& model, const uint16_t* bones, size_t count);
  bool UpdateSharedTurns(const SkinnedMesh& model);
  void BuildSlices();
  void PoseSlice(size_t slice, bool fresh, TVec3* posed) const;
  void PoseOneByOne(const TGroup& group, TVec3* posed) const;
  void PoseInBlocks(const TGroup& group, TVec3* posed) const;

  TPoseLanes lanes_;
  TWorkerPool* pool_;
  bool built_ = false;
  size_t vertexCount_ = 0;
  std::vector<uint16_t> order_;
  std::vector<TBoneTurn> turns_;         // per bone
  std::vector<uint8_t> turning_;         // per bone: turns some vertex
  std::vector<uint8_t> changed_;         // per bone: turns changed since the last pose
  std::vector<TBoneAngles> lastAngles_;  // per bone: the angles turns_ was made for
  std::vector<TGroup> groups_;
  std::vector<size_t> groupRanges_;  // slice k: groups groupRanges_[k] .. groupRanges_[k+1]-1
  std::vector<uint32_t> sliceGroups_;     // the groups turned as groups, slice by slice
  std::vector<size_t> sliceGroupRanges_;  // slice k: sliceGroups_[sliceGroupRanges_[k] ..]
  std::vector<TMixedBlock> mixed_;
  std::vector<TBlock> mixedRest_;    // per mixed block
  std::vector<size_t> mixedRanges_;  // slice k: mixed blocks mixedRanges_[k] .. mixedRanges_[k+1]-1
  std::vector<uint16_t> groupBones_;
  std::vector<uint16_t> members_;
  std::vector<uint16_t> untouched_;  // vertices no bone turns
  std::vector<TBlock> restBlocks_;
  std::vector<TVec3> restMembers_;  // per member: its rest position
  std::vector<uint16_t> sharedBones_;  // bones updated before the slices
  std::vector<uint16_t> ownBones_;     // bones a slice updates itself, slice by slice
  std::vector<size_t> ownRanges_;      // slice k: ownBones_[ownRanges_[k] .. ownRanges_[k+1]-1]
  std::vector<uint8_t> rangeChanged_;  // per range of sharedBones_
  std::vector<uint8_t> sliceChanged_;  // per slice: some of its own bones changed
};

// The most bone visits plus vertex turns one pose does (see ComputePose): many
// times what a skeleton with one parent per bone needs.
constexpr uint64_t MaxPoseWork(uint64_t bones, uint64_t links) {
  return 16 * (bones + links) + (uint64_t(1) << 20);
}

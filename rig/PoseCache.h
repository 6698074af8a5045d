#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/AnimData.h"
#include "platform/WorkerPool.h"
#include "rig/Pose.h"

// How TPoseCache turns a group's vertices: four at a time with AVX2 where the
// processor has it, a group's turns composed into one map, or one after the
// other, turn after turn, with ComputePose's bits. The choice exists so that
// tests can pose with each.
enum class TPoseLanes { kBest, kOneByOne };

// What the pose of one model needs from frame to frame: the order, the bones
// that turn each mesh vertex in that order, and each bone's cosines and sines for
// the angles it had last. Vertices turned by the same bones in the same order form
// a group and are turned together. With four lanes, a group of kFewMembers or
// more whose rest positions and cosines and sines are finite has its turns
// composed, in double, into one affine map (each plane turn a rotation about its
// bone's pivot, in the pose's order), and each member is mapped once: O(members)
// in place of O(members x bones). Such a vertex is not rounded to float between
// turns, so it differs from ComputePose's in the last bits, within PoseTolerance
// (rig/SinCos.h) of its chain, which bounds the roundings of both. Every other
// vertex (small groups, non-finite values, TPoseLanes::kOneByOne) is turned turn
// after turn with the very operations ComputePose does, and has its bits. A
// group none of whose bones changed its angles keeps its result; a bone whose
// angles kept their bits keeps its cosines and sines, and those of the bones that
// changed are taken in batches. A vertex turned by one bone alone, a bone that
// turns no other vertex (a solo), keeps no cosines and sines from pose to pose:
// with four lanes, four such vertices of which a bone has new angles take
// their sines and cosines in a batch, in the order the lanes use them, and are
// turned right after, each with ComputePose's bits.
//
// A large pose is spread over `pool`, in slices of consecutive vertices (whole
// cache lines of PosedVertices), each slice with groups of its own. A bone that
// turns vertices of one slice only gets its new cosines and sines in that
// slice, just before its turns; the other bones get theirs before the slices,
// in ranges of bones. Each range writes only its own bones' entries and each
// slice only its own bones' and its own vertices', so the bits do not depend on
// the pool (a group's map is made from its own bones' turns alone). Small poses run on the calling thread alone, and a pose takes as
// many of the pool's lanes as the work measured in the last pose pays for.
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

  // Computes the pose's PosedVertices as ComputePose does (within the tolerance
  // above). Returns false, changing nothing,
  // when nothing the pose depends on changed since the last call.
  bool Pose(const TRig& rig, TRigPose& pose);

  // PoseOrder of the model last posed (empty before the first pose).
  const std::vector<uint16_t>& Order() const { return order_; }

  // Four vertices, lane by lane.
  struct alignas(16) TBlock {
    float X[4], Y[4], Z[4];
  };

  // A bone's turns (as TPlaneTurns): the cosines and sines are the floats
  // SinCosBatch gives, kept as floats (half the memory a pose walks through and
  // rewrites) and widened to the same doubles where they are used. Four bones'
  // records load as two rows each and transpose into lanes.
  struct alignas(32) TBoneTurn {
    float C1 = 1, S1 = 0, C2 = 1, S2 = 0;
    float C3 = 1, S3 = 0;
    uint32_t Planes = 0;
    uint32_t Unused = 0;
  };

  // A bone's rest start vertex, the pivot of its turns; set when the cache is
  // built and only read after.
  struct alignas(16) TPivot {
    float X = 0, Y = 0, Z = 0, Unused = 0;
  };

  // Four vertices of small groups, each lane with its own bones: lanes 0 ..
  // Lanes-1 are the vertices Members[l], turned by the Length bones from
  // groupBones_[Bones[l]] on; padding lanes repeat lane 0 and are not stored.
  struct TMixedBlock {
    uint32_t Bones[4];
    uint16_t Members[4];
    uint32_t Length, Lanes;
  };

  // Four solo vertices: lane l is the vertex Members[l], turned by Bones[l] and
  // no other bone, a bone that turns no other vertex. Padding lanes repeat
  // lane 0 and are not stored.
  struct TSoloBlock {
    uint16_t Bones[4];
    uint16_t Members[4];
    uint32_t Lanes;
  };

 private:
  // The vertices members_[MemberBegin .. MemberEnd) are turned by the bones
  // groupBones_[BoneBegin .. BoneEnd), in that order. A group of kFewMembers or
  // more keeps its rest positions as the lanes of restBlocks_ from BlockBegin on,
  // four a block, the last block padded. The members of smaller groups are turned
  // four at a time in mixed blocks, each lane with its own bones, or one by one
  // from restMembers_.
  // Finite: every member's rest position is finite.
  struct TGroup {
    size_t BoneBegin, BoneEnd, MemberBegin, MemberEnd, BlockBegin;
    bool Finite;
  };
  static constexpr size_t kFewMembers = 4;

  void Build(const TRig& rig, const TRigPose& pose);
  void ShareBones(size_t boneCount);
  void NewTurns(const uint16_t* bones, const TBoneAngles* angles, size_t count);
  // true when some bone that turns a vertex has other angles than last time
  bool UpdateTurnsOf(const TRigPose& pose, const uint16_t* bones, size_t count);
  bool UpdateSharedTurns(const TRigPose& pose, unsigned lanes);
  void BuildSlices();
  void PoseSlice(size_t slice, bool fresh, TVec3* posed) const;
  // true when some solo bone of the slice has other angles than last time
  bool PoseSolos(size_t slice, const TRigPose& pose, bool fresh, TVec3* posed);
  void PoseOneByOne(const TGroup& group, TVec3* posed) const;
  void PoseInBlocks(const TGroup& group, TVec3* posed) const;

  TPoseLanes lanes_;
  TWorkerPool* pool_;
  bool built_ = false;
  size_t vertexCount_ = 0;
  std::vector<uint16_t> order_;
  std::vector<TBoneTurn> turns_;         // per bone
  std::vector<TPivot> pivots_;           // per bone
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
  std::vector<TSoloBlock> solos_;
  std::vector<TBlock> soloRest_;     // per solo block
  std::vector<TBlock> soloPivots_;   // per solo block: its lanes' pivots
  std::vector<size_t> soloRanges_;   // slice k: solo blocks soloRanges_[k] .. soloRanges_[k+1]-1
  std::vector<uint8_t> soloBone_;    // per bone: turns a solo vertex (and no other)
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
  std::vector<std::chrono::steady_clock::duration> sliceWork_;  // per slice: how long it took last
  std::chrono::nanoseconds lastWork_{0};  // the work of the last pose, all its lanes' time summed
};

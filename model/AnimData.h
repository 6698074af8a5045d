#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/Rig.h"
#include "model/Vec.h"

// One angle triple per bone, radians. The order is the order of every file and list.
struct TBoneAngles {
  float Angle1 = 0;  // field "XOY:", turns the y-z plane
  float Angle2 = 0;  // field "YOZ:", turns the x-z plane
  float Angle3 = 0;  // field "XOZ:", turns the x-y plane
  friend bool operator==(const TBoneAngles&, const TBoneAngles&) = default;
};

// The pose of a rig: the angles of every bone and the mesh vertices they turn.
// BoneAngles has one entry per bone of the rig, PosedVertices one per mesh vertex.
struct TRigPose {
  std::vector<TBoneAngles> BoneAngles;
  std::vector<TVec3> PosedVertices;  // rebuilt by ComputePose, never saved
};

// One key frame: the angles of every bone of the tag's body part at one moment.
// Rotation j turns bone RotationBones()[j] by RotationAngles()[j]; the rotations
// are in the order of the body part's bone list (ascending bone index). Both
// arrays have RotationCount() entries and lie in one piece of memory, the angle
// triples first: the key frame's own allocation, or a share of the allocation of
// the table that holds it (TKeyFrameTable). A key frame without rotations
// allocates nothing. Copies are deep and have arrays of their own; so has a key
// frame moved out of a table, which leaves the table's share behind.
class TKeyFrame {
 public:
  static constexpr size_t kMaxRotations = 65535;  // the count is 16-bit

  int32_t Time = 0;  // milliseconds from the start of the tag

  TKeyFrame() = default;
  // The rotations of `bones`, with the angles of `angles` where it has them and 0
  // for the others; more angles than bones is a logic_error.
  TKeyFrame(int32_t time, std::span<const uint16_t> bones, std::span<const TBoneAngles> angles = {});
  TKeyFrame(const TKeyFrame& other);
  TKeyFrame& operator=(const TKeyFrame& other);
  TKeyFrame(TKeyFrame&& other);
  TKeyFrame& operator=(TKeyFrame&& other);
  ~TKeyFrame();

  uint16_t RotationCount() const { return count_; }
  std::span<TBoneAngles> RotationAngles() { return {Angles(), count_}; }
  std::span<const TBoneAngles> RotationAngles() const { return {Angles(), count_}; }
  std::span<uint16_t> RotationBones() { return {Bones(), count_}; }
  std::span<const uint16_t> RotationBones() const { return {Bones(), count_}; }

  // `count` rotations: the first ones keep their bones and angles, the others
  // turn bone 0 by 0. More than kMaxRotations is a length_error.
  void ResizeRotations(size_t count);
  // As the constructor: the rotations of `bones` with these angles.
  void SetRotations(std::span<const uint16_t> bones, std::span<const TBoneAngles> angles = {});

  // Bytes of the angles and bones of `count` rotations.
  static size_t RotationBytes(size_t count) { return count * (sizeof(TBoneAngles) + sizeof(uint16_t)); }

 private:
  friend class TKeyFrameTable;

  TBoneAngles* Angles() const { return reinterpret_cast<TBoneAngles*>(rotations_); }
  uint16_t* Bones() const {
    return reinterpret_cast<uint16_t*>(rotations_ + size_t{count_} * sizeof(TBoneAngles));
  }
  void Release();

  uint16_t count_ = 0;
  bool shared_ = false;  // rotations_ lies in the allocation of the table holding this key frame
  // count_ angle triples, then count_ bone indices; null while count_ is 0
  std::byte* rotations_ = nullptr;
};

// Room for a tag's key frames, indexed like a fixed table of kMaxEntries entries.
// The entries are one array of small records, made when first written, and the
// rotations of the key frames the table makes itself (a copy, a read) follow them
// in the same allocation, but for key frames of thousands of bones, which get
// allocations of their own: a tag without key frames allocates nothing, a tag read
// from a file allocates once, and a file of many empty tags or key frames cannot
// make the reader allocate far beyond its size. Writing an entry past the last one
// made appends entries up to it, and that may move the entries already made: hold
// no reference to an entry across such a write (copy the entry first).
class TKeyFrameTable {
 public:
  static constexpr size_t kMaxEntries = 256;

  TKeyFrameTable() = default;
  TKeyFrameTable(const TKeyFrameTable& other) { CopyFirst(other, other.Size()); }
  TKeyFrameTable(TKeyFrameTable&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  TKeyFrameTable& operator=(const TKeyFrameTable& other);
  TKeyFrameTable& operator=(TKeyFrameTable&& other) noexcept;
  ~TKeyFrameTable();

  // The entries made.
  size_t Size() const { return block_ ? block_->Size : 0; }
  // Entry i, made (empty) with every entry before it if it is not yet; i at or
  // above kMaxEntries is an out_of_range error.
  TKeyFrame& operator[](size_t i) { return i < Size() ? block_->Entries()[i] : Append(i); }
  // An empty key frame for an entry not made.
  const TKeyFrame& operator[](size_t i) const {
    static const TKeyFrame kNone{};
    return i < Size() ? block_->Entries()[i] : kNone;
  }
  // Exactly n entries made, with room for no more: the first ones keep their
  // values, the others are empty.
  void Resize(size_t n);
  // Becomes a copy of the first n entries of `from` (n <= from.Size()), in one
  // allocation.
  void CopyFirst(const TKeyFrameTable& from, size_t n);
  // Becomes rotationCounts.size() entries at time 0, entry k with rotationCounts[k]
  // rotations, in one allocation. The bones and angles are not set: for a reader
  // that writes every one of them.
  void ResizeForOverwrite(std::span<const uint16_t> rotationCounts);

 private:
  // the allocation: this header, Capacity records of which Size are made, then
  // PoolBytes of rotations shared by the records
  struct alignas(TKeyFrame) TBlock {
    uint16_t Size = 0;
    uint16_t Capacity = 0;
    uint32_t PoolBytes = 0;
    TKeyFrame* Entries() { return reinterpret_cast<TKeyFrame*>(this + 1); }
    std::byte* Pool() { return reinterpret_cast<std::byte*>(Entries() + Capacity); }
  };
  static TBlock* Allocate(size_t capacity, size_t poolBytes);
  static void Free(TBlock* block);
  void Reallocate(size_t capacity);
  TKeyFrame& Append(size_t i);

  TBlock* block_ = nullptr;
};

// A timed animation of one body part.
// Invariants: KeyFrameCount <= kMaxKeyFrames; a tag with key frames has KeyFrames[0]
// at Time 0; no two key frames share a Time; every key frame lists the same bones.
// KeyFrames are in creation order, not sorted by time.
struct TTag {
  static constexpr int kMaxKeyFrames = 256;
  int32_t Duration = 0;  // milliseconds
  uint16_t KeyFrameCount = 0;
  TKeyFrameTable KeyFrames;  // indices below kMaxKeyFrames
};
static_assert(TTag::kMaxKeyFrames == TKeyFrameTable::kMaxEntries);

// The animation editor's tables, owned by its document: the rig, its pose and the
// tags. The rig's skeleton tables hold exactly their counts' entries (as its
// reader makes them), and Pose has BoneCount angle triples and VertexCount posed
// vertices; readers check every index against its table before the model is used.
// Body part k of the rig (Skeleton.BodyPartNames[k], 1 to BodyPartCount) is body
// part index k - 1 in the tag tables, as the RIG file numbers its tags.
struct TAnimData {
  static constexpr int kMaxBodyParts = 255;
  static constexpr int kMaxTags = 255;
  static constexpr int kMaxListedBones = 16384;

  std::unique_ptr<TRig> SkinnedModel;  // absent until a reader creates it
  TRigPose Pose;
  float AnimMaxHeight = 0;
  // TagCounts[p] and TagTable[p * 256 + t] are indexed by body part index p, the
  // body part number - 1.
  std::array<uint8_t, 256> TagCounts{};
  // TagTable[p * 256 + t] is the stored tag t of body part index p; empty until
  // loaded from a RIG file or first confirmed with OK. The records are held in the
  // table itself: a stored tag allocates only for its key frames. A slot t at or
  // past TagCounts[p] is always empty (undoing an Add empties its slot first).
  std::vector<std::optional<TTag>> TagTable = std::vector<std::optional<TTag>>(256 * 256);
  std::string ScriptIdentifier;  // 8-bit characters as in the files

  std::optional<TTag>& Tag(int p, int t) { return TagTable[p * 256 + t]; }
  const std::optional<TTag>& Tag(int p, int t) const { return TagTable[p * 256 + t]; }

  // The rig's body part count and the bone's body part number (0 for none, and
  // for a bone outside the rig); both 0 without a model.
  uint8_t BodyPartCount() const { return SkinnedModel ? SkinnedModel->Skeleton.BodyPartCount : 0; }
  uint8_t BoneBodyPart(size_t bone) const {
    if (!SkinnedModel) return 0;
    const TSkeleton& s = SkinnedModel->Skeleton;
    return bone < s.BoneCount && bone < s.BoneBodyPart.size() ? s.BoneBodyPart[bone] : 0;
  }
  // The name of body part index p (number p + 1); empty past the count.
  const std::string& BodyPartName(int p) const;

  // The model becomes `rig` (tables by count) at rest: PosedVertices `posed` when
  // it holds one entry per vertex, else a copy of the vertices, every BoneAngles
  // 0, AnimMaxHeight `height`, and every tag emptied. ScriptIdentifier is not
  // touched. Nothing changes when an allocation fails.
  void TakeRig(std::unique_ptr<TRig> rig, std::vector<TVec3>&& posed, float height);
};

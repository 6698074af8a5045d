#include "model/AnimData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

static_assert(sizeof(TKeyFrame) == 16, "a key frame record is its time, its count and one reference");
static_assert(sizeof(TTag) == 16, "a tag record is its length, its count and one reference");

namespace {

// Rotations up to this size share the table's allocation; larger ones get their
// own. A table's allocation then stays below about 1 MB: allocators serve far
// larger blocks straight from the system, with fresh pages every time, which
// costs more than the separate blocks would.
constexpr size_t kLargestShare = 4096;

// Depends on the count alone, so the pass that sums the pool and the pass that places the shares
// decide alike for every frame.
bool Shares(size_t rotations) { return TKeyFrame::RotationBytes(rotations) <= kLargestShare; }

// a key frame's share of a table's pool, rounded so that the next share's angles
// are aligned; none for rotations that get their own allocation
size_t ShareBytes(size_t rotations) {
  // Rounds up to a multiple of the alignment: with an alignment of 4, 14 bytes would take a share
  // of 16.
  if (!Shares(rotations)) return 0;
  return (TKeyFrame::RotationBytes(rotations) + alignof(TBoneAngles) - 1) / alignof(TBoneAngles) *
         alignof(TBoneAngles);
}

}  // namespace

// ---- TKeyFrame

TKeyFrame::TKeyFrame(int32_t time, std::span<const uint16_t> bones, std::span<const TBoneAngles> angles)
    : Time(time) {
  SetRotations(bones, angles);
}

TKeyFrame::TKeyFrame(const TKeyFrame& other) : Time(other.Time) {
  SetRotations(other.RotationBones(), other.RotationAngles());
}

// SetRotations goes first because it can throw; Time is then still the old one and the key frame
// is unchanged.
TKeyFrame& TKeyFrame::operator=(const TKeyFrame& other) {
  if (this != &other) {
    SetRotations(other.RotationBones(), other.RotationAngles());
    Time = other.Time;
  }
  return *this;
}

// A shared array dies with its table's block, so it is copied and the source keeps it. That copy
// allocates, so this move can throw.
TKeyFrame::TKeyFrame(TKeyFrame&& other) : Time(other.Time) {
  if (other.shared_) {
    SetRotations(other.RotationBones(), other.RotationAngles());
    return;
  }
  count_ = std::exchange(other.count_, 0);
  rotations_ = std::exchange(other.rotations_, nullptr);
}

TKeyFrame& TKeyFrame::operator=(TKeyFrame&& other) {
  if (this == &other) return *this;
  // `other` is an lvalue here, so this calls the copy assignment and does not recurse.
  if (other.shared_) return *this = other;  // the table's share stays with the table
  Release();
  Time = other.Time;
  count_ = std::exchange(other.count_, 0);
  rotations_ = std::exchange(other.rotations_, nullptr);
  return *this;
}

TKeyFrame::~TKeyFrame() { Release(); }

// Bytes in a pool are not given back here; they stay in the block until the table frees or
// replaces it. Time is left alone.
void TKeyFrame::Release() {
  if (!shared_) delete[] rotations_;
  rotations_ = nullptr;
  shared_ = false;
  count_ = 0;
}

// Keeps the first min(count, count_) rotations. An unchanged count returns early and leaves a
// shared array shared; any other count ends with an owned array, or none for 0.
void TKeyFrame::ResizeRotations(size_t count) {
  if (count > kMaxRotations) throw std::length_error("a key frame holds at most 65535 rotations");
  if (count == count_) return;
  // zeroed: the new rotations turn bone 0 by 0
  std::byte* rotations = count ? new std::byte[RotationBytes(count)]() : nullptr;
  const size_t kept = std::min<size_t>(count, count_);
  std::copy_n(Angles(), kept, reinterpret_cast<TBoneAngles*>(rotations));
  // The bones follow all the angles, so their offset depends on the count: going from 2 to 3
  // rotations moves them from 2 to 3 times sizeof(TBoneAngles). Hence two copies instead of one.
  std::copy_n(Bones(), kept, reinterpret_cast<uint16_t*>(rotations + count * sizeof(TBoneAngles)));
  Release();
  rotations_ = rotations;
  count_ = static_cast<uint16_t>(count);
}

// Fewer angles than bones is allowed; the rest stay zero from ResizeRotations. The old arrays are
// released only after the new ones are filled, so an exception leaves the key frame as it was.
void TKeyFrame::SetRotations(std::span<const uint16_t> bones, std::span<const TBoneAngles> angles) {
  if (angles.size() > bones.size()) throw std::logic_error("more angles than bones in a key frame");
  if (bones.size() > kMaxRotations) throw std::length_error("a key frame holds at most 65535 rotations");
  // made aside: `bones` and `angles` may be this key frame's own arrays
  TKeyFrame made;
  made.ResizeRotations(bones.size());
  std::copy(bones.begin(), bones.end(), made.Bones());
  std::copy(angles.begin(), angles.end(), made.Angles());
  Release();
  count_ = std::exchange(made.count_, 0);
  rotations_ = std::exchange(made.rotations_, nullptr);
}

// ---- TKeyFrameTable

TKeyFrameTable& TKeyFrameTable::operator=(const TKeyFrameTable& other) {
  if (this != &other) CopyFirst(other, other.Size());
  return *this;
}

TKeyFrameTable& TKeyFrameTable::operator=(TKeyFrameTable&& other) noexcept {
  if (this != &other) {
    Free(block_);
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

TKeyFrameTable::~TKeyFrameTable() { Free(block_); }

// The records and the pool are raw memory here: the caller constructs the entries and counts them
// in Size, which Free relies on.
TKeyFrameTable::TBlock* TKeyFrameTable::Allocate(size_t capacity, size_t poolBytes) {
  if (poolBytes > UINT32_MAX) throw std::length_error("a tag's rotations do not fit one table");
  void* memory = ::operator new(sizeof(TBlock) + capacity * sizeof(TKeyFrame) + poolBytes);
  TBlock* block = new (memory) TBlock();
  block->Capacity = static_cast<uint16_t>(capacity);
  block->PoolBytes = static_cast<uint32_t>(poolBytes);
  return block;
}

void TKeyFrameTable::Free(TBlock* block) {
  if (!block) return;
  // Destroys just the first Size records, which frees the arrays they own. It has to precede
  // freeing the block that holds the records.
  std::destroy_n(block->Entries(), block->Size);
  block->~TBlock();
  ::operator delete(block);
}

// Entries between the old size and i become empty key frames. The returned reference holds only
// until the table next reallocates.
TKeyFrame& TKeyFrameTable::Append(size_t i) {
  if (i >= kMaxEntries) throw std::out_of_range("a tag holds at most 256 key frames");
  const size_t capacity = block_ ? block_->Capacity : 0;
  // doubled, so that key frames made one at a time move only a few times
  if (i >= capacity) Reallocate(std::min(kMaxEntries, std::max(i + 1, 2 * capacity)));
  for (size_t k = block_->Size; k <= i; ++k) new (block_->Entries() + k) TKeyFrame();
  block_->Size = static_cast<uint16_t>(i + 1);
  return block_->Entries()[i];
}

// Unlike Append, leaves no spare capacity: the block is remade to hold exactly n records. The pool
// keeps its full size even when frames are dropped.
void TKeyFrameTable::Resize(size_t n) {
  if (n > kMaxEntries) throw std::out_of_range("a tag holds at most 256 key frames");
  if (n == 0) {
    *this = TKeyFrameTable();
    return;
  }
  if (block_ && block_->Capacity == n && block_->Size == n) return;
  if (block_ && n < block_->Size) {
    // The dropped records go first, so that Reallocate moves only the survivors and they fit the
    // smaller capacity.
    std::destroy(block_->Entries() + n, block_->Entries() + block_->Size);
    block_->Size = static_cast<uint16_t>(n);
  }
  Reallocate(n);
  for (size_t k = block_->Size; k < n; ++k) new (block_->Entries() + k) TKeyFrame();
  block_->Size = static_cast<uint16_t>(n);
}

// The new block is allocated before the old one is touched, so a failed allocation leaves the
// table intact.
void TKeyFrameTable::Reallocate(size_t capacity) {
  // capacity >= Size(): the records move over as they are, their shares of the
  // pool with them
  TBlock* block = Allocate(capacity, block_ ? block_->PoolBytes : 0);
  if (block_) {
    std::memcpy(block->Pool(), block_->Pool(), block_->PoolBytes);
    TKeyFrame* from = block_->Entries();
    TKeyFrame* to = block->Entries();
    for (size_t k = 0; k < block_->Size; ++k) {
      TKeyFrame* moved = new (to + k) TKeyFrame();
      moved->Time = from[k].Time;
      moved->count_ = from[k].count_;
      moved->shared_ = from[k].shared_;
      moved->rotations_ =
          from[k].shared_ ? block->Pool() + (from[k].rotations_ - block_->Pool()) : from[k].rotations_;
      // With no array left in the old records, Free(block_) below destroys them without deleting
      // arrays that the new records now own.
      from[k].rotations_ = nullptr;
      from[k].shared_ = false;
    }
    block->Size = block_->Size;
    Free(block_);
  }
  block_ = block;
}

// Frames that owned small arrays in `from` get pool shares in the copy. This table is replaced
// only at the end, so an exception leaves it unchanged.
void TKeyFrameTable::CopyFirst(const TKeyFrameTable& from, size_t n) {
  if (n > from.Size()) throw std::out_of_range("copying key frames a table does not have");
  if (&from == this) {
    Resize(n);
    return;
  }
  if (n == 0) {
    *this = TKeyFrameTable();
    return;
  }
  // the same shape in one allocation, then the records' times and rotations
  const TKeyFrame* source = from.block_->Entries();
  std::array<uint16_t, kMaxEntries> counts;
  for (size_t k = 0; k < n; ++k) counts[k] = source[k].count_;
  TKeyFrameTable made;
  made.ResizeForOverwrite(std::span(counts.data(), n));
  TKeyFrame* copy = made.block_->Entries();
  for (size_t k = 0; k < n; ++k) {
    copy[k].Time = source[k].Time;
    // Equal counts mean equal layout, so angles and bones go over in one copy. A frame without
    // rotations has no array to copy from.
    if (source[k].count_ != 0)
      std::memcpy(copy[k].rotations_, source[k].rotations_, TKeyFrame::RotationBytes(source[k].count_));
  }
  *this = std::move(made);
}

// Replaces the whole table with frames of the given rotation counts. The rotation bytes are
// uninitialised, so the caller must fill them before they are read.
void TKeyFrameTable::ResizeForOverwrite(std::span<const uint16_t> rotationCounts) {
  const size_t n = rotationCounts.size();
  if (n > kMaxEntries) throw std::out_of_range("a tag holds at most 256 key frames");
  if (n == 0) {
    *this = TKeyFrameTable();
    return;
  }
  size_t poolBytes = 0;
  for (const uint16_t count : rotationCounts) poolBytes += ShareBytes(count);
  TKeyFrameTable made;
  made.block_ = Allocate(n, poolBytes);
  TBlock* block = made.block_;
  std::byte* share = block->Pool();
  for (size_t k = 0; k < n; ++k) {
    TKeyFrame* frame = new (block->Entries() + k) TKeyFrame();
    // Counted one by one, so that if a later allocation throws, the destructor of `made` destroys
    // exactly the records constructed so far.
    ++block->Size;
    const size_t count = rotationCounts[k];
    if (count == 0) continue;
    if (Shares(count)) {
      frame->shared_ = true;
      frame->rotations_ = share;
      // Advances by the same rounded size that was summed into poolBytes, so the last share ends
      // exactly at the pool's end.
      share += ShareBytes(count);
    } else {
      frame->rotations_ = new std::byte[TKeyFrame::RotationBytes(count)];
    }
    frame->count_ = static_cast<uint16_t>(count);
  }
  *this = std::move(made);
}

const std::string& TAnimData::BodyPartName(int p) const {
  static const std::string kNone;
  if (!SkinnedModel || p < 0 || p >= SkinnedModel->Skeleton.BodyPartCount) return kNone;
  return SkinnedModel->Skeleton.BodyPartNames[p + 1];
}

void TAnimData::TakeRig(std::unique_ptr<TRig> rig, std::vector<TVec3>&& posed, float height) {
  TRigPose pose;
  pose.BoneAngles.assign(rig->Skeleton.BoneCount, TBoneAngles{});
  if (posed.size() == rig->Mesh.Vertices.size())
    pose.PosedVertices = std::move(posed);
  else
    pose.PosedVertices = rig->Mesh.Vertices;
  // nothing below allocates, so the tables change all together or not at all
  // (stored tags lie within their body part's count, so only those slots are reset)
  for (int p = 0; p < 256; ++p)
    for (int t = 0; t < TagCounts[p]; ++t) Tag(p, t).reset();
  TagCounts.fill(0);
  AnimMaxHeight = height;
  Pose = std::move(pose);
  SkinnedModel = std::move(rig);
}

#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TLinkPool;

// One bone: joins two skeleton vertices and moves the mesh vertices it links.
// Its links are LinkCount entries of its table's link pool, from LinkStart on:
// indices into the mesh's Vertices; the editor keeps them ascending, a loaded file
// keeps the file's order. A record means something only in the table whose pool
// holds its links: copy a bone to another table with its links, never alone.
// It is made with its ends alone (the pool gives it links), so that the brace
// form of the records that held their own links cannot compile into a wrong one.
struct TBone {
  TBone() = default;
  TBone(uint16_t start, uint16_t end) : StartVertex(start), EndVertex(end) {}

  uint16_t StartVertex = 0;
  uint16_t EndVertex = 0;
  uint16_t LinkCount = 0;
  size_t LinkStart = 0;  // entry of the pool; 0 for a bone without links

  std::span<const uint16_t> Links(const TLinkPool& pool) const;
};

// A vector's allocator that leaves new entries as they are, so that a table can
// grow by what is about to be written into it without first being zeroed.
template <class T>
struct TNoZeroAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TNoZeroAllocator<U>;
  };
  TNoZeroAllocator() = default;
  template <class U>
  TNoZeroAllocator(const TNoZeroAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// The links of all the bones of one table (a skeleton's or a skinned model's) in
// one array: a load makes one allocation for all of them, however many bones.
// Rules the pool keeps:
//  - a bone's links are the entries LinkStart .. LinkStart + LinkCount - 1; no two
//    bones share an entry;
//  - Used() is the sum of the LinkCount of the table's bones, the other entries
//    are free room, left behind by links replaced or released;
//  - after every change the free room is at most max(Used(), kSlack): a change that
//    leaves more packs the links in bone order, so whatever the edits a pool holds
//    at most 2 Used() + kSlack entries, and packing copies no more links than the free
//    room it reclaims; a pool whose bones hold no links holds no room.
// The changes take the table's bones (every bone whose links live here; bones
// without links may be among them), so that packing can move their links.
class TLinkPool {
 public:
  static constexpr size_t kSlack = 4096;

  // The bone's links. A record that reaches past the pool (a broken one) keeps the
  // part inside it.
  std::span<const uint16_t> Of(const TBone& bone) const {
    const size_t size = links_.size();
    if (bone.LinkStart >= size) return {};
    return {links_.data() + bone.LinkStart, std::min<size_t>(bone.LinkCount, size - bone.LinkStart)};
  }

  // bones[b] gets exactly `links` (at most 65535 of them, copied; they may be
  // entries of this pool); its old links become free room. A bone's links are
  // rewritten in place when the new ones fit its room or its room ends the pool,
  // otherwise they go to the end.
  void Assign(std::span<TBone> bones, size_t b, std::span<const uint16_t> links);
  // bones[b] keeps no links; they become free room.
  void Release(std::span<TBone> bones, size_t b);
  // No links at all: every bone of the table must have none either.
  void Clear() {
    links_.clear();
    used_ = 0;
  }

  using TStorage = std::vector<uint16_t, TNoZeroAllocator<uint16_t>>;
  // For a reader that fills a whole table in bone order into storage of its own
  // (grown without zeroing): the pool takes it, all of it used, as it is.
  void Adopt(TStorage&& links) {
    links_ = std::move(links);
    used_ = links_.size();
  }

  size_t Size() const { return links_.size(); }
  size_t Used() const { return used_; }
  // room allocated, in entries
  size_t Capacity() const { return links_.capacity(); }

 private:
  void PackIfLoose(std::span<TBone> bones);
  void Pack(std::span<TBone> bones);

  TStorage links_;
  size_t used_ = 0;
};

inline std::span<const uint16_t> TBone::Links(const TLinkPool& pool) const { return pool.Of(*this); }

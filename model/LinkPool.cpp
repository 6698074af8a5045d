#include "model/LinkPool.h"

#include <stdexcept>

namespace {

// Whether the bone's record names a room that lies inside a pool of `size` entries.
bool HasRoom(const TBone& bone, size_t size) {
  return bone.LinkCount > 0 && bone.LinkStart <= size && bone.LinkCount <= size - bone.LinkStart;
}

}  // namespace

void TLinkPool::Assign(std::span<TBone> bones, size_t b, std::span<const uint16_t> links) {
  if (b >= bones.size()) throw std::logic_error("no such bone in the table");
  if (links.size() > 0xFFFF) throw std::logic_error("a bone holds at most 65535 links");
  const uint16_t* data = links_.data();
  if (!links.empty() && links.data() >= data && links.data() < data + links_.size()) {
    // entries of this pool: the pool may move under them, so they go aside first
    const std::vector<uint16_t> copy(links.begin(), links.end());
    Assign(bones, b, copy);
    return;
  }
  TBone& bone = bones[b];
  const size_t n = links.size(), size = links_.size();
  const size_t old = HasRoom(bone, size) ? bone.LinkCount : 0;
  size_t start;
  if (old > 0 && bone.LinkStart + old == size) {
    // the last room: it shrinks or grows with the pool
    start = bone.LinkStart;
    links_.resize(start + n);
  } else if (old > 0 && n <= old) {
    start = bone.LinkStart;  // the tail of the room becomes free
  } else {
    start = size;
    links_.resize(size + n);
  }
  std::copy(links.begin(), links.end(), links_.begin() + static_cast<std::ptrdiff_t>(start));
  used_ = used_ - std::min(used_, old) + n;
  bone.LinkCount = static_cast<uint16_t>(n);
  bone.LinkStart = n > 0 ? start : 0;
  PackIfLoose(bones);
}

void TLinkPool::Release(std::span<TBone> bones, size_t b) {
  if (b >= bones.size()) throw std::logic_error("no such bone in the table");
  TBone& bone = bones[b];
  const size_t size = links_.size();
  if (HasRoom(bone, size)) {
    used_ -= std::min<size_t>(used_, bone.LinkCount);
    // the last room goes with the pool's end
    if (bone.LinkStart + bone.LinkCount == size) links_.resize(bone.LinkStart);
  }
  bone.LinkCount = 0;
  bone.LinkStart = 0;
  PackIfLoose(bones);
}

void TLinkPool::PackIfLoose(std::span<TBone> bones) {
  if (used_ == 0 && links_.capacity() > 0)
    decltype(links_)().swap(links_);  // no bone holds a link: no room either
  else if (links_.size() - used_ > std::max(used_, kSlack))
    Pack(bones);
}

void TLinkPool::Pack(std::span<TBone> bones) {
  size_t used = 0;
  for (const TBone& bone : bones) used += Of(bone).size();
  decltype(links_) packed;
  packed.reserve(used);
  for (TBone& bone : bones) {
    const std::span<const uint16_t> links = Of(bone);
    bone.LinkCount = static_cast<uint16_t>(links.size());
    bone.LinkStart = links.empty() ? 0 : packed.size();
    packed.insert(packed.end(), links.begin(), links.end());
  }
  links_.swap(packed);
  used_ = used;
}

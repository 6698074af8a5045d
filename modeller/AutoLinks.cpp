/*
 * Links mesh vertices to their nearest bone and to the bones that lead to it. VerticesToLink picks
 * the vertices; LinkToNearestBones finds the bone of each through the box tree of TNearestBone,
 * extends it with TBoneChains and returns new link lists for just the bones whose links change. It
 * leaves the rig as it is: TradeLinks puts such lists into the skeleton and hands back the ones
 * they replace. The vertices must come ascending and without duplicates, because the gains are
 * merged as sorted lists.
 */
#include "modeller/AutoLinks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/WorkerPool.h"

namespace {

bool Finite(TVec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

constexpr uint32_t kLeafSize = 4;

}  // namespace

// Afterwards links names the same bones but holds what they had before, so the same call again
// reverses the exchange. A bone may be listed only once, and its number must lie within the bone
// table.
void TradeLinks(TSkeleton& skel, TBoneLinks& links) {
  TBoneLinks held;
  held.Bones = links.Bones;
  held.Ends.reserve(links.Count());
  for (size_t i = 0; i < links.Count(); ++i) {
    const std::span<const uint16_t> own = skel.Bones[links.Bones[i]].Links(skel.LinkPool);
    held.Links.insert(held.Links.end(), own.begin(), own.end());
    // Ends holds running totals: bones with 2, 0 and 3 links give 2, 2 and 5.
    held.Ends.push_back(static_cast<uint32_t>(held.Links.size()));
  }
  // Writing starts only when every old list is copied, since SetLinks changes the pool those lists
  // are read from.
  for (size_t i = 0; i < links.Count(); ++i) skel.SetLinks(links.Bones[i], links.Of(i));
  links = std::move(held);
}

// ---- the nearest bone ----

TNearestBone::TNearestBone(std::span<const TVec3> skelVertices, std::span<const TBone> bones) {
  segments_.reserve(bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    if (bones[b].StartVertex >= skelVertices.size() || bones[b].EndVertex >= skelVertices.size()) continue;
    const TVec3 a = skelVertices[bones[b].StartVertex], e = skelVertices[bones[b].EndVertex];
    // A NaN coordinate would break the ordering nth_element relies on. A skipped bone can never be
    // nearest, and the others keep their own numbers in the segment, as Build reorders the array.
    if (!Finite(a) || !Finite(e)) continue;
    segments_.push_back({a.x, a.y, a.z, e.x, e.y, e.z, static_cast<uint16_t>(b)});
  }
  if (segments_.empty()) return;
  nodes_.reserve(2 * segments_.size() / kLeafSize + 1);
  Build(0, static_cast<uint32_t>(segments_.size()));
}

// Median splits along the longest side of the box of the segments' midpoints.
uint32_t TNearestBone::Build(uint32_t begin, uint32_t end) {
  const uint32_t index = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  TNode node;
  float midLo[3], midHi[3];
  for (int i = 0; i < 3; ++i) node.lo[i] = midLo[i] = INFINITY, node.hi[i] = midHi[i] = -INFINITY;
  auto mid = [](const TSegment& s, int axis) {
    return axis == 0 ? s.ax + s.ex : axis == 1 ? s.ay + s.ey : s.az + s.ez;  // twice the midpoint
  };
  for (uint32_t k = begin; k < end; ++k) {
    const TSegment& s = segments_[k];
    const float a[3] = {s.ax, s.ay, s.az}, e[3] = {s.ex, s.ey, s.ez};
    for (int i = 0; i < 3; ++i) {
      node.lo[i] = std::min({node.lo[i], a[i], e[i]});
      node.hi[i] = std::max({node.hi[i], a[i], e[i]});
      midLo[i] = std::min(midLo[i], mid(s, i));
      midHi[i] = std::max(midHi[i], mid(s, i));
    }
  }
  if (end - begin <= kLeafSize) {
    node.First = begin;
    node.Count = end - begin;
    nodes_[index] = node;
    return index;
  }
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (midHi[i] - midLo[i] > midHi[axis] - midLo[axis]) axis = i;
  // Splitting by position rather than by value makes both halves smaller even when all midpoints
  // coincide: 5 segments become leaves of 2 and 3.
  const uint32_t half = begin + (end - begin) / 2;
  std::nth_element(segments_.begin() + begin, segments_.begin() + half, segments_.begin() + end,
                   [&](const TSegment& x, const TSegment& y) { return mid(x, axis) < mid(y, axis); });
  nodes_[index] = node;
  Build(begin, half);
  // The right side of an assignment is evaluated first, so nodes_[index] is looked up after the
  // recursion, which may have moved the nodes by growing the vector.
  nodes_[index].First = Build(half, end);
  return index;
}

// Gives the bone number, or -1 when the tree is empty or p is not finite. Distances stay squared,
// which keeps their order. Among equally near bones the lowest number wins, so the answer does not
// depend on the order of the tree.
int TNearestBone::Nearest(TVec3 p) const {
  if (nodes_.empty() || !Finite(p)) return -1;
  const double q[3] = {p.x, p.y, p.z};
  // the box holds the segment, so its distance is never more than the segment's
  auto boxDistance = [&q](const TNode& n) {
    double d = 0;
    for (int i = 0; i < 3; ++i) {
      const double out = std::max({double(n.lo[i]) - q[i], 0.0, q[i] - double(n.hi[i])});
      d += out * out;
    }
    return d;
  };
  auto segmentDistance = [&q](const TSegment& s) {
    // the difference of the ends in doubles, exact for floats
    const double w[3] = {q[0] - s.ax, q[1] - s.ay, q[2] - s.az};
    const double d[3] = {double(s.ex) - s.ax, double(s.ey) - s.ay, double(s.ez) - s.az};
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double t = 0;
    // The clamp keeps the foot point between the ends: for a bone from (0,0,0) to (10,0,0) and p =
    // (12,1,0), t is 1.2, cut to 1, and the squared distance is 5. A bone of zero length keeps t =
    // 0 and counts as a point.
    if (length2 > 0) t = std::clamp((w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / length2, 0.0, 1.0);
    double e = 0;
    for (int i = 0; i < 3; ++i) e += (w[i] - t * d[i]) * (w[i] - t * d[i]);
    return e;
  };
  double best = std::numeric_limits<double>::infinity();
  int bone = -1;
  // a median tree of 65535 segments is 15 levels deep; each level leaves at
  // most one node on the stack
  uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const uint32_t at = stack[--top];
    const TNode& n = nodes_[at];
    // a box as far as the best bone may still hold a lower-numbered one
    if (boxDistance(n) > best) continue;
    if (n.Count > 0) {
      for (uint32_t k = n.First; k < n.First + n.Count; ++k) {
        const double d = segmentDistance(segments_[k]);
        if (d < best || (d == best && segments_[k].Bone < bone)) best = d, bone = segments_[k].Bone;
      }
      continue;
    }
    uint32_t nearer = at + 1, farther = n.First;
    if (boxDistance(nodes_[farther]) < boxDistance(nodes_[nearer])) std::swap(nearer, farther);
    stack[top++] = farther;
    // The nearer child goes on last and so comes off first; an early small best lets more of the
    // farther boxes be skipped.
    stack[top++] = nearer;
  }
  return bone;
}

// ---- the chains ----

TBoneChains::TBoneChains(std::span<const TBone> bones, int skelVertexCount)
    : bones_(bones), stamp_(bones.size(), 0) {
  uint32_t vertices = static_cast<uint32_t>(std::max(skelVertexCount, 0));
  for (const TBone& b : bones) vertices = std::max<uint32_t>(vertices, std::max(b.StartVertex, b.EndVertex) + 1u);
  // The bones are grouped by end vertex with a counting sort: those ending at v are
  // ending_[endingBegin_[v]] up to endingBegin_[v + 1], in ascending order. End vertices 1, 2, 1
  // over three vertices give the begins 0, 0, 2, 3 and the bones 0, 2, 1.
  endingBegin_.assign(vertices + 1, 0);
  for (const TBone& b : bones) ++endingBegin_[b.EndVertex + 1];
  for (uint32_t v = 0; v < vertices; ++v) endingBegin_[v + 1] += endingBegin_[v];
  ending_.resize(bones.size());
  std::vector<uint32_t> fill(endingBegin_.begin(), endingBegin_.end() - 1);
  for (size_t b = 0; b < bones.size(); ++b) ending_[fill[bones[b].EndVertex]++] = static_cast<uint16_t>(b);
}

// Appends b, then step by step the lowest-numbered bone ending where the last one starts. The
// chain is not cleared first, so the caller can collect several in one array.
void TBoneChains::AppendChain(int b, std::vector<uint16_t>& chain) {
  // A fresh number for each chain spares clearing the stamps. A bone already stamped with it is
  // passed over, so bones joined in a loop still end the walk.
  const uint32_t id = ++chains_;
  while (b >= 0) {
    chain.push_back(static_cast<uint16_t>(b));
    stamp_[b] = id;
    const uint32_t start = bones_[b].StartVertex;
    int parent = -1;
    for (uint32_t e = endingBegin_[start]; e < endingBegin_[start + 1]; ++e)
      if (stamp_[ending_[e]] != id) {
        parent = ending_[e];
        break;
      }
    b = parent;
  }
}

// ---- the command ----

std::vector<uint16_t> VerticesToLink(const TRig& rig, const TSelectionFlags& flags) {
  const int n = std::clamp<int>(rig.Mesh.VertexCount, 0, TSkeleton::kTableSize);
  std::vector<uint16_t> vertices;
  for (int v = 0; v < n; ++v)
    if (flags.MeshVertexChosen[v]) vertices.push_back(static_cast<uint16_t>(v));
  if (!vertices.empty()) return vertices;
  const TSkeleton& s = rig.Skeleton;
  std::vector<uint8_t> linked(static_cast<size_t>(n), 0);
  for (int b = 0; b < s.BoneCount; ++b)
    for (uint16_t link : s.Bones[b].Links(s.LinkPool))
      if (link < n) linked[link] = 1;
  for (int v = 0; v < n; ++v)
    if (!linked[v]) vertices.push_back(static_cast<uint16_t>(v));
  return vertices;
}

TBoneLinks LinkToNearestBones(const TRig& rig, std::span<const uint16_t> vertices) {
  const TSkeleton& s = rig.Skeleton;
  const std::span<const TBone> bones = std::span(s.Bones).first(s.BoneCount);
  TBoneLinks changed;
  if (bones.empty() || vertices.empty()) return changed;
  const std::span<const TVec3> skelVertices = std::span(s.SkelVertices).first(s.SkelVertexCount);

  const TNearestBone tree(skelVertices, bones);
  std::vector<int32_t> nearest(vertices.size());
  constexpr size_t kChunk = 1024;
  // 2500 vertices make 3 chunks, the last of 452. Each chunk writes only its own entries of
  // nearest and just reads the tree, so no lock is needed.
  TWorkerPool::Shared().Run((vertices.size() + kChunk - 1) / kChunk, [&](size_t chunk) {
    const size_t end = std::min(vertices.size(), (chunk + 1) * kChunk);
    for (size_t i = chunk * kChunk; i < end; ++i) nearest[i] = tree.Nearest(rig.Mesh.Vertices[vertices[i]]);
  });

  // each nearest bone's chain once, in one array
  TBoneChains chains(bones, s.SkelVertexCount);
  std::vector<uint32_t> chainBegin(bones.size(), UINT32_MAX), chainEnd(bones.size(), 0);
  std::vector<uint16_t> chainBones;
  std::vector<uint32_t> added(bones.size() + 1, 0);  // per bone: the vertices it gains, counted
  for (int32_t b : nearest) {
    if (b < 0) continue;
    if (chainBegin[b] == UINT32_MAX) {
      chainBegin[b] = static_cast<uint32_t>(chainBones.size());
      chains.AppendChain(b, chainBones);
      chainEnd[b] = static_cast<uint32_t>(chainBones.size());
    }
    // Counting one place further on lets the running sum turn counts into starts: bone b then owns
    // gains from added[b] up to added[b + 1].
    for (uint32_t k = chainBegin[b]; k < chainEnd[b]; ++k) ++added[chainBones[k] + 1];
  }
  for (size_t b = 0; b < bones.size(); ++b) added[b + 1] += added[b];
  // in the order of the vertices, so each bone's gains come ascending
  std::vector<uint16_t> gains(added.back());
  {
    std::vector<uint32_t> fill(added.begin(), added.end() - 1);
    for (size_t i = 0; i < vertices.size(); ++i) {
      const int32_t b = nearest[i];
      if (b < 0) continue;
      for (uint32_t k = chainBegin[b]; k < chainEnd[b]; ++k) gains[fill[chainBones[k]]++] = vertices[i];
    }
  }

  const int n = std::clamp<int>(rig.Mesh.VertexCount, 0, TSkeleton::kTableSize);
  std::vector<uint8_t> relinked(static_cast<size_t>(n), 0);
  // A vertex given here leaves all its old bones, also when it found no nearest bone; only the
  // gains put it back.
  for (uint16_t v : vertices) relinked[v] = 1;
  std::vector<uint16_t> kept, links, sorted;
  for (size_t b = 0; b < bones.size(); ++b) {
    const std::span<const uint16_t> old = bones[b].Links(s.LinkPool);
    const std::span<const uint16_t> gained(gains.data() + added[b], added[b + 1] - added[b]);
    const bool loses = std::any_of(old.begin(), old.end(), [&](uint16_t v) { return v < n && relinked[v]; });
    if (gained.empty() && !loses) continue;
    kept.clear();
    for (uint16_t v : old)
      if (v >= n || !relinked[v]) kept.push_back(v);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    links.resize(kept.size() + gained.size());
    // Kept links are never relinked vertices and gained ones always are, so the merged list has no
    // duplicates.
    std::merge(kept.begin(), kept.end(), gained.begin(), gained.end(), links.begin());
    // the same links in another order (a file's) are no change
    sorted.assign(old.begin(), old.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // With old links 7, 3, 5 and vertex 3 gained again, both lists are 3, 5, 7 and the bone is
    // left out. Had it gained 9 instead, 5, 7, 9 would be recorded.
    if (links == sorted) continue;
    changed.Add(static_cast<uint16_t>(b), links);
  }
  return changed;
}

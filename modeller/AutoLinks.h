#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Rig.h"
#include "model/Skeleton.h"
#include "model/Vec.h"

// "Link to nearest bones": mesh vertices are linked to the bone whose segment
// lies nearest to each and to every bone up that bone's chain to its root, the
// usual rig, which the rig check passes.

// The links of some bones, in one array: bone Bones[i] has the entries from
// Ends[i - 1] (0 for the first) up to Ends[i] of Links.
struct TBoneLinks {
  std::vector<uint16_t> Bones;
  std::vector<uint32_t> Ends;
  std::vector<uint16_t> Links;

  size_t Count() const { return Bones.size(); }
  std::span<const uint16_t> Of(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : Ends[i - 1];
    return std::span<const uint16_t>(Links).subspan(begin, Ends[i] - begin);
  }
  void Add(uint16_t bone, std::span<const uint16_t> links) {
    Bones.push_back(bone);
    Links.insert(Links.end(), links.begin(), links.end());
    Ends.push_back(static_cast<uint32_t>(Links.size()));
  }
};

// Each bone of `links` trades its links with the ones `links` holds for it:
// afterwards `links` holds what the bones had, so a second trade gives the
// tables back. The bones must be bones of the table.
void TradeLinks(TSkeleton& skel, TBoneLinks& links);

// The bone nearest to a point: a bone is the segment from its start vertex to
// its end vertex (one point for a bone of length 0). The segments stand in a
// tree of boxes, so a question looks at the few boxes near the point, not at
// every bone.
class TNearestBone {
 public:
  TNearestBone(std::span<const TVec3> skelVertices, std::span<const TBone> bones);
  // The bone whose segment lies nearest to p, the lowest number on a tie; -1
  // when there is no bone, or p is no finite position. A bone with an end that
  // is no finite position is never the nearest.
  int Nearest(TVec3 p) const;

 private:
  struct TSegment {
    float ax, ay, az;  // start
    float ex, ey, ez;  // end
    uint16_t Bone;
  };
  // A leaf holds segments First .. First + Count - 1; an inner node (Count 0)
  // has its first child right after it and its second at First.
  struct TNode {
    float lo[3], hi[3];
    uint32_t First = 0;
    uint32_t Count = 0;
  };
  uint32_t Build(uint32_t begin, uint32_t end);

  std::vector<TSegment> segments_;
  std::vector<TNode> nodes_;
};

// The chain of bone b up to its root, b first. A bone's parent is a bone that
// ends at its start vertex; where several end there, the lowest-numbered one
// not on the chain yet, and the chain ends at a bone that has none (a ring of
// bones ends where it comes round to the chain). So every bone of a chain is an
// ancestor of the bones before it, as the rig check counts ancestors, and a
// vertex linked to a whole chain is one the check passes.
class TBoneChains {
 public:
  TBoneChains(std::span<const TBone> bones, int skelVertexCount);
  // Appends b's chain to `chain`.
  void AppendChain(int b, std::vector<uint16_t>& chain);

 private:
  std::span<const TBone> bones_;
  std::vector<uint32_t> endingBegin_;  // the bones ending at vertex v: ending_[endingBegin_[v] ..]
  std::vector<uint16_t> ending_;       // ascending for each vertex
  std::vector<uint32_t> stamp_;        // per bone: the number of the last chain it joined
  uint32_t chains_ = 0;
};

// The mesh vertices the command links: the ones the user chose, the chosen
// mesh vertices of an open bone form (the rectangles' highlighted vertices are
// gone by then: every release and every frame clears them), ascending; when
// none is chosen, every mesh vertex linked to no bone.
std::vector<uint16_t> VerticesToLink(const TRig& rig, const TSelectionFlags& flags);

// The bones' new links when each of `vertices` (ascending, below the mesh's
// VertexCount) is linked to exactly its nearest bone's chain, losing whatever
// link it had; the links of every other vertex stay. Only the bones whose links
// change are given, ascending, each with its whole new list, ascending and
// without duplicates; a bone that would get the links it has, in another order
// (a file's), keeps them as they are. Nothing when there is no bone.
TBoneLinks LinkToNearestBones(const TRig& rig, std::span<const uint16_t> vertices);

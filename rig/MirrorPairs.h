#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/Skeleton.h"
#include "model/Vec.h"

// The rig's two sides and what mirrors what. The left side is where x < 0, the
// right side where x > 0; a mirror negates x. Positions count as the same when
// they lie within a tolerance of each other, so a rig built by hand, never
// quite symmetric, still has its pairs.

inline constexpr int32_t kNoMirror = -1;

inline constexpr TVec3 Mirrored(TVec3 p) { return {-p.x, p.y, p.z}; }

// The tolerance of the mirror: a thousandth of the longest side of the mesh's
// bounding box; of the skeleton's box when the mesh has no vertices (0 when
// neither has one). Coordinates that are no finite numbers count for nothing.
float MirrorTolerance(std::span<const TVec3> meshVertices, std::span<const TVec3> skelVertices);

// For each point, its mirror among the points: itself when it lies within
// `tolerance` of x = 0, otherwise the point nearest to its mirrored position
// and at most `tolerance` from it (the lowest index on a tie), kNoMirror when
// there is none. A point that is no finite position has no mirror.
std::vector<int32_t> MirrorPoints(std::span<const TVec3> points, float tolerance);

// For one point at a time: the point of `points` nearest to a position and at
// most `tolerance` from it, the lowest index on a tie. Built once, asked often:
// the points are sorted into cells as wide as the tolerance, so a question looks
// at the 27 cells around the position and at no other point. The points are
// borrowed: they must outlive the cells.
class TPointCells {
 public:
  TPointCells(std::span<const TVec3> points, float tolerance);
  int32_t Nearest(TVec3 position) const;

 private:
  uint64_t CellOf(int64_t x, int64_t y, int64_t z) const;
  bool Cell(TVec3 p, int64_t (&cell)[3]) const;

  std::span<const TVec3> points_;
  float tolerance_ = 0;
  double width_ = 1;  // of a cell
  std::vector<std::pair<uint64_t, int32_t>> sorted_;  // (cell, point), ascending
};

// The mirror of every bone: the bone from the mirror of its start vertex to the
// mirror of its end vertex (MirrorPoints of the skeleton's vertices), the lowest
// such bone when there are several, kNoMirror when there is none. A bone on
// x = 0, both ends their own mirrors, is its own mirror.
std::vector<int32_t> MirrorBonePairs(std::span<const TVec3> skelVertices, std::span<const TBone> bones,
                                     float tolerance);

/*
 * Finds which point and which bone lie opposite each other across the plane x = 0. MirrorPoints
 * sorts the points into a grid of cells, flips each point and asks the grid for the nearest one;
 * MirrorBonePairs sends both ends of a bone through that result and looks the new ends up among
 * the sorted bones. Both lookups pack their key into one integer and put the index second, so a
 * binary search with the least index lands on the first match.
 */
#include "rig/MirrorPairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool Finite(TVec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Squared, so compare it with a squared tolerance. The differences are taken in double, which
// keeps the digits a float product would lose.
double Distance2(TVec3 a, TVec3 b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The longest side of the box around the finite points; -1 when there is none.
double LongestSide(std::span<const TVec3> points) {
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (const TVec3& p : points) {
    if (!Finite(p)) continue;
    any = true;
    const float c[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) lo[i] = std::min<double>(lo[i], c[i]), hi[i] = std::max<double>(hi[i], c[i]);
  }
  if (!any) return -1;
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// a cell number fits 21 bits; far cells share the outermost one, which costs
// time but no answer: a point there is still measured
constexpr int64_t kCellLimit = int64_t{1} << 20;

}  // namespace

float MirrorTolerance(std::span<const TVec3> meshVertices, std::span<const TVec3> skelVertices) {
  double side = LongestSide(meshVertices);
  // Only a mesh without finite points gives -1 and hands over to the skeleton. A mesh whose points
  // all coincide gives 0, and so a tolerance of 0. A longest side of 2 gives 0.002.
  if (side < 0) side = LongestSide(skelVertices);
  return side <= 0 ? 0.0f : static_cast<float>(side / 1000);
}

// With a tolerance of 0 the cells are 1 wide, which avoids a division by zero; Nearest then
// accepts only a point at exactly the position.
TPointCells::TPointCells(std::span<const TVec3> points, float tolerance)
    : points_(points), tolerance_(tolerance), width_(tolerance > 0 ? double(tolerance) : 1.0) {
  sorted_.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    int64_t c[3];
    if (Cell(points[i], c)) sorted_.emplace_back(CellOf(c[0], c[1], c[2]), static_cast<int32_t>(i));
  }
  std::sort(sorted_.begin(), sorted_.end());
}

// floor rounds down on both sides of 0, so cell 0 is no wider than the others: at a width of 0.5,
// x = -0.75 falls into cell -2 and x = 0.75 into cell 1. The clamp comes before the cast, as a
// huge quotient would not fit an int64_t.
bool TPointCells::Cell(TVec3 p, int64_t (&cell)[3]) const {
  if (!Finite(p)) return false;
  const float c[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i)
    cell[i] = static_cast<int64_t>(std::clamp(std::floor(c[i] / width_), double(-kCellLimit), double(kCellLimit - 1)));
  return true;
}

// Adding kCellLimit makes each number run from 0 to 2097151, which is 21 bits, so the three fill
// 63 bits without overlapping. The clamp is needed again because Nearest asks for neighbours one
// step past the limit.
uint64_t TPointCells::CellOf(int64_t x, int64_t y, int64_t z) const {
  auto bits = [](int64_t v) { return uint64_t(std::clamp(v, -kCellLimit, kCellLimit - 1) + kCellLimit); };
  return bits(x) << 42 | bits(y) << 21 | bits(z);
}

int32_t TPointCells::Nearest(TVec3 position) const {
  int64_t c[3];
  if (!Cell(position, c)) return kNoMirror;
  const double limit = double(tolerance_) * tolerance_;
  double best = std::numeric_limits<double>::infinity();
  int32_t nearest = kNoMirror;
  // a point within the tolerance lies in the cell of the position or in one of
  // its neighbours; the outermost cells are their own neighbours
  uint64_t seen[27];
  int seenCount = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        const uint64_t cell = CellOf(c[0] + dx, c[1] + dy, c[2] + dz);
        // At the limit, steps 0 and +1 clamp to the same cell, which needs to be searched only
        // once.
        if (std::find(seen, seen + seenCount, cell) != seen + seenCount) continue;
        seen[seenCount++] = cell;
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<uint64_t, int32_t>(cell, INT32_MIN));
        for (; it != sorted_.end() && it->first == cell; ++it) {
          const double d = Distance2(points_[it->second], position);
          if (d > limit) continue;
          // The cells are not visited in index order, so a tie must compare the indices to keep
          // the lowest.
          if (d < best || (d == best && it->second < nearest)) best = d, nearest = it->second;
        }
      }
  return nearest;
}

std::vector<int32_t> MirrorPoints(std::span<const TVec3> points, float tolerance) {
  const TPointCells cells(points, tolerance);
  std::vector<int32_t> mirror(points.size(), kNoMirror);
  for (size_t i = 0; i < points.size(); ++i) {
    if (!Finite(points[i])) continue;
    // The test for the plane comes first, or two points close to it on either side would be paired
    // with each other. The result need not be mutual: with a tolerance of 0.002 and points at x =
    // -1, 1 and 1.001, the third finds the first, but the first finds the second.
    mirror[i] = std::fabs(points[i].x) <= tolerance ? static_cast<int32_t>(i) : cells.Nearest(Mirrored(points[i]));
  }
  return mirror;
}

std::vector<int32_t> MirrorBonePairs(std::span<const TVec3> skelVertices, std::span<const TBone> bones,
                                     float tolerance) {
  const std::vector<int32_t> mirror = MirrorPoints(skelVertices, tolerance);
  // the bones by their ends, so that each bone finds its mirror by one search
  std::vector<std::pair<uint32_t, int32_t>> byEnds(bones.size());
  for (size_t b = 0; b < bones.size(); ++b)
    byEnds[b] = {uint32_t(bones[b].StartVertex) << 16 | bones[b].EndVertex, static_cast<int32_t>(b)};
  std::sort(byEnds.begin(), byEnds.end());
  std::vector<int32_t> pairs(bones.size(), kNoMirror);
  for (size_t b = 0; b < bones.size(); ++b) {
    const TBone& bone = bones[b];
    // Checked before mirror is indexed; a bone that names a vertex outside the skeleton keeps
    // kNoMirror.
    if (bone.StartVertex >= mirror.size() || bone.EndVertex >= mirror.size()) continue;
    const int32_t start = mirror[bone.StartVertex], end = mirror[bone.EndVertex];
    if (start == kNoMirror || end == kNoMirror) continue;
    // The order of the ends counts: mirrored ends 3 and 5 give 3 * 65536 + 5 = 196613, and a bone
    // running from 5 to 3 does not match.
    const uint32_t ends = uint32_t(start) << 16 | uint32_t(end);
    const auto it = std::lower_bound(byEnds.begin(), byEnds.end(), std::pair<uint32_t, int32_t>(ends, INT32_MIN));
    if (it != byEnds.end() && it->first == ends) pairs[b] = it->second;
  }
  return pairs;
}

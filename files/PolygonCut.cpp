#include "files/PolygonCut.h"

#include <cmath>
#include <numbers>

namespace {

struct TPoint2 {
  double x = 0, y = 0;
};

// twice the signed area of (a, b, c): above 0 when they turn left
double Turn(TPoint2 a, TPoint2 b, TPoint2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool SamePlace(TPoint2 a, TPoint2 b) { return a.x == b.x && a.y == b.y; }

// The corners in the plane of the polygon's Newell normal, seen from the side
// the normal points to, so that the outline runs anticlockwise. Empty when the
// polygon has no area.
std::vector<TPoint2> Flatten(std::span<const TVec3> corners) {
  const size_t n = corners.size();
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < n; ++i) {
    const TVec3& p = corners[i];
    const TVec3& q = corners[(i + 1) % n];
    nx += (double(p.y) - q.y) * (double(p.z) + q.z);
    ny += (double(p.z) - q.z) * (double(p.x) + q.x);
    nz += (double(p.x) - q.x) * (double(p.y) + q.y);
  }
  const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  if (!(ax + ay + az > 0) || !std::isfinite(ax + ay + az)) return {};
  // drop the axis the normal leans on most; the other two, in the order that
  // keeps the normal pointing at the viewer
  std::vector<TPoint2> flat(n);
  for (size_t i = 0; i < n; ++i) {
    const TVec3& p = corners[i];
    if (ax >= ay && ax >= az) flat[i] = nx > 0 ? TPoint2{p.y, p.z} : TPoint2{p.z, p.y};
    else if (ay >= az) flat[i] = ny > 0 ? TPoint2{p.z, p.x} : TPoint2{p.x, p.z};
    else flat[i] = nz > 0 ? TPoint2{p.x, p.y} : TPoint2{p.y, p.x};
  }
  return flat;
}

// Every corner turns left and the outline goes round once (a star's corners
// all turn left too, but it goes round twice or more).
bool StrictlyConvex(const std::vector<TPoint2>& p) {
  const size_t n = p.size();
  double turning = 0;
  for (size_t i = 0; i < n; ++i) {
    const TPoint2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
    const double turn = Turn(a, b, c);
    if (!(turn > 0)) return false;
    const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
    turning += std::atan2(turn, dot);
  }
  return std::fabs(turning - 2 * std::numbers::pi) < 1;
}

std::vector<std::array<int32_t, 3>> Fan(size_t n) {
  std::vector<std::array<int32_t, 3>> triangles;
  for (size_t k = 1; k + 1 < n; ++k)
    triangles.push_back({0, static_cast<int32_t>(k), static_cast<int32_t>(k + 1)});
  return triangles;
}

// point tests an ear clipping may make before the rest of the polygon is fanned
constexpr int64_t kWorkLimit = 20'000'000;

}  // namespace

std::vector<std::array<int32_t, 3>> CutPolygon(std::span<const TVec3> corners) {
  const size_t n = corners.size();
  if (n < 3) return {};
  if (n == 3) return Fan(n);
  const std::vector<TPoint2> p = Flatten(corners);
  if (p.empty() || StrictlyConvex(p)) return Fan(n);

  std::vector<size_t> prev(n), next(n);
  for (size_t i = 0; i < n; ++i) {
    prev[i] = (i + n - 1) % n;
    next[i] = (i + 1) % n;
  }
  std::vector<std::array<int32_t, 3>> triangles;
  triangles.reserve(n - 2);
  const auto clip = [&](size_t i) {
    triangles.push_back({static_cast<int32_t>(prev[i]), static_cast<int32_t>(i), static_cast<int32_t>(next[i])});
    next[prev[i]] = next[i];
    prev[next[i]] = prev[i];
  };
  // an ear: its tip turns left, and no other corner lies in it or on its
  // sides, but for corners at the very place of one of its own (a seam that
  // the outline walks twice)
  int64_t work = 0;
  const auto isEar = [&](size_t i) {
    const TPoint2 a = p[prev[i]], b = p[i], c = p[next[i]];
    if (!(Turn(a, b, c) > 0)) return false;
    for (size_t j = next[next[i]]; j != prev[i]; j = next[j]) {
      ++work;
      const TPoint2 q = p[j];
      if (SamePlace(q, a) || SamePlace(q, b) || SamePlace(q, c)) continue;
      if (Turn(a, b, q) >= 0 && Turn(b, c, q) >= 0 && Turn(c, a, q) >= 0) return false;
    }
    return true;
  };

  size_t left = n;
  size_t at = 0;
  while (left > 3 && work < kWorkLimit) {
    size_t tried = 0;
    while (tried < left && !isEar(at)) {
      at = next[at];
      ++tried;
    }
    if (tried == left) {
      // no true ear (an outline that crosses itself, or corners with no room
      // between them): the corner that turns left most goes, so the cut ends
      size_t best = at;
      double bestTurn = -INFINITY;
      size_t i = at;
      do {
        const double turn = Turn(p[prev[i]], p[i], p[next[i]]);
        if (turn > bestTurn) {
          bestTurn = turn;
          best = i;
        }
        i = next[i];
      } while (i != at);
      at = best;
    }
    const size_t before = prev[at];
    clip(at);
    --left;
    at = before;
  }
  // what is left: one triangle, or the fan of a polygon too costly to clip
  for (size_t b = next[at]; next[b] != at; b = next[b])
    triangles.push_back({static_cast<int32_t>(at), static_cast<int32_t>(b), static_cast<int32_t>(next[b])});
  return triangles;
}

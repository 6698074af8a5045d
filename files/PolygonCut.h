#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Vec.h"

// Cuts a polygon of a mesh file into n - 2 triangles of its corners (numbered
// 0 to n - 1 in the polygon's order), each wound as the polygon is.
//   - A strictly convex polygon (every corner turns the same way, and the
//     outline goes round once) keeps the fan (0, 1, 2), (0, 2, 3), ... from its
//     first corner, as other programs cut it.
//   - Any other is cut by ear clipping in its best-fit plane (the plane of its
//     Newell normal): corners on a straight line and reflex corners are never
//     the tip of an ear, and no ear holds another corner, so an L, a ring cut
//     open by a seam walked twice, or a rectangle with corners on its sides
//     gives no triangle outside the polygon and none of zero area.
//   - A polygon of no area (all corners on one line or one point) keeps the fan;
//     so does the rest of a polygon whose ears take more than a fixed amount of
//     work, so that a file of huge polygons cannot stall the reader.
std::vector<std::array<int32_t, 3>> CutPolygon(std::span<const TVec3> corners);

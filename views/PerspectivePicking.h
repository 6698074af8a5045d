#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "model/LinkPool.h"
#include "model/Vec.h"
#include "views/PerspectiveCamera.h"

// Mouse picking in the perspective view: the skeleton vertex or bone under a
// click, the points inside a selection rectangle, and which mesh vertices face
// the camera. Positions are the camera's window pixels.

// How far from the pointer a skeleton vertex or bone still counts as under it.
inline constexpr double kPerspectivePickRadius = 4;  // pixels

struct TSkeletonPick {
  enum TKind { kNothing, kVertex, kBone } Kind = kNothing;
  int Index = -1;
  friend bool operator==(const TSkeletonPick&, const TSkeletonPick&) = default;
};

// What a click on pixel (x, y) chooses: the pointer stands at the pixel's
// middle, and a skeleton vertex whose place is within kPerspectivePickRadius of
// it, or a bone whose line passes that close, is under it. A vertex comes before
// every bone (the ends of a bone are vertices: a click on one means the vertex);
// among vertices, and among bones, the front-most (the least depth at the place
// nearest the pointer) is chosen, then the one nearer the pointer, then the
// lower index. Points behind the near plane are never under the pointer; a bone
// that crosses it counts with its part in front. A bone with an end outside
// skelVertices is skipped.
TSkeletonPick PickSkeleton(const TPerspectiveCamera& camera, std::span<const TVec3> skelVertices,
                           std::span<const TBone> bones, int x, int y);

// The bone alone under pixel (x, y), by the same rule, the vertices left out:
// for a window where only bones are chosen.
TSkeletonPick PickBone(const TPerspectiveCamera& camera, std::span<const TVec3> skelVertices,
                       std::span<const TBone> bones, int x, int y);

// Sets flags[i] to 1 for the points whose place lies strictly inside the
// rectangle between the window positions (x0, y0) and (x1, y1), in either
// order, and to 0 for the others; with `only` given, a point whose only[i] is 0
// is outside too. A rectangle of no width or height holds nothing; so does
// every rectangle of a camera that is not valid. Returns how many are inside.
int MarkInsideWindowRect(const TPerspectiveCamera& camera, std::span<const TVec3> points, double x0, double y0,
                         double x1, double y1, const uint8_t* only, uint8_t* flags);

// For each vertex, 1 when it faces the camera: the sum of the normals of the
// triangles it is a corner of (area-weighted, (b - a) x (c - a): counter-
// clockwise seen from the front, as OpenGL takes it) points to the side of the
// vertex the eye is on. A vertex of no triangle, or whose normals cancel out,
// faces every way and counts as facing. Triangles with an index outside the
// table are left out. `facing` gets one entry per vertex; without a valid
// camera every vertex counts as facing.
void FacingVertices(const TPerspectiveCamera& camera, std::span<const TVec3> vertices, std::span<const TFace> faces,
                    std::vector<uint8_t>& facing);

/*
 * Answers mouse picks and selections by taking model points through the camera into window pixels
 * and comparing them there. A click tries the skeleton vertices first and falls back to the bones,
 * whose ends are clipped to the near plane in eye space before they are projected. The marking of
 * points in a rectangle uses the same projection, while the facing test works in model space from
 * face normals and the eye position.
 */
#include "views/PerspectivePicking.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using TEye = std::array<double, 3>;

struct TCandidate {
  double Depth = 0, Distance = 0;
  int Index = -1;
  // A strict order by depth, then distance, then index, so equal hits give the same choice in
  // whatever order they are offered.
  bool Before(const TCandidate& o) const {
    if (Depth != o.Depth) return Depth < o.Depth;
    if (Distance != o.Distance) return Distance < o.Distance;
    return Index < o.Index;
  }
};

void Keep(std::optional<TCandidate>& best, const TCandidate& c) {
  if (!best || c.Before(*best)) best = c;
}

// The part of the segment in front of the near plane, in eye coordinates.
bool ClipToNear(TEye& a, TEye& b) {
  const double da = -a[2], db = -b[2];
  // Written with negations so that a NaN depth counts as not in front.
  if (!(da >= kPerspectiveNear) && !(db >= kPerspectiveNear)) return false;
  auto cut = [](TEye& behind, const TEye& front, double dBehind, double dFront) {
    // The fraction of the way to the front end: depths -1 and 3 with the near plane at 1 give t =
    // (1 + 1) / (3 + 1) = 0.5. For finite depths the divisor is above zero, as just one end lies
    // short of the plane.
    const double t = (kPerspectiveNear - dBehind) / (dFront - dBehind);
    for (int i = 0; i < 3; ++i) behind[i] = behind[i] + t * (front[i] - behind[i]);
    behind[2] = -kPerspectiveNear;
  };
  if (!(da >= kPerspectiveNear)) cut(a, b, da, db);
  else if (!(db >= kPerspectiveNear)) cut(b, a, db, da);
  return true;
}

}  // namespace

TSkeletonPick PickSkeleton(const TPerspectiveCamera& camera, std::span<const TVec3> skelVertices,
                           std::span<const TBone> bones, int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  std::optional<TCandidate> vertex;
  for (size_t i = 0; i < skelVertices.size(); ++i) {
    const std::optional<TWindowPoint> w = camera.Project(skelVertices[i]);
    if (!w) continue;
    const double d = std::hypot(w->sx - px, w->sy - py);
    if (d <= kPerspectivePickRadius) Keep(vertex, {w->Depth, d, int(i)});
  }
  if (vertex) return {TSkeletonPick::kVertex, vertex->Index};
  return PickBone(camera, skelVertices, bones, x, y);
}

TSkeletonPick PickBone(const TPerspectiveCamera& camera, std::span<const TVec3> skelVertices,
                       std::span<const TBone> bones, int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  std::optional<TCandidate> bone;
  // ToEye and EyeToWindow have no nullopt to answer with, so the camera has to be asked
  // beforehand.
  if (camera.Projects()) {
    for (size_t i = 0; i < bones.size(); ++i) {
      const TBone& b = bones[i];
      if (b.StartVertex >= skelVertices.size() || b.EndVertex >= skelVertices.size()) continue;
      TEye ea = camera.ToEye(skelVertices[b.StartVertex]), eb = camera.ToEye(skelVertices[b.EndVertex]);
      if (!ClipToNear(ea, eb)) continue;
      const TWindowPoint wa = camera.EyeToWindow(ea), wb = camera.EyeToWindow(eb);
      const double dx = wb.sx - wa.sx, dy = wb.sy - wa.sy;
      const double length2 = dx * dx + dy * dy;
      // Where along the drawn line the pointer is nearest, 0 at the start and 1 at the end; a bone
      // seen end-on has no length and takes its start.
      double t = length2 > 0 ? ((px - wa.sx) * dx + (py - wa.sy) * dy) / length2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double d = std::hypot(wa.sx + t * dx - px, wa.sy + t * dy - py);
      if (!(d <= kPerspectivePickRadius)) continue;
      // the reciprocal of the depth runs linearly along the line on the screen
      const double depth = 1 / ((1 - t) / wa.Depth + t / wb.Depth);
      // Ends at depths 2 and 6 with t = 0.5 give 1 / (0.25 + 0.0833) = 3, not the average 4.
      Keep(bone, {depth, d, int(i)});
    }
  }
  if (bone) return {TSkeletonPick::kBone, bone->Index};
  return {};
}

int MarkInsideWindowRect(const TPerspectiveCamera& camera, std::span<const TVec3> points, double x0, double y0,
                         double x1, double y1, const uint8_t* only, uint8_t* flags) {
  const double left = std::min(x0, x1), right = std::max(x0, x1);
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);
  int count = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    uint8_t in = 0;
    if (only == nullptr || only[i]) {
      const std::optional<TWindowPoint> w = camera.Project(points[i]);
      in = w && w->sx > left && w->sx < right && w->sy > top && w->sy < bottom;
    }
    flags[i] = in;
    count += in;
  }
  return count;
}

void FacingVertices(const TPerspectiveCamera& camera, std::span<const TVec3> vertices, std::span<const TFace> faces,
                    std::vector<uint8_t>& facing) {
  facing.assign(vertices.size(), 1);
  if (!camera.Valid()) return;
  std::vector<TEye> normals(vertices.size(), TEye{0, 0, 0});
  const size_t n = vertices.size();
  for (const TFace& f : faces) {
    if (f.a >= n || f.b >= n || f.c >= n) continue;
    const TVec3 &a = vertices[f.a], &b = vertices[f.b], &c = vertices[f.c];
    // The cross product is left unnormalised, so its length, twice the triangle's area, weights
    // the sum.
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const TEye cross = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (const uint16_t corner : {f.a, f.b, f.c})
      for (int k = 0; k < 3; ++k) normals[corner][k] += cross[k];
  }
  const TEye& eye = camera.Eye();
  for (size_t i = 0; i < n; ++i) {
    const TEye& m = normals[i];
    const double toEye = m[0] * (eye[0] - vertices[i].x) + m[1] * (eye[1] - vertices[i].y) +
                         m[2] * (eye[2] - vertices[i].z);
    // a normal of zero length (or one lost to overflow) says nothing: facing
    if (m[0] == 0 && m[1] == 0 && m[2] == 0) continue;
    // Negated, so a vertex seen exactly edge-on, or with a NaN product, counts as facing. Normal
    // (0, 0, 1) at the origin gives 5 for an eye at height 5, and -5, hence 0, for one at -5.
    facing[i] = !(toEye < 0);
  }
}

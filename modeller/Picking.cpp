/*
 * Finds which skeleton and mesh vertices a dragged rectangle catches and turns the result into
 * choices for the start and end boxes. The orthographic path maps two pixel corners to a
 * model-space box and scans the vertices against it, while the perspective path tests in window
 * pixels and can first work out which mesh vertices face the camera. Both write the caller's
 * selection flags and return a TRectPick, which PickStartVertex and PickEndVertex then read.
 */
#include "modeller/Picking.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "views/PerspectivePicking.h"

namespace {

// The axis is a template argument, so the choice is made at compile time and costs nothing per
// point; 0 is x, 1 is y and any other value is z.
template <int A>
float Axis(const TVec3& p) {
  if constexpr (A == 0) return p.x;
  else if constexpr (A == 1) return p.y;
  else return p.z;
}

// Needs lo below hi on both axes: with the corners swapped no point could pass, which is why
// PickRectangle sorts them first.
template <int A, int B>
bool InsideOn(const TVec3& p, const TVec3& lo, const TVec3& hi) {
  // & rather than &&: no branch per point in the scans below
  return (Axis<A>(p) > Axis<A>(lo)) & (Axis<A>(p) < Axis<A>(hi)) & (Axis<B>(p) > Axis<B>(lo)) &
         (Axis<B>(p) < Axis<B>(hi));
}

// Sets flags[i] to the inside test of points[i] and returns how many are inside.
// Kept free of branches and loop-carried state other than the count, so the
// compiler can vectorise it.
template <int A, int B>
int MarkInside(const TVec3* points, int n, const TVec3& lo, const TVec3& hi, uint8_t* flags) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // The test yields exactly 0 or 1, so the same value serves as the flag and as the amount added
    // to the count.
    const uint8_t in = InsideOn<A, B>(points[i], lo, hi);
    flags[i] = in;
    count += in;
  }
  return count;
}

// Chooses the axis pair once, outside the scan. The pairs must stay the same as those in
// InsideRect.
int MarkInside(int view, const TVec3* points, int n, const TVec3& lo, const TVec3& hi, uint8_t* flags) {
  switch (view) {
    case kFront:
    case kBack: return MarkInside<0, 2>(points, n, lo, hi, flags);
    case kLeft:
    case kRight: return MarkInside<1, 2>(points, n, lo, hi, flags);
    case kTop:
    case kBottom: return MarkInside<0, 1>(points, n, lo, hi, flags);
    // The flags are still written here, so marks from an earlier pick do not survive in a view
    // without a plane.
    default: std::fill(flags, flags + n, uint8_t{0}); return 0;
  }
}

}  // namespace

bool InsideRect(int view, const TVec3& p, const TVec3& min, const TVec3& max) {
  switch (view) {
    case kFront:
    case kBack: return InsideOn<0, 2>(p, min, max);
    case kLeft:
    case kRight: return InsideOn<1, 2>(p, min, max);
    case kTop:
    case kBottom: return InsideOn<0, 1>(p, min, max);
    default: return false;
  }
}

TRectPick PickRectangle(const TViewTransform& t, int anchorX, int anchorY, int width, int height,
                        const TSkeleton& skel, const TMesh& mesh, TSelectionFlags& flags) {
  TVec3 a, b;
  int view = t.View;
  // the perspective view has no plane to map into: nothing is inside
  if (!ScreenToModel(t, anchorX, anchorY, a) ||
      !ScreenToModel(t, double(anchorX) + width, double(anchorY) + height, b))
    view = kPerspective;
  // A drag up or left gives a negative size, so either corner may hold the smaller coordinate.
  // Corners with x 5 and 2 give lo.x 2 and hi.x 5.
  const TVec3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const TVec3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};

  const int skelCount = skel.SkelVertexCount;
  // Keeps the scan within both the stored vertices and the table size: a VertexCount of 10 with 8
  // stored vertices scans 8, and a negative count scans none.
  const int meshCount = std::clamp<int>(
      std::min<int64_t>(mesh.VertexCount, int64_t(mesh.Vertices.size())), 0, TSkeleton::kTableSize);
  uint8_t* selected = flags.SkelVertexSelected.data();
  TRectPick pick;
  pick.SelectedCount = MarkInside(view, skel.SkelVertices.data(), skelCount, lo, hi, selected);
  pick.HighlightedCount = MarkInside(view, mesh.Vertices.data(), meshCount, lo, hi,
                                     flags.MeshVertexHighlighted.data());
  // With exactly one flag set, the first 1 found is the caught vertex: flags 0, 0, 1, 0 give 2.
  // For any other count SelectedVertex stays -1.
  if (pick.SelectedCount == 1)
    pick.SelectedVertex = int(std::find(selected, selected + skelCount, 1) - selected);
  return pick;
}

TRectPick PickPerspectiveRectangle(const TPerspectiveCamera& camera, int x0, int y0, int x1, int y1,
                                   bool allVertices, const TSkeleton& skel, const TMesh& mesh,
                                   TSelectionFlags& flags) {
  const size_t meshCount = size_t(std::clamp<int64_t>(
      std::min<int64_t>(mesh.VertexCount, int64_t(mesh.Vertices.size())), 0, TSkeleton::kTableSize));
  const std::span<const TVec3> meshVertices = std::span<const TVec3>(mesh.Vertices).first(meshCount);
  // Filled only when facing matters; with allVertices it stays empty and a null pointer is passed
  // in its place further down.
  std::vector<uint8_t> facing;
  if (!allVertices) {
    // A negative FaceCount becomes 0 before the conversion to size_t, which would otherwise turn
    // it into a huge number.
    const size_t faceCount = std::min<size_t>(size_t(std::max(0, int(mesh.FaceCount))), mesh.Faces.size());
    FacingVertices(camera, meshVertices, std::span<const TFace>(mesh.Faces).first(faceCount), facing);
  }
  uint8_t* selected = flags.SkelVertexSelected.data();
  const int skelCount = skel.SkelVertexCount;
  TRectPick pick;
  pick.SelectedCount = MarkInsideWindowRect(camera, std::span<const TVec3>(skel.SkelVertices).first(skelCount), x0,
                                            y0, x1, y1, nullptr, selected);
  pick.HighlightedCount = MarkInsideWindowRect(camera, meshVertices, x0, y0, x1, y1,
                                               allVertices ? nullptr : facing.data(),
                                               flags.MeshVertexHighlighted.data());
  if (pick.SelectedCount == 1)
    pick.SelectedVertex = int(std::find(selected, selected + skelCount, 1) - selected);
  return pick;
}

std::optional<TVec3> ClickPoint(const TViewTransform& t, int x, int y) {
  TVec3 p;
  if (!ScreenToModel(t, x, y, p)) return std::nullopt;
  return p;
}

TBoxPick PickStartVertex(const TRectPick& pick) {
  TBoxPick r;
  if (pick.SelectedCount > 1) r.Message = "Select only one point!";
  else if (pick.SelectedCount == 1) r.Line = pick.SelectedVertex;
  return r;
}

TBoxPick PickEndVertex(const TRectPick& pick, std::string_view startText, std::string_view endText,
                       const std::function<std::string(int)>& lineText) {
  TBoxPick r = PickStartVertex(pick);
  if (r.Message) return r;
  // Works out what the end box will show after the pick: the caught line's text, or its present
  // text when nothing was caught and Line is kKeep. With "4" in both boxes, an empty rectangle
  // therefore still brings the message and empties the end box.
  const std::string after = r.Line >= 0 ? lineText(r.Line) : std::string(endText);
  if (after == startText) {
    r.Message = "Select another one!";
    r.Line = TBoxPick::kEmpty;
  }
  return r;
}

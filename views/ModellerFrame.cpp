#include "views/ModellerFrame.h"

#include <algorithm>
#include <cmath>

#include "platform/WorkerPool.h"
#include "views/BandedCanvas.h"
#include "views/PixelCanvas.h"

int ToPixel(double v) {
  if (std::isnan(v)) return -kPixelLimit;
  if (v >= kPixelLimit) return kPixelLimit;
  if (v <= -kPixelLimit) return -kPixelLimit;
  return int(v);  // the conversion truncates toward zero
}

int RoundToPixel(double v) {
  if (std::isnan(v)) return -kPixelLimit;
  if (v >= kPixelLimit) return kPixelLimit;
  if (v <= -kPixelLimit) return -kPixelLimit;
  // own rounding: the result must not depend on the floating-point rounding mode
  int64_t down = int64_t(v);  // toward zero, then down to the floor
  if (double(down) > v) --down;
  const double frac = v - double(down);  // exact for |v| < 2^30
  // no branch on the fraction: it is as likely one way as the other
  return int(down + int64_t((frac > 0.5) | ((frac == 0.5) & ((down & 1) != 0))));
}

namespace {

struct TPixel {
  int x, y;
};

// Corners and markers: the real position, offset, then truncated.
TPixel Truncated(const TViewTransform& view, const TVec3& p, double ox = 0, double oy = 0) {
  const TScreenPointF s = ModelToScreen(view, p);
  return {ToPixel(s.sx + ox), ToPixel(s.sy + oy)};
}

// Ends of triangle outline lines: the offset from the image centre (pan and
// projection together) rounded halves-to-even, then the truncated half size added.
TPixel Rounded(const TViewTransform& view, const TVec3& p) {
  TViewTransform centred = view;
  centred.Width = 0, centred.Height = 0;  // ModelToScreen then gives pan + projection alone
  const TScreenPointF off = ModelToScreen(centred, p);
  return {RoundToPixel(double(view.Width / 2) + double(RoundToPixel(off.sx))),
          RoundToPixel(double(view.Height / 2) + double(RoundToPixel(off.sy)))};
}

void Box(Canvas& canvas, const TViewTransform& view, const TVec3& p, int d) {
  const TScreenPointF s = ModelToScreen(view, p);
  canvas.Rectangle(ToPixel(s.sx - d), ToPixel(s.sy - d), ToPixel(s.sx + d), ToPixel(s.sy + d));
}

// What the wireframe takes from each vertex, computed once a vertex.
struct TVertexPixels {
  TPixel start;       // truncated: where the outline starts when the vertex is the first corner
  TPixel end;         // rounded: where a line to the vertex ends
  TPixel boxTopLeft;  // the corners of its marker box of half size 1
  TPixel boxBottomRight;
};

// Vertices a chunk of the worker pool projects.
constexpr size_t kVerticesAChunk = 4096;

}  // namespace

void DrawBones(Canvas& canvas, const TViewTransform& view, std::span<const TVec3> skelVertices,
               std::span<const TBone> bones, int64_t selectedBone, std::span<uint8_t> highlighted) {
  for (size_t b = 0; b < bones.size(); ++b) {
    const TBone& bone = bones[b];
    if (int64_t(b) == selectedBone) {
      const size_t links = std::min<size_t>(bone.LinkCount, bone.Links.size());
      for (size_t k = 0; k < links; ++k)
        if (bone.Links[k] < highlighted.size()) highlighted[bone.Links[k]] = 1;
      canvas.SetPenColor(kRed);
    } else {
      canvas.SetPenColor(kBlack);
    }
    canvas.SetPenWidth(2);
    if (bone.StartVertex < skelVertices.size() && bone.EndVertex < skelVertices.size()) {
      const TPixel s = Truncated(view, skelVertices[bone.StartVertex]);
      const TPixel e = Truncated(view, skelVertices[bone.EndVertex]);
      canvas.MoveTo(s.x, s.y);
      canvas.LineTo(e.x, e.y);
    }
    canvas.SetPenWidth(1);
  }
}

namespace {

void DrawSkeletonBones(Canvas& canvas, const TViewTransform& view, const TSkeleton& skeleton,
                       int selectedBone, std::vector<uint8_t>& highlighted, size_t meshVertexCount) {
  const size_t boneCount = std::min<size_t>(skeleton.BoneCount, skeleton.Bones.size());
  const size_t skelCount = std::min<size_t>(skeleton.SkelVertexCount, skeleton.SkelVertices.size());
  DrawBones(canvas, view, std::span(skeleton.SkelVertices.data(), skelCount),
            std::span(skeleton.Bones.data(), boneCount), selectedBone,
            std::span(highlighted.data(), std::min(meshVertexCount, highlighted.size())));
}

}  // namespace

void DrawWireframe(Canvas& canvas, const TViewTransform& view, const std::vector<TVec3>& vertices,
                   int vertexCount, const std::vector<TFace>& faces, int faceCount,
                   const uint8_t* highlighted, const uint8_t* chosen) {
  const size_t nv = std::min<size_t>(std::max(vertexCount, 0), vertices.size());
  const size_t nf = std::min<size_t>(std::max(faceCount, 0), faces.size());
  // each vertex's pixels are its own: projected in chunks at once, the same whichever thread
  std::vector<TVertexPixels> pixels(nv);
  TWorkerPool::Shared().Run((nv + kVerticesAChunk - 1) / kVerticesAChunk, [&](size_t chunk) {
    const size_t end = std::min(nv, (chunk + 1) * kVerticesAChunk);
    for (size_t i = chunk * kVerticesAChunk; i < end; ++i) {
      const TScreenPointF s = ModelToScreen(view, vertices[i]);
      pixels[i] = {{ToPixel(s.sx), ToPixel(s.sy)}, Rounded(view, vertices[i]),
                   {ToPixel(s.sx - 1), ToPixel(s.sy - 1)}, {ToPixel(s.sx + 1), ToPixel(s.sy + 1)}};
    }
  });
  for (size_t f = 0; f < nf; ++f) {
    const TFace& face = faces[f];
    if (face.a >= nv || face.b >= nv || face.c >= nv) continue;
    const TPixel start = pixels[face.a].start;
    const TPixel b = pixels[face.b].end, c = pixels[face.c].end, a = pixels[face.a].end;
    canvas.MoveTo(start.x, start.y);
    canvas.LineTo(b.x, b.y);
    canvas.LineTo(c.x, c.y);
    canvas.LineTo(a.x, a.y);
  }
  for (size_t i = 0; i < nv; ++i) {
    canvas.SetPenColor(highlighted != nullptr && highlighted[i] ? kRed : kBlue);
    const TPixel tl = pixels[i].boxTopLeft, br = pixels[i].boxBottomRight;
    canvas.Rectangle(tl.x, tl.y, br.x, br.y);
    if (chosen != nullptr && chosen[i]) {
      canvas.SetPenColor(kDarkRed);
      Box(canvas, view, vertices[i], 3);
    }
  }
}

void DrawModellerFrame(Canvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked) {
  // the flag tables bound the mesh vertices that can be marked at all
  const size_t meshVertices =
      std::min({size_t(std::max(mesh.VertexCount, 0)), mesh.Vertices.size(),
                flags.MeshVertexHighlighted.size(), flags.MeshVertexChosen.size()});
  std::fill_n(flags.MeshVertexHighlighted.begin(), meshVertices, uint8_t(0));
  for (uint16_t v : marked)
    if (v < meshVertices) flags.MeshVertexHighlighted[v] = 1;

  canvas.SetBrushSolid(true);
  canvas.Rectangle(0, 0, view.Width, view.Height);
  canvas.SetBrushSolid(false);
  canvas.SetPenColor(kBlack);

  DrawSkeletonBones(canvas, view, skeleton, selectedBone, flags.MeshVertexHighlighted, meshVertices);

  canvas.SetPenColor(kGray);
  DrawWireframe(canvas, view, mesh.Vertices, int(meshVertices), mesh.Faces, mesh.FaceCount,
                flags.MeshVertexHighlighted.data(), flags.MeshVertexChosen.data());

  const size_t skelCount = std::min({size_t(skeleton.SkelVertexCount),
                                     skeleton.SkelVertices.size(), flags.SkelVertexSelected.size()});
  for (size_t i = 0; i < skelCount; ++i) {
    canvas.SetPenColor(flags.SkelVertexSelected[i] ? kRed : kBlue);
    Box(canvas, view, skeleton.SkelVertices[i], 3);
  }

  if (cross) {
    const TVec3& crossPoint = *cross;
    canvas.SetPenWidth(2);
    canvas.SetPenColor(kGreen);
    const TPixel a = Truncated(view, crossPoint, -3, -3), b = Truncated(view, crossPoint, 3, 3);
    const TPixel c = Truncated(view, crossPoint, -3, 3), d = Truncated(view, crossPoint, 3, -3);
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
    canvas.MoveTo(c.x, c.y);
    canvas.LineTo(d.x, d.y);
    canvas.SetPenWidth(1);
  }

  DrawSkeletonBones(canvas, view, skeleton, selectedBone, flags.MeshVertexHighlighted, meshVertices);
  canvas.SetPenColor(kGray);
}

void DrawModellerFrame(TPixelCanvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked,
                       TFrameBands bands) {
  TBandedCanvas banded(canvas);
  // three lines a triangle, one or two boxes a vertex, each bone twice
  banded.Reserve(3 * mesh.Faces.size() + 2 * mesh.Vertices.size() +
                 std::min<size_t>(skeleton.BoneCount, skeleton.Bones.size()) * 2 +
                 std::min<size_t>(skeleton.SkelVertexCount, skeleton.SkelVertices.size()) + 8);
  DrawModellerFrame(static_cast<Canvas&>(banded), view, mesh, skeleton, flags, selectedBone, cross,
                    marked);
  TWorkerPool& pool = bands.Pool != nullptr ? *bands.Pool : TWorkerPool::Shared();
  banded.DrawInto(canvas, pool, bands.Bands > 0 ? bands.Bands : int(2 * pool.Lanes()));
}

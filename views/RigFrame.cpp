#include "views/RigFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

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

// the marks must not pass for any other thing the frame draws
static_assert(kUnlinkedMarkColor != kRed && kUnlinkedMarkColor != kDarkRed && kUnlinkedMarkColor != kBlue &&
              kUnlinkedMarkColor != kGreen && kUnlinkedMarkColor != kBlack && kUnlinkedMarkColor != kGray);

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

// Vertices a chunk of the worker pool projects, and a part of a banded canvas boxes.
constexpr size_t kVerticesAChunk = 4096;
// Triangles a part of a banded canvas outlines.
constexpr size_t kFacesAPart = 2048;

struct TBox {
  int l, t, r, b;
};

// The wireframe as parts of a banded canvas, and what they read when the bands
// are drawn: copies, so that the mesh and the flags may change before.
struct TWireframeParts {
  std::vector<TVertexPixels> pixels;
  std::vector<TFace> faces;     // the whole triangles, in order
  std::vector<uint8_t> edges;   // for each of them, bit k: edge k is drawn
  std::vector<uint8_t> marks;   // for each vertex: kRedBox, kChosen
  std::vector<TBox> chosenBoxes;  // the outer boxes, in vertex order
  uint32_t color = 0;           // the caller's pen and brush
  int width = 1;
  bool solid = false;
  static constexpr uint8_t kRedBox = 1, kChosen = 2;

  // Edge k of triangle f: start of a to the end of b, b to c, c to a.
  void Edge(size_t f, int k, TPixel& from, TPixel& to) const {
    const TFace& face = faces[f];
    const uint16_t first = k == 0 ? face.a : k == 1 ? face.b : face.c;
    const uint16_t second = k == 0 ? face.b : k == 1 ? face.c : face.a;
    from = k == 0 ? pixels[first].start : pixels[first].end;
    to = pixels[second].end;
  }
};

// Keeps the triangles and boxes as parts of `banded`, as many triangles or
// boxes a part, each with the rows it reaches, and leaves the canvas's pen as
// drawing them straight would. An edge drawn again later the same way is left
// out, as the banded canvas does with its lines.
void KeepWireframe(TBandedCanvas& banded, std::vector<TVertexPixels>&& pixels, std::span<const TFace> faces,
                   const uint8_t* highlighted, const uint8_t* chosen, const TViewTransform& view,
                   std::span<const TVec3> vertices) {
  auto shared = std::make_shared<TWireframeParts>();
  TWireframeParts& w = *shared;
  const size_t nv = pixels.size();
  w.pixels = std::move(pixels);
  w.color = banded.PenColor(), w.width = banded.PenWidth(), w.solid = banded.BrushSolid();
  w.faces.reserve(faces.size());
  for (size_t f = 0; f < faces.size(); ++f)
    if (faces[f].a < nv && faces[f].b < nv && faces[f].c < nv) w.faces.push_back(faces[f]);
  w.edges.assign(w.faces.size(), 7);

  const int lo = (w.width - 1) / 2, hi = w.width / 2;
  TRepeatedLines repeats;
  size_t dropped = 0;
  auto same = [&](uint32_t a, uint32_t b) {
    TPixel a0, a1, b0, b1;
    w.Edge(a / 3, int(a % 3), a0, a1);
    w.Edge(b / 3, int(b % 3), b0, b1);
    return a0.x == b0.x && a0.y == b0.y && a1.x == b1.x && a1.y == b1.y;
  };
  for (size_t begin = 0; begin < w.faces.size(); begin += kFacesAPart) {
    const size_t end = std::min(w.faces.size(), begin + kFacesAPart);
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (size_t f = begin; f < end; ++f)
      for (int k = 0; k < 3; ++k) {
        TPixel from, to;
        w.Edge(f, k, from, to);
        first = std::min<int64_t>(first, std::min(from.y, to.y) - lo);
        last = std::max<int64_t>(last, std::max(from.y, to.y) + hi);
        const int64_t length = std::max(std::abs(int64_t(to.x) - from.x), std::abs(int64_t(to.y) - from.y));
        if (length * w.width < TBandedCanvas::kCompareFrom || f * 3 + 2 >= TRepeatedLines::kNone) continue;
        const uint32_t id = uint32_t(f * 3 + size_t(k));
        const uint32_t earlier =
            repeats.Replace(TRepeatedLines::Hash(from.x, from.y, to.x, to.y, w.color, w.width), id, same);
        if (earlier != TRepeatedLines::kNone) {
          w.edges[earlier / 3] &= uint8_t(~(1u << (earlier % 3)));
          ++dropped;
        }
      }
    banded.DrawLater(int(first), int(last), [shared, begin, end, lo, hi](TPixelCanvas& canvas) {
      const TWireframeParts& w = *shared;
      canvas.SetPenColor(w.color);
      canvas.SetPenWidth(w.width);
      // the band's rows, widened by the pen's stamp: an edge beside them is passed over here
      const int64_t top = int64_t(canvas.ClipTop()) - hi, bottom = int64_t(canvas.ClipBottom()) - 1 + lo;
      for (size_t f = begin; f < end; ++f)
        for (int k = 0; k < 3; ++k) {
          if ((w.edges[f] >> k & 1) == 0) continue;
          TPixel from, to;
          w.Edge(f, k, from, to);
          if (std::max(from.y, to.y) < top || std::min(from.y, to.y) > bottom) continue;
          canvas.MoveTo(from.x, from.y);
          canvas.LineTo(to.x, to.y);
        }
    });
  }
  banded.CountDropped(dropped);
  if (!w.faces.empty()) {
    const TPixel a = w.pixels[w.faces.back().a].end;
    banded.MoveTo(a.x, a.y);
  }

  w.marks.resize(nv);
  for (size_t begin = 0; begin < nv; begin += kVerticesAChunk) {
    const size_t end = std::min(nv, begin + kVerticesAChunk);
    const size_t chosenBegin = w.chosenBoxes.size();  // the part's first outer box
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (size_t i = begin; i < end; ++i) {
      const TVertexPixels& p = w.pixels[i];
      first = std::min<int64_t>(first, std::min(p.boxTopLeft.y, p.boxBottomRight.y));
      last = std::max<int64_t>(last, std::max(p.boxTopLeft.y, p.boxBottomRight.y) - 1);
      w.marks[i] = highlighted != nullptr && highlighted[i] ? TWireframeParts::kRedBox : 0;
      if (chosen != nullptr && chosen[i]) {
        w.marks[i] |= TWireframeParts::kChosen;
        const TScreenPointF s = ModelToScreen(view, vertices[i]);
        const TBox box{ToPixel(s.sx - 3), ToPixel(s.sy - 3), ToPixel(s.sx + 3), ToPixel(s.sy + 3)};
        w.chosenBoxes.push_back(box);
        first = std::min<int64_t>(first, std::min(box.t, box.b));
        last = std::max<int64_t>(last, std::max(box.t, box.b) - 1);
      }
    }
    banded.DrawLater(int(first), int(last), [shared, begin, end, chosenBegin](TPixelCanvas& canvas) {
      const TWireframeParts& w = *shared;
      size_t k = chosenBegin;
      canvas.SetPenWidth(w.width);
      canvas.SetBrushSolid(w.solid);
      for (size_t i = begin; i < end; ++i) {
        canvas.SetPenColor(w.marks[i] & TWireframeParts::kRedBox ? kRed : kBlue);
        const TVertexPixels& p = w.pixels[i];
        canvas.Rectangle(p.boxTopLeft.x, p.boxTopLeft.y, p.boxBottomRight.x, p.boxBottomRight.y);
        if (w.marks[i] & TWireframeParts::kChosen) {
          const TBox& box = w.chosenBoxes[k++];
          canvas.SetPenColor(kDarkRed);
          canvas.Rectangle(box.l, box.t, box.r, box.b);
        }
      }
    });
  }
  if (nv > 0) {
    const uint8_t m = w.marks[nv - 1];
    banded.SetPenColor(m & TWireframeParts::kChosen ? kDarkRed : m & TWireframeParts::kRedBox ? kRed : kBlue);
  }
}

// Bones a chunk of the worker pool projects and a part of a banded canvas draws.
constexpr size_t kBonesAPart = 4096;

struct TBoneLine {
  TPixel start, end;
  bool drawn;  // both ends in the table
  bool red;    // the chosen bone
  bool kept;   // drawn, and not drawn again the same way by a later bone
};

// Keeps the bones as parts of `banded`, each with the rows it reaches, and
// leaves its pen as drawing them straight would. A bone line the same as a later
// one (a skeleton may join the same two points many times) is left out, as the
// banded canvas does with its lines. `drawnAgain`: a later part of the frame
// draws these same lines over them, so none is kept at all; the pen is still left
// as they leave it.
void KeepBones(TBandedCanvas& banded, const TViewTransform& view, std::span<const TVec3> skelVertices,
               std::span<const TBone> bones, int64_t chosenBone, bool drawnAgain) {
  if (bones.empty()) return;
  auto drawable = [&](const TBone& bone) {
    return bone.StartVertex < skelVertices.size() && bone.EndVertex < skelVertices.size();
  };
  const uint32_t lastColor = int64_t(bones.size() - 1) == chosenBone ? kRed : kBlack;
  if (drawnAgain) {
    size_t drawn = 0;
    const TBone* last = nullptr;
    for (const TBone& bone : bones)
      if (drawable(bone)) ++drawn, last = &bone;
    banded.CountDropped(drawn);
    banded.SetPenColor(lastColor);
    banded.SetPenWidth(1);
    if (last != nullptr) {
      const TPixel end = Truncated(view, skelVertices[last->EndVertex]);
      banded.MoveTo(end.x, end.y);
    }
    return;
  }

  // Every bone that draws a pixel is compared, however short: the lines that
  // cost are those of a skeleton that joins the same two points many times. A
  // bone's hash is 0 when it is not compared.
  constexpr int kWidth = 2;
  // left unwritten until the pool fills them: their pages are first touched there, on every lane
  const std::shared_ptr<TBoneLine[]> lines(new TBoneLine[bones.size()]);
  const std::unique_ptr<uint32_t[]> hashes(new uint32_t[bones.size()]);
  TWorkerPool::Shared().Run((bones.size() + kBonesAPart - 1) / kBonesAPart, [&](size_t chunk) {
    const size_t end = std::min(bones.size(), (chunk + 1) * kBonesAPart);
    for (size_t b = chunk * kBonesAPart; b < end; ++b) {
      const TBone& bone = bones[b];
      TBoneLine& line = lines[b];
      line.red = int64_t(b) == chosenBone;
      line.drawn = line.kept = drawable(bone);
      hashes[b] = 0;
      if (!line.drawn) continue;
      line.start = Truncated(view, skelVertices[bone.StartVertex]);
      line.end = Truncated(view, skelVertices[bone.EndVertex]);
      if (line.start.x != line.end.x || line.start.y != line.end.y)
        hashes[b] = TRepeatedLines::Hash(line.start.x, line.start.y, line.end.x, line.end.y,
                                         line.red ? kRed : kBlack, kWidth) | 1u;
    }
  });
  const TBoneLine* lastDrawn = nullptr;
  for (size_t b = bones.size(); b-- > 0 && lastDrawn == nullptr;)
    if (lines[b].drawn) lastDrawn = &lines[b];
  if (bones.size() < TRepeatedLines::kNone) {
    TRepeatedLines repeats;
    size_t dropped = 0;
    auto same = [&](uint32_t a, uint32_t b) {
      const TBoneLine &p = lines[a], &q = lines[b];
      return p.start.x == q.start.x && p.start.y == q.start.y && p.end.x == q.end.x && p.end.y == q.end.y &&
             p.red == q.red;
    };
    for (size_t b = 0; b < bones.size(); ++b) {
      if (hashes[b] == 0) continue;
      const uint32_t earlier = repeats.Replace(hashes[b], uint32_t(b), same);
      if (earlier != TRepeatedLines::kNone) lines[earlier].kept = false, ++dropped;
    }
    banded.CountDropped(dropped);
  }
  for (size_t begin = 0; begin < bones.size(); begin += kBonesAPart) {
    const size_t end = std::min(bones.size(), begin + kBonesAPart);
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (size_t b = begin; b < end; ++b) {
      const TBoneLine& line = lines[b];
      if (!line.kept) continue;
      // a pen 2 wide stamps the row of a walk pixel and the one below
      first = std::min<int64_t>(first, std::min(line.start.y, line.end.y));
      last = std::max<int64_t>(last, std::max(line.start.y, line.end.y) + 1);
    }
    if (first > last) continue;  // nothing drawn
    banded.DrawLater(int(first), int(last), [lines, begin, end](TPixelCanvas& canvas) {
      canvas.SetPenWidth(kWidth);
      for (size_t b = begin; b < end; ++b) {
        const TBoneLine& line = lines[b];
        if (!line.kept) continue;
        canvas.SetPenColor(line.red ? kRed : kBlack);
        canvas.MoveTo(line.start.x, line.start.y);
        canvas.LineTo(line.end.x, line.end.y);
      }
    });
  }
  banded.SetPenColor(lastColor);
  banded.SetPenWidth(1);
  if (lastDrawn != nullptr) banded.MoveTo(lastDrawn->end.x, lastDrawn->end.y);
}

// Every bone as a line 2 pixels wide, the chosen one red with its links set in
// `highlighted`; see TRigPart::kBones. `drawnAgain`: a later part of the frame
// draws the bones again (a banded canvas then keeps their lines once).
void DrawBones(Canvas& canvas, const TViewTransform& view, std::span<const TVec3> skelVertices,
               std::span<const TBone> bones, const TLinkPool& linkPool, int64_t chosenBone,
               std::span<uint8_t> highlighted, bool drawnAgain) {
  if (auto* banded = dynamic_cast<TBandedCanvas*>(&canvas)) {
    if (chosenBone >= 0 && uint64_t(chosenBone) < bones.size())
      for (const uint16_t link : bones[size_t(chosenBone)].Links(linkPool))
        if (link < highlighted.size()) highlighted[link] = 1;
    KeepBones(*banded, view, skelVertices, bones, chosenBone, drawnAgain);
    return;
  }
  for (size_t b = 0; b < bones.size(); ++b) {
    const TBone& bone = bones[b];
    if (int64_t(b) == chosenBone) {
      for (const uint16_t link : bone.Links(linkPool))
        if (link < highlighted.size()) highlighted[link] = 1;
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

// Skeleton vertices a chunk of the worker pool projects and a part of a banded canvas boxes.
constexpr size_t kSkelVerticesAPart = 4096;

struct TVertexBox {
  TBox box;
  bool red;
};

// Keeps the boxes of half size 3 around the skeleton vertices as parts of
// `banded` (the pen's width and the brush as they stand), each with the rows it
// reaches, and leaves the pen at the colour of the last box; see
// TRigPart::kSkeletonVertices.
void KeepSkeletonVertices(TBandedCanvas& banded, const TViewTransform& view, std::span<const TVec3> vertices,
                          std::span<const uint8_t> selected) {
  if (vertices.empty()) return;
  // left unwritten until the pool fills them, as the bones' lines
  const std::shared_ptr<TVertexBox[]> boxes(new TVertexBox[vertices.size()]);
  TWorkerPool::Shared().Run((vertices.size() + kSkelVerticesAPart - 1) / kSkelVerticesAPart, [&](size_t chunk) {
    const size_t end = std::min(vertices.size(), (chunk + 1) * kSkelVerticesAPart);
    for (size_t i = chunk * kSkelVerticesAPart; i < end; ++i) {
      const TScreenPointF s = ModelToScreen(view, vertices[i]);
      boxes[i] = {{ToPixel(s.sx - 3), ToPixel(s.sy - 3), ToPixel(s.sx + 3), ToPixel(s.sy + 3)}, selected[i] != 0};
    }
  });
  const int width = banded.PenWidth();
  const bool solid = banded.BrushSolid();
  for (size_t begin = 0; begin < vertices.size(); begin += kSkelVerticesAPart) {
    const size_t end = std::min(vertices.size(), begin + kSkelVerticesAPart);
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (size_t i = begin; i < end; ++i) {
      const TBox& b = boxes[i].box;
      if (b.l == b.r || b.t == b.b) continue;  // draws nothing
      first = std::min<int64_t>(first, std::min(b.t, b.b));
      last = std::max<int64_t>(last, std::max(b.t, b.b) - 1);
    }
    if (first > last) continue;
    banded.DrawLater(int(first), int(last), [boxes, begin, end, width, solid](TPixelCanvas& canvas) {
      canvas.SetPenWidth(width);
      canvas.SetBrushSolid(solid);
      // a box writes no row outside its own: one beside the band is passed over here
      const int top = canvas.ClipTop(), bottom = canvas.ClipBottom();
      for (size_t i = begin; i < end; ++i) {
        const TVertexBox& v = boxes[i];
        if (std::max(v.box.t, v.box.b) <= top || std::min(v.box.t, v.box.b) >= bottom) continue;
        canvas.SetPenColor(v.red ? kRed : kBlue);
        canvas.Rectangle(v.box.l, v.box.t, v.box.r, v.box.b);
      }
    });
  }
  banded.SetPenColor(boxes[vertices.size() - 1].red ? kRed : kBlue);
}

// The triangles with the pen as it stands, then the vertex boxes; see
// TRigPart::kWireframe. `highlighted` and `chosen` hold a flag for every vertex
// or are null.
void DrawWireframe(Canvas& canvas, const TViewTransform& view, std::span<const TVec3> vertices,
                   std::span<const TFace> faces, const uint8_t* highlighted, const uint8_t* chosen) {
  const size_t nv = vertices.size();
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
  if (auto* banded = dynamic_cast<TBandedCanvas*>(&canvas)) {
    KeepWireframe(*banded, std::move(pixels), faces, highlighted, chosen, view, vertices);
    return;
  }
  for (const TFace& face : faces) {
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

void DrawCross(Canvas& canvas, const TViewTransform& view, const TVec3& p) {
  canvas.SetPenWidth(2);
  canvas.SetPenColor(kGreen);
  const TPixel a = Truncated(view, p, -3, -3), b = Truncated(view, p, 3, 3);
  const TPixel c = Truncated(view, p, -3, 3), d = Truncated(view, p, 3, -3);
  canvas.MoveTo(a.x, a.y);
  canvas.LineTo(b.x, b.y);
  canvas.MoveTo(c.x, c.y);
  canvas.LineTo(d.x, d.y);
  canvas.SetPenWidth(1);
}

// The mesh vertices drawn: the first of the frame's vertices that its flag tables cover.
size_t MeshVerticesDrawn(const TRigFrame& frame) {
  size_t count = frame.Vertices.size();
  if (!frame.MeshVertexHighlighted.empty()) count = std::min(count, frame.MeshVertexHighlighted.size());
  if (!frame.MeshVertexChosen.empty()) count = std::min(count, frame.MeshVertexChosen.size());
  return count;
}

}  // namespace

void DrawRigFrame(Canvas& canvas, const TRigFrame& frame) {
  static const TLinkPool kNoLinks;
  const TViewTransform& view = frame.View;
  const size_t meshVertices = MeshVerticesDrawn(frame);
  const std::span<uint8_t> highlighted = frame.MeshVertexHighlighted.first(
      std::min(meshVertices, frame.MeshVertexHighlighted.size()));
  const uint8_t* chosen = frame.MeshVertexChosen.empty() ? nullptr : frame.MeshVertexChosen.data();
  for (size_t p = 0; p < frame.Parts.size(); ++p) {
    switch (frame.Parts[p]) {
      case TRigPart::kClearHighlights:
        std::fill(highlighted.begin(), highlighted.end(), uint8_t(0));
        break;
      case TRigPart::kBackground:
        canvas.SetBrushSolid(true);
        canvas.Rectangle(0, 0, view.Width, view.Height);
        break;
      case TRigPart::kHollowBrush:
        canvas.SetBrushSolid(false);
        break;
      case TRigPart::kGrayPen:
        canvas.SetPenColor(kGray);
        break;
      case TRigPart::kWireframe:
        DrawWireframe(canvas, view, frame.Vertices.first(meshVertices), frame.Faces,
                      highlighted.empty() ? nullptr : highlighted.data(), chosen);
        break;
      case TRigPart::kMarks:
        // between the dot and the chosen vertex's box: neither is covered
        canvas.SetPenColor(kUnlinkedMarkColor);
        for (const uint16_t v : frame.Marked)
          if (v < meshVertices) Box(canvas, view, frame.Vertices[v], kUnlinkedMarkHalfSize);
        break;
      case TRigPart::kSkeletonVertices: {
        const size_t count = std::min(frame.SkelVertices.size(), frame.SkelVertexSelected.size());
        if (auto* banded = dynamic_cast<TBandedCanvas*>(&canvas)) {
          KeepSkeletonVertices(*banded, view, frame.SkelVertices.first(count), frame.SkelVertexSelected.first(count));
          break;
        }
        for (size_t i = 0; i < count; ++i) {
          canvas.SetPenColor(frame.SkelVertexSelected[i] ? kRed : kBlue);
          Box(canvas, view, frame.SkelVertices[i], 3);
        }
        break;
      }
      case TRigPart::kCross:
        if (frame.Cross) DrawCross(canvas, view, *frame.Cross);
        break;
      case TRigPart::kBones: {
        // the inputs of the bones stay the same through the frame: a later pass draws the same lines
        const bool drawnAgain = std::find(frame.Parts.begin() + std::ptrdiff_t(p) + 1, frame.Parts.end(),
                                          TRigPart::kBones) != frame.Parts.end();
        DrawBones(canvas, view, frame.SkelVertices, frame.Bones, frame.LinkPool ? *frame.LinkPool : kNoLinks,
                  frame.ChosenBone, highlighted, drawnAgain);
        break;
      }
    }
  }
}

void DrawRigFrame(TPixelCanvas& canvas, const TRigFrame& frame, TFrameBands bands) {
  TBandedCanvas banded(canvas);
  // a primitive a bone, skeleton vertex box and mark, the wireframe's parts and a few more
  size_t primitives = 16;
  for (const TRigPart part : frame.Parts)
    primitives += part == TRigPart::kBones              ? frame.Bones.size()
                  : part == TRigPart::kSkeletonVertices ? frame.SkelVertices.size()
                  : part == TRigPart::kMarks            ? frame.Marked.size()
                  : part == TRigPart::kWireframe
                      ? frame.Faces.size() / kFacesAPart + frame.Vertices.size() / kVerticesAChunk
                      : 0;
  banded.Reserve(primitives);
  DrawRigFrame(static_cast<Canvas&>(banded), frame);
  TWorkerPool& pool = bands.Pool != nullptr ? *bands.Pool : TWorkerPool::Shared();
  banded.DrawInto(canvas, pool, bands.Bands > 0 ? bands.Bands : int(2 * pool.Lanes()));
}

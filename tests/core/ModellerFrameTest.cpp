#include "modeller/EditState.h"
#include "views/ModellerFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/WorkerPool.h"
#include "support/RigBuilder.h"
#include "support/RecordingCanvas.h"
#include "views/BandedCanvas.h"
#include "views/PixelCanvas.h"

namespace {

using Op = RecordingCanvas::Op;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Op Line(int x1, int y1, int x2, int y2, uint32_t pen, int width = 1) {
  return {Op::kLine, x1, y1, x2, y2, pen, width, false};
}
Op Rect(int l, int t, int r, int b, uint32_t pen, bool solid = false) {
  return {Op::kRect, l, t, r, b, pen, 1, solid};
}

void ExpectOps(const std::vector<Op>& got, const std::vector<Op>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Op& g = got[i];
    const Op& w = want[i];
    EXPECT_TRUE(g.kind == w.kind && g.x1 == w.x1 && g.y1 == w.y1 && g.x2 == w.x2 &&
                g.y2 == w.y2 && g.pen == w.pen && g.width == w.width && g.solid == w.solid)
        << "op " << i << ": got " << (g.kind == Op::kLine ? "line " : "rect ") << g.x1 << ","
        << g.y1 << " " << g.x2 << "," << g.y2 << " pen " << std::hex << g.pen << std::dec
        << " width " << g.width << " solid " << g.solid << "; want " << w.x1 << "," << w.y1
        << " " << w.x2 << "," << w.y2 << " pen " << std::hex << w.pen << std::dec << " width "
        << w.width << " solid " << w.solid;
  }
}

TEST(ModellerFrame, PixelConversions) {
  struct Case {
    double v;
    int truncated, rounded;
  };
  const Case cases[] = {
      {2.7, 2, 3},         {-2.7, -2, -3},      {0.5, 0, 0},
      {1.5, 1, 2},         {2.5, 2, 2},         {-0.5, 0, 0},
      {-1.5, -1, -2},      {-2.5, -2, -2},      {2.4999, 2, 2},
      {-0.3, 0, 0},        {-1e-300, 0, 0},     {1e300, kPixelLimit, kPixelLimit},
      {kInf, kPixelLimit, kPixelLimit},         {-kInf, -kPixelLimit, -kPixelLimit},
      {kNaN, -kPixelLimit, -kPixelLimit},       {-3e9, -kPixelLimit, -kPixelLimit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToPixel(c.v), c.truncated) << c.v;
    EXPECT_EQ(RoundToPixel(c.v), c.rounded) << c.v;
  }
}

// Odd image sizes make the half sizes 300.5 and 200.5, halves of a pixel
// in the pan show where it is added, and the corners sit on halves.
TEST(ModellerFrame, TriangleCornersTruncateAndLineEndsRoundTheOffsetHalvesToEven) {
  const TViewTransform front{kFront, 1.0f, 0.5f, -0.5f, 601, 401};
  // offsets from the centre (pan + projection): a (2.5, -201.25), b (1, -1.5), c (-301.75, 0.5)
  const std::vector<TVec3> vertices{{-2.0f, 0, 200.75f}, {-0.5f, 0, 1.0f}, {302.25f, 0, -1.0f}};
  const std::vector<TFace> faces{{0, 1, 2}};
  RecordingCanvas canvas;
  canvas.Pen = kGray;
  const TRigPart wireframe[] = {TRigPart::kWireframe};
  DrawRigFrame(canvas, {.View = front, .Parts = wireframe, .Vertices = vertices, .Faces = faces});
  ExpectOps(canvas.Ops,
            {
                // start: trunc(303.0), trunc(-0.75) = 0 toward zero; ends: 300 + round(offset)
                Line(303, 0, 301, 198, kGray),   // b: round(1) = 1, round(-1.5) = -2
                Line(301, 198, -2, 200, kGray),  // c: round(-301.75) = -302, round(0.5) = 0
                Line(-2, 200, 302, -1, kGray),   // a: round(2.5) = 2, round(-201.25) = -201
                // boxes: the offset is added to the real position before truncation
                Rect(302, -1, 304, 0, kBlue),    // a at (303.0, -0.75)
                Rect(300, 198, 302, 200, kBlue),  // b at (301.5, 199.0)
                Rect(-2, 200, 0, 202, kBlue),     // c at (-1.25, 201.0): trunc(-2.25), trunc(-0.25)
            });
}

struct TScene {
  TViewTransform view{kFront, 10.0f, 0, 0, 200, 100};  // (x, y, z) -> (100 - 10x, 50 - 10z)
  TMesh mesh;
  TSkeleton skeleton;
  TSelectionFlags flags;

  TScene() {
    mesh.VertexCount = 3;
    mesh.Vertices = {{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}};  // (100,50) (110,50) (100,40)
    mesh.FaceCount = 1;
    mesh.Faces = {{0, 1, 2}};
    skeleton.SkelVertexCount = 3;
    skeleton.SkelVertices[0] = {0, 0, 0};  // (100, 50)
    skeleton.SkelVertices[1] = {0, 0, 2};  // (100, 30)
    skeleton.SkelVertices[2] = {1, 0, 2};  // (90, 30)
    skeleton.BoneCount = 2;
    rigbuilder::SetBone(skeleton, 0, {0, 1, {0}});
    rigbuilder::SetBone(skeleton, 1, {1, 2, {2}});
  }
};

TEST(ModellerFrame, OrderColoursWidthsAndPenCarryOver) {
  TScene s;
  s.flags.MeshVertexHighlighted[1] = 1;  // left from a selection rectangle: cleared by the frame
  s.flags.MeshVertexChosen[0] = 1;
  s.flags.SkelVertexSelected[1] = 1;
  RecordingCanvas canvas;
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, 1, TVec3{0, 0, 0});
  const std::vector<Op> bones{Line(100, 50, 100, 30, kBlack, 2), Line(100, 30, 90, 30, kRed, 2)};
  std::vector<Op> want{Rect(0, 0, 200, 100, kBlack, true)};  // a fresh canvas's black pen
  want.insert(want.end(), bones.begin(), bones.end());
  const std::vector<Op> rest{
      Line(100, 50, 110, 50, kGray), Line(110, 50, 100, 40, kGray), Line(100, 40, 100, 50, kGray),
      Rect(99, 49, 101, 51, kBlue), Rect(97, 47, 103, 53, kDarkRed),  // chosen: outer box
      Rect(109, 49, 111, 51, kBlue),                                   // highlight was cleared
      Rect(99, 39, 101, 41, kRed),                                     // a link of bone 1
      Rect(97, 47, 103, 53, kBlue), Rect(97, 27, 103, 33, kRed), Rect(87, 27, 93, 33, kBlue),
      Line(97, 47, 103, 53, kGreen, 2), Line(97, 53, 103, 47, kGreen, 2),  // cross at the origin
  };
  want.insert(want.end(), rest.begin(), rest.end());
  want.insert(want.end(), bones.begin(), bones.end());
  ExpectOps(canvas.Ops, want);
  EXPECT_EQ(canvas.Pen, kGray);
  EXPECT_EQ(canvas.Width, 1);
  EXPECT_FALSE(canvas.Solid);
  EXPECT_EQ(s.flags.MeshVertexHighlighted[0], 0);
  EXPECT_EQ(s.flags.MeshVertexHighlighted[1], 0);
  EXPECT_EQ(s.flags.MeshVertexHighlighted[2], 1);

  // the next frame clears with the gray pen this one left
  canvas.Ops.clear();
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, -1, std::nullopt);
  ASSERT_FALSE(canvas.Ops.empty());
  EXPECT_EQ(canvas.Ops[0].kind, Op::kRect);
  EXPECT_EQ(canvas.Ops[0].pen, kGray);
  EXPECT_TRUE(canvas.Ops[0].solid);
  // no bone selected: every bone black, no mesh vertex red
  int boneLines = 0;
  for (const Op& op : canvas.Ops)
    if (op.kind == Op::kLine && op.width == 2) {
      EXPECT_EQ(op.pen, kBlack);
      ++boneLines;
    }
  EXPECT_EQ(boneLines, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.flags.MeshVertexHighlighted[i], 0);
  int redBoxes = 0;
  for (const Op& op : canvas.Ops) redBoxes += op.kind == Op::kRect && op.pen == kRed;
  EXPECT_EQ(redBoxes, 1);  // only the selected skeleton vertex
}

// The rig check's marks are rings of their own colour around the dots, drawn
// after the mesh and before the skeleton vertices, in the order asked; they set
// no flag, so they are not drawn as the chosen bone's red links.
TEST(ModellerFrame, RigCheckMarksAreRingsOfTheirOwnColourAroundTheDots) {
  TScene s;
  const std::vector<uint16_t> marked{2, 7, 1};  // 7 is past the mesh's vertices
  RecordingCanvas canvas;
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, -1, std::nullopt, marked);
  const std::vector<Op> bones{Line(100, 50, 100, 30, kBlack, 2), Line(100, 30, 90, 30, kBlack, 2)};
  std::vector<Op> want{Rect(0, 0, 200, 100, kBlack, true)};
  want.insert(want.end(), bones.begin(), bones.end());
  const std::vector<Op> rest{
      Line(100, 50, 110, 50, kGray), Line(110, 50, 100, 40, kGray), Line(100, 40, 100, 50, kGray),
      Rect(99, 49, 101, 51, kBlue), Rect(109, 49, 111, 51, kBlue), Rect(99, 39, 101, 41, kBlue),
      Rect(98, 38, 102, 42, kUnlinkedMarkColor), Rect(108, 48, 112, 52, kUnlinkedMarkColor),
      Rect(97, 47, 103, 53, kBlue), Rect(97, 27, 103, 33, kBlue), Rect(87, 27, 93, 33, kBlue),
  };
  want.insert(want.end(), rest.begin(), rest.end());
  want.insert(want.end(), bones.begin(), bones.end());
  ExpectOps(canvas.Ops, want);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.flags.MeshVertexHighlighted[i], 0) << i;

  // in pixels the ring lies around the 2 x 2 dot, which keeps its colour, and
  // inside the chosen vertex's box
  s.flags.MeshVertexChosen[1] = 1;
  std::vector<uint32_t> pixels(200 * 100, 0);
  TPixelCanvas image(pixels.data(), 200, 100, 200);
  DrawModellerFrame(image, s.view, s.mesh, s.skeleton, s.flags, -1, std::nullopt, marked);
  const auto at = [&](int x, int y) { return pixels[size_t(y * 200 + x)] & 0xFFFFFFu; };
  for (int y = 48; y <= 51; ++y)
    for (int x = 108; x <= 111; ++x) {
      const bool dot = x >= 109 && x <= 110 && y >= 49 && y <= 50;
      EXPECT_EQ(at(x, y), dot ? kBlue : kUnlinkedMarkColor) << x << "," << y;
    }
  EXPECT_EQ(at(107, 47), kDarkRed);
}

TEST(ModellerFrame, CrossOnlyWhileAVertexIsAddedOrEdited) {
  TScene s;
  s.view.PanX = 7.6f;  // the cross follows the pan to the model origin: (107.6, 46.5)
  s.view.PanY = -3.5f;
  for (int mode = 0; mode <= 4; ++mode) {
    RecordingCanvas canvas;
    std::optional<TVec3> cross;
    if (IsVertexForm(static_cast<TEditMode>(mode))) cross = TVec3{0, 0, 0};
    DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, -1, cross);
    std::vector<Op> green;
    for (const Op& op : canvas.Ops)
      if (op.pen == kGreen) green.push_back(op);
    if (mode == 1 || mode == 2) {
      ExpectOps(green, {Line(104, 43, 110, 49, kGreen, 2), Line(104, 49, 110, 43, kGreen, 2)});
    } else {
      EXPECT_TRUE(green.empty()) << "mode " << mode;
    }
  }
}

TEST(ModellerFrame, EmptyPartsDrawNothingOfTheirOwn) {
  TScene s;
  s.mesh.FaceCount = 0;
  s.mesh.Faces.clear();
  s.skeleton.SkelVertexCount = 0;
  s.skeleton.BoneCount = 0;
  RecordingCanvas canvas;
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, -1, std::nullopt);
  ExpectOps(canvas.Ops, {Rect(0, 0, 200, 100, kBlack, true), Rect(99, 49, 101, 51, kBlue),
                         Rect(109, 49, 111, 51, kBlue), Rect(99, 39, 101, 41, kBlue)});
}

TEST(ModellerFrame, IndicesOutsideTheirTablesAreSkipped) {
  TScene s;
  s.mesh.FaceCount = 3;
  s.mesh.Faces = {{0, 1, 3}, {0, 1, 2}, {65535, 0, 1}};  // only the middle one is whole
  rigbuilder::SetBone(s.skeleton, 0, {0, 3, {0, 60000}});              // end vertex 3 is not in use
  rigbuilder::SetBone(s.skeleton, 1, {1, 2, {2}});
  s.skeleton.Bones[1].LinkCount = 3;                       // LinkCount beyond its links
  RecordingCanvas canvas;
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, 0, std::nullopt);
  int triangleLines = 0, boneLines = 0;
  for (const Op& op : canvas.Ops) {
    triangleLines += op.kind == Op::kLine && op.pen == kGray;
    boneLines += op.kind == Op::kLine && op.width == 2;
  }
  EXPECT_EQ(triangleLines, 3);
  EXPECT_EQ(boneLines, 2);  // bone 1 in both passes
  EXPECT_EQ(s.flags.MeshVertexHighlighted[0], 1);   // bone 0's valid link still shows
  EXPECT_EQ(s.flags.MeshVertexHighlighted[60000], 0);

  // more vertices claimed than stored, and a selected bone far past the table
  s.mesh.VertexCount = 70000;
  s.skeleton.SkelVertexCount = 65535;
  canvas.Ops.clear();
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, 1 << 20, std::nullopt);
  int meshBoxes = 0;
  for (const Op& op : canvas.Ops) meshBoxes += op.kind == Op::kRect && op.x2 - op.x1 == 2;
  EXPECT_EQ(meshBoxes, 3);
}

TEST(ModellerFrame, IntoPixelsWithAnUnplaceableView) {
  TScene s;
  std::vector<uint32_t> pixels(200 * 100, 0);
  TPixelCanvas canvas(pixels.data(), 200, 100, 200);
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, 1, TVec3{0, 0, 0});
  EXPECT_EQ(pixels[0], 0xFF000000u);              // outline of the first clear: black
  EXPECT_EQ(pixels[200 * 30 + 95], 0xFFFF0000u);  // on the selected bone
  EXPECT_EQ(pixels[200 * 10 + 10], 0xFFFFFFFFu);  // background
  // with a NaN scale nothing can be placed: only the background is left,
  // outlined with the gray pen the first frame left
  s.view.Scale = std::numeric_limits<float>::quiet_NaN();
  DrawModellerFrame(canvas, s.view, s.mesh, s.skeleton, s.flags, 1, TVec3{0, 0, 0});
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool edge = x == 0 || y == 0 || x == 199 || y == 99;
      ASSERT_EQ(pixels[size_t(y * 200 + x)], edge ? 0xFF808080u : 0xFFFFFFFFu) << x << "," << y;
    }
}

// Scenes of many triangles for the frame drawn in bands, on a 160 x 120 view
// (model x and z to 80 - 2x and 60 - 2z): a fan around the centre to a circle
// that crosses the top and bottom edges, its rim points falling many to a pixel;
// a grid; random triangles far across the edges. The skeleton, the selected
// bone's links, chosen and marked vertices and the cross put every colour of
// the frame over the mesh, so the order of the writes shows.
struct TBandScene {
  TViewTransform view{kFront, 2.0f, 0, 0, 160, 120};
  TMesh mesh;
  TSkeleton skeleton;
  TSelectionFlags flags;
  std::vector<uint16_t> marked;

  enum TKind { kFan, kGrid, kRandom, kSkeleton };
  explicit TBandScene(TKind kind) {
    std::mt19937 rng(int(kind) + 5);
    if (kind == kFan) {
      const int rim = 1999;
      mesh.Vertices.push_back({0, 0, 0});
      for (int i = 0; i < rim; ++i) {
        const double a = 2 * M_PI * i / rim;
        mesh.Vertices.push_back({float(36 * std::cos(a)), 0, float(36 * std::sin(a))});
      }
      for (int i = 0; i < rim; ++i)
        mesh.Faces.push_back({0, uint16_t(1 + i), uint16_t(1 + (i + 1) % rim)});
    } else if (kind == kGrid || kind == kSkeleton) {
      for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) mesh.Vertices.push_back({float(c - 20) * 0.9f, 0, float(r - 15) * 0.9f});
      for (int r = 0; r + 1 < 30; ++r)
        for (int c = 0; c + 1 < 40; ++c) {
          const uint16_t v = uint16_t(r * 40 + c);
          mesh.Faces.push_back({v, uint16_t(v + 1), uint16_t(v + 41)});
          mesh.Faces.push_back({v, uint16_t(v + 41), uint16_t(v + 40)});
        }
    } else {
      std::uniform_real_distribution<float> coord(-70, 70);
      for (int i = 0; i < 300; ++i) mesh.Vertices.push_back({coord(rng), 0, coord(rng)});
      std::uniform_int_distribution<int> vertex(0, 299);
      for (int f = 0; f < 600; ++f)
        mesh.Faces.push_back({uint16_t(vertex(rng)), uint16_t(vertex(rng)), uint16_t(vertex(rng))});
    }
    mesh.VertexCount = int(mesh.Vertices.size());
    mesh.FaceCount = int(mesh.Faces.size());

    // a zigzag spine across the view, each bone linked to a run of mesh vertices
    skeleton.SkelVertexCount = 12;
    for (int i = 0; i < 12; ++i)
      skeleton.SkelVertices[size_t(i)] = {float(i * 7 - 38), 0, float(i % 2 ? 20 : -25)};
    skeleton.BoneCount = 11;
    for (int b = 0; b < 11; ++b) {
      TBone& bone = skeleton.Bones[size_t(b)];
      bone.StartVertex = uint16_t(b);
      bone.EndVertex = uint16_t(b + 1);
      std::vector<uint16_t> links;
      for (int k = 0; k < 40; ++k) links.push_back(uint16_t((b * 97 + k * 3) % mesh.VertexCount));
      skeleton.SetLinks(size_t(b), links);
    }
    for (int i = 0; i < mesh.VertexCount; i += 11) flags.MeshVertexChosen[size_t(i)] = 1;
    flags.SkelVertexSelected[4] = 1;
    for (int i = 5; i < mesh.VertexCount; i += 13) marked.push_back(uint16_t(i));
    if (kind == kSkeleton) {
      // more bones than a part holds: one from every grid point to the next, every
      // 50th to a skeleton vertex not in use, which draws nothing
      const int n = 5000;
      skeleton.SkelVertexCount = uint16_t(mesh.VertexCount);
      for (int i = 0; i < mesh.VertexCount; ++i) skeleton.SkelVertices[size_t(i)] = mesh.Vertices[size_t(i)];
      skeleton.BoneCount = uint16_t(n);
      for (int b = 0; b < n; ++b) {
        TBone& bone = skeleton.Bones[size_t(b)];
        bone.StartVertex = uint16_t(b % mesh.VertexCount);
        bone.EndVertex = uint16_t(b % 50 == 49 ? 60000 : (b + 1) % mesh.VertexCount);
        skeleton.SetLinks(size_t(b), std::vector<uint16_t>{uint16_t(b % mesh.VertexCount)});
      }
    }
  }
};

struct TFramePixels {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(160 * 120, 0);
  TPixelCanvas canvas{pixels.data(), 160, 120, 160};
};

// The wireframe kept as parts of a banded canvas draws what drawing straight
// draws, also in bands of one row, and leaves the pen where and as drawing
// straight does (the colour of the last box, at the last triangle's first
// corner): a line drawn on from there shows both. The grid drawn larger leaves
// gaps between the boxes, so the rows each part reaches are seen to the last.
TEST(ModellerFrame, AWireframeInBandsDrawsAndLeavesThePenAsDrawnStraight) {
  struct Case {
    TBandScene::TKind kind;
    float scale;
    bool withChosen;
  };
  const Case cases[] = {{TBandScene::kFan, 2, true},     {TBandScene::kGrid, 2, true},
                        {TBandScene::kRandom, 2, true},  {TBandScene::kGrid, 3.5f, false},
                        {TBandScene::kGrid, 3.5f, true}, {TBandScene::kRandom, 0.5f, false}};
  TWorkerPool pool(2);
  for (const Case& c : cases)
    for (int last : {0, 1, 2})  // the last vertex blue, red, or chosen too
      for (int bands : {4, 120}) {
        TBandScene s(c.kind);
        s.view.Scale = c.scale;
        std::vector<uint8_t> highlighted(size_t(s.mesh.VertexCount), 0), chosen(highlighted);
        for (size_t i = 0; i < highlighted.size(); i += 3) highlighted[i] = 1;
        for (size_t i = 0; i < chosen.size(); i += 7) chosen[i] = 1;
        highlighted.back() = last >= 1, chosen.back() = last == 2;
        TFramePixels straight, banded;
        TBandedCanvas record(banded.canvas);
        for (Canvas* canvas : {static_cast<Canvas*>(&straight.canvas), static_cast<Canvas*>(&record)}) {
          canvas->SetPenColor(kGreen);
          const TRigPart wireframe[] = {TRigPart::kWireframe};
          DrawRigFrame(*canvas, {.View = s.view,
                                 .Parts = wireframe,
                                 .Vertices = s.mesh.Vertices,
                                 .Faces = s.mesh.Faces,
                                 .MeshVertexHighlighted = highlighted,
                                 .MeshVertexChosen = c.withChosen ? std::span<const uint8_t>(chosen)
                                                                  : std::span<const uint8_t>()});
          canvas->SetPenWidth(3);
          canvas->LineTo(150, 110);
        }
        record.DrawInto(banded.canvas, pool, bands);
        EXPECT_EQ(banded.pixels, straight.pixels)
            << "scene " << c.kind << " scale " << c.scale << (c.withChosen ? " chosen" : "")
            << ", last vertex " << last << ", " << bands << " bands";
      }
}

// Bones kept as parts of a banded canvas draw what drawing straight draws and
// leave the pen as it does: the last bone's colour, width 1, at the end of the
// last bone drawn. A line drawn on from there shows all three.
TEST(ModellerFrame, BonesInBandsDrawAndLeaveThePenAsDrawnStraight) {
  TWorkerPool pool(2);
  for (int64_t selected : {int64_t(-1), int64_t(4999), int64_t(4998), int64_t(17)})
    for (int lastEnd : {0, 60000}) {  // the last bone drawn or not
      TBandScene s(TBandScene::kSkeleton);
      s.skeleton.Bones[4999].EndVertex = uint16_t(lastEnd);
      const auto vertices = std::span(s.skeleton.SkelVertices.data(), s.skeleton.SkelVertexCount);
      const auto bones = std::span(s.skeleton.Bones.data(), s.skeleton.BoneCount);
      std::vector<uint8_t> straightFlags(size_t(s.mesh.VertexCount), 0), bandFlags(straightFlags);
      TFramePixels straight, banded;
      TBandedCanvas record(banded.canvas);
      const TRigPart boneParts[] = {TRigPart::kBones};
      auto frame = [&](std::vector<uint8_t>& flags) {
        return TRigFrame{.View = s.view,
                         .Parts = boneParts,
                         .Vertices = s.mesh.Vertices,
                         .SkelVertices = vertices,
                         .Bones = bones,
                         .LinkPool = &s.skeleton.LinkPool,
                         .ChosenBone = selected,
                         .MeshVertexHighlighted = flags};
      };
      DrawRigFrame(static_cast<Canvas&>(straight.canvas), frame(straightFlags));
      DrawRigFrame(record, frame(bandFlags));
      for (Canvas* canvas : {static_cast<Canvas*>(&straight.canvas), static_cast<Canvas*>(&record)})
        canvas->LineTo(150, 110);
      record.DrawInto(banded.canvas, pool, 7);
      EXPECT_EQ(banded.pixels, straight.pixels) << "selected " << selected << ", last end " << lastEnd;
      EXPECT_EQ(bandFlags, straightFlags);
    }
}

// Two frames in a row (the second takes the pen the first left, with another
// bone selected and no cross), straight and in bands: the same pixels, flags
// and pen after each.
TEST(ModellerFrame, InBandsTheFrameIsTheStraightOnePixelForPixel) {
  TWorkerPool pool(3);
  for (auto kind : {TBandScene::kFan, TBandScene::kGrid, TBandScene::kRandom, TBandScene::kSkeleton}) {
    TBandScene straightScene(kind);
    TFramePixels straight;
    auto frames = [](auto&& draw, TBandScene& s) {
      draw(s, 3, std::optional<TVec3>(TVec3{5, 0, 10}));
      draw(s, 8, std::optional<TVec3>());
    };
    std::vector<std::vector<uint32_t>> straightImages;
    std::vector<std::vector<uint8_t>> straightFlags;
    frames(
        [&](TBandScene& s, int bone, const std::optional<TVec3>& cross) {
          DrawModellerFrame(static_cast<Canvas&>(straight.canvas), s.view, s.mesh, s.skeleton, s.flags, bone,
                            cross, s.marked);
          straightImages.push_back(straight.pixels);
          straightFlags.push_back(s.flags.MeshVertexHighlighted);
        },
        straightScene);
    for (int bands : {1, 2, 3, 5, 200}) {
      TBandScene scene(kind);
      TFramePixels banded;
      size_t frame = 0;
      frames(
          [&](TBandScene& s, int bone, const std::optional<TVec3>& cross) {
            DrawModellerFrame(banded.canvas, s.view, s.mesh, s.skeleton, s.flags, bone, cross, s.marked,
                              TFrameBands{&pool, bands});
            for (size_t i = 0; i < banded.pixels.size(); ++i)
              ASSERT_EQ(banded.pixels[i], straightImages[frame][i])
                  << "scene " << kind << ", " << bands << " bands, frame " << frame << ": pixel "
                  << i % 160 << "," << i / 160;
            EXPECT_EQ(s.flags.MeshVertexHighlighted, straightFlags[frame]);
            ++frame;
          },
          scene);
      EXPECT_EQ(banded.canvas.PenColor(), straight.canvas.PenColor());
      EXPECT_EQ(banded.canvas.PenWidth(), straight.canvas.PenWidth());
      EXPECT_EQ(banded.canvas.BrushSolid(), straight.canvas.BrushSolid());
      EXPECT_EQ(banded.canvas.PenX(), straight.canvas.PenX());
      EXPECT_EQ(banded.canvas.PenY(), straight.canvas.PenY());
    }
  }
  // the fan's rim points fall many to a pixel: its frame leaves out repeated edges
  TBandScene fan(TBandScene::kFan);
  TFramePixels image;
  TBandedCanvas record(image.canvas);
  DrawModellerFrame(record, fan.view, fan.mesh, fan.skeleton, fan.flags, 3, std::nullopt);
  EXPECT_GT(record.Dropped(), 1000u);
}

// The drawer gives in bands the pixels, flags and pen of drawing straight
// whatever the order of the parts: the animation window's (the triangles take
// the pen the bones of the frame before left, the brush stays solid), every part
// once in reverse, and parts that come twice with nothing between.
TEST(RigFrame, InBandsAnyOrderOfThePartsIsTheStraightFrame) {
  using P = TRigPart;
  const std::vector<std::vector<TRigPart>> orders{
      {P::kBackground, P::kWireframe, P::kClearHighlights, P::kBones},
      {P::kBones, P::kCross, P::kSkeletonVertices, P::kMarks, P::kWireframe, P::kGrayPen, P::kHollowBrush,
       P::kBackground, P::kClearHighlights},
      {P::kWireframe, P::kBones, P::kBones, P::kWireframe, P::kMarks}};
  auto frameOf = [](TBandScene& s, const std::vector<TRigPart>& parts, int bone) {
    const size_t vertices = size_t(s.mesh.VertexCount);
    return TRigFrame{.View = s.view,
                     .Parts = parts,
                     .Vertices = s.mesh.Vertices,
                     .Faces = s.mesh.Faces,
                     .SkelVertices = std::span(s.skeleton.SkelVertices.data(), s.skeleton.SkelVertexCount),
                     .Bones = std::span(s.skeleton.Bones.data(), s.skeleton.BoneCount),
                     .LinkPool = &s.skeleton.LinkPool,
                     .ChosenBone = bone,
                     .MeshVertexHighlighted = std::span(s.flags.MeshVertexHighlighted.data(), vertices),
                     .MeshVertexChosen = std::span(s.flags.MeshVertexChosen.data(), vertices),
                     .SkelVertexSelected = s.flags.SkelVertexSelected,
                     .Cross = TVec3{5, 0, 10},
                     .Marked = s.marked};
  };
  TWorkerPool pool(3);
  for (auto kind : {TBandScene::kGrid, TBandScene::kSkeleton})
    for (size_t order = 0; order < orders.size(); ++order) {
      TBandScene straightScene(kind), bandScene(kind);
      TFramePixels straight, banded;
      for (int bone : {3, 8}) {  // the second frame shows the first one's links
        DrawRigFrame(static_cast<Canvas&>(straight.canvas), frameOf(straightScene, orders[order], bone));
        DrawRigFrame(banded.canvas, frameOf(bandScene, orders[order], bone), TFrameBands{&pool, 5});
        ASSERT_EQ(banded.pixels, straight.pixels) << "scene " << kind << ", order " << order << ", bone " << bone;
        EXPECT_EQ(bandScene.flags.MeshVertexHighlighted, straightScene.flags.MeshVertexHighlighted);
      }
      EXPECT_EQ(banded.canvas.PenColor(), straight.canvas.PenColor()) << order;
      EXPECT_EQ(banded.canvas.PenWidth(), straight.canvas.PenWidth()) << order;
      EXPECT_EQ(banded.canvas.BrushSolid(), straight.canvas.BrushSolid()) << order;
      EXPECT_EQ(banded.canvas.PenX(), straight.canvas.PenX()) << order;
      EXPECT_EQ(banded.canvas.PenY(), straight.canvas.PenY()) << order;
    }
}

// A skeleton that joins the same two points many times: in bands each bone line
// is kept once, and a frame that draws the bones twice keeps them once in all.
// The skeleton scene's bones repeat every 1200 (the grid's points); every 50th
// draws nothing. Pixels, flags and pen stay those of drawing straight.
TEST(ModellerFrame, InBandsARepeatedBoneLineIsKeptOnce) {
  using P = TRigPart;
  struct Case {
    std::vector<TRigPart> parts;
    int64_t chosen;
    size_t dropped;
  };
  // 4900 bones drawn, 1176 lines among them (1200 less the 24 that draw
  // nothing); a chosen bone is a red line of its own
  const Case cases[] = {{{P::kBones}, -1, 4900 - 1176},
                        {{P::kBones}, 3, 4900 - 1177},
                        {{P::kBones, P::kWireframe, P::kBones}, 3, 4900 + 4900 - 1177}};
  TWorkerPool pool(2);
  for (const Case& c : cases) {
    TBandScene straightScene(TBandScene::kSkeleton), bandScene(TBandScene::kSkeleton);
    auto frameOf = [&](TBandScene& s) {
      return TRigFrame{.View = s.view,
                       .Parts = c.parts,
                       .Vertices = s.mesh.Vertices,
                       .Faces = s.mesh.Faces,
                       .SkelVertices = std::span(s.skeleton.SkelVertices.data(), s.skeleton.SkelVertexCount),
                       .Bones = std::span(s.skeleton.Bones.data(), s.skeleton.BoneCount),
                       .LinkPool = &s.skeleton.LinkPool,
                       .ChosenBone = c.chosen,
                       .MeshVertexHighlighted = std::span(s.flags.MeshVertexHighlighted.data(), 1200),
                       .MeshVertexChosen = std::span(s.flags.MeshVertexChosen.data(), 1200)};
    };
    TFramePixels straight, banded;
    TBandedCanvas record(banded.canvas);
    DrawRigFrame(static_cast<Canvas&>(straight.canvas), frameOf(straightScene));
    DrawRigFrame(record, frameOf(bandScene));
    EXPECT_EQ(record.Dropped(), c.dropped) << c.parts.size() << " parts, bone " << c.chosen;
    for (Canvas* canvas : {static_cast<Canvas*>(&straight.canvas), static_cast<Canvas*>(&record)})
      canvas->LineTo(150, 110);
    record.DrawInto(banded.canvas, pool, 5);
    EXPECT_EQ(banded.pixels, straight.pixels) << c.parts.size() << " parts, bone " << c.chosen;
    EXPECT_EQ(bandScene.flags.MeshVertexHighlighted, straightScene.flags.MeshVertexHighlighted);
  }
}

// More skeleton vertices than a part of a banded canvas boxes, several boxes on
// each of 1200 points 8 pixels apart in an order that changes the colour a
// point shows last, with the pen's width and the brush as they stand: the
// pixels of drawing straight, and the pen at the last box's colour.
TEST(ModellerFrame, SkeletonVertexBoxesInBandsAsDrawnStraight) {
  constexpr int kW = 400, kH = 300;
  TWorkerPool pool(2);
  for (const bool lastSelected : {false, true}) {
    TSkeleton skeleton;
    TSelectionFlags flags;
    const int n = 9000;
    skeleton.SkelVertexCount = uint16_t(n);
    for (int i = 0; i < n; ++i) {
      const int point = i * 7 % 1200, column = point % 40, row = point / 40;
      skeleton.SkelVertices[size_t(i)] = {float(160 - 8 * column), 0, float(120 - 8 * row)};
      flags.SkelVertexSelected[size_t(i)] = i % 5 == 0;
    }
    flags.SkelVertexSelected[size_t(n - 1)] = lastSelected;
    const TRigPart parts[] = {TRigPart::kSkeletonVertices};
    const TRigFrame frame{.View = {kFront, 1.0f, 0, 0, kW, kH},
                          .Parts = parts,
                          .SkelVertices = std::span(skeleton.SkelVertices.data(), size_t(n)),
                          .SkelVertexSelected = flags.SkelVertexSelected};
    std::vector<uint32_t> straightPixels(kW * kH, 0), bandPixels(straightPixels);
    TPixelCanvas straight(straightPixels.data(), kW, kH, kW), banded(bandPixels.data(), kW, kH, kW);
    TBandedCanvas record(banded);
    for (Canvas* canvas : {static_cast<Canvas*>(&straight), static_cast<Canvas*>(&record)}) {
      canvas->SetPenWidth(2);
      canvas->SetBrushSolid(true);
      DrawRigFrame(*canvas, frame);
    }
    record.DrawInto(banded, pool, 6);
    EXPECT_EQ(bandPixels, straightPixels) << "last selected " << lastSelected;
    EXPECT_EQ(banded.PenColor(), lastSelected ? kRed : kBlue);
    EXPECT_EQ(straight.PenColor(), banded.PenColor());
  }
}

}  // namespace

// The perspective camera on the CPU, and the picking and facing test built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "modeller/Picking.h"
#include "views/PerspectiveCamera.h"
#include "views/PerspectivePicking.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TViewState Camera(float distance, float azimuth = 0, float elevation = 0) {
  TViewState v;
  v.CameraDistance = distance;
  v.CameraAzimuth = azimuth;
  v.CameraElevation = elevation;
  return v;
}

// From (10, 0, 0) at the origin over 120 x 100 pixels, +y is to the right and z
// up; one unit at the distance of 10 is cot(10 deg) / 1.2 * 60 pixels across and
// cot(10 deg) * 50 up.
const double kAcross = 1 / std::tan(10 * kPi / 180) / 1.2 * 60 / 10;
const double kUp = 1 / std::tan(10 * kPi / 180) * 50 / 10;

TEST(PerspectiveCamera, ProjectsAsWorkedOut) {
  struct TCase {
    TViewState view;
    float maxHeight;
    TVec3 p;
    std::optional<TWindowPoint> want;
  } cases[] = {
      {Camera(10), 0, {0, 0, 0}, TWindowPoint{60, 50, 10}},
      {Camera(10), 0, {0, 1, 0}, TWindowPoint{60 + kAcross, 50, 10}},
      {Camera(10), 0, {0, 0, 1}, TWindowPoint{60, 50 - kUp, 10}},
      {Camera(10), 0, {5, 1, 0}, TWindowPoint{60 + 2 * kAcross, 50, 5}},
      {Camera(10), 0, {0, 10, 0}, TWindowPoint{60 + 10 * kAcross, 50, 10}},  // outside, placed all the same
      {Camera(10), 0, {9, 0, 0}, TWindowPoint{60, 50, 1}},                  // on the near plane
      {Camera(10), 0, {9.5f, 0, 0}, std::nullopt},                          // between it and the eye
      {Camera(10), 0, {20, 1, 0}, std::nullopt},                            // behind the eye
      {Camera(10), 0, {-10000, 0, 0}, std::nullopt},                        // past the far plane
      // seen from +y, +x is to the left
      {Camera(10, float(kPi / 2)), 0, {1, 0, 0}, TWindowPoint{60 - kAcross, 50, 10}},
      // the negative distance looks from -x: +y is to the left
      {Camera(-10), 0, {0, 1, 0}, TWindowPoint{60 - kAcross, 50, 10}},
      // the target is half the height up, in the middle whatever the angles; the
      // eye is D from the origin, not from the target
      {Camera(10), 4, {0, 0, 2}, TWindowPoint{60, 50, std::sqrt(104.0)}},
      {Camera(25, 1.1f, -0.7f), 4, {0, 0, 2}, TWindowPoint{60, 50, std::sqrt(629 - 100 * std::sin(-0.7))}},
  };
  for (const TCase& c : cases) {
    const TPerspectiveCamera camera(c.view, c.maxHeight, 120, 100);
    ASSERT_TRUE(camera.Valid());
    const std::optional<TWindowPoint> got = camera.Project(c.p);
    SCOPED_TRACE(testing::Message() << "distance " << c.view.CameraDistance << " azimuth " << c.view.CameraAzimuth
                                    << " point (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")");
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_NEAR(got->sx, c.want->sx, 1e-4);
    EXPECT_NEAR(got->sy, c.want->sy, 1e-4);
    EXPECT_NEAR(got->Depth, c.want->Depth, 1e-4);
  }
}

// The ray through a point's place passes through the point, from every side and
// on windows of either shape.
TEST(PerspectiveCamera, UnprojectIsTheWayBack) {
  const TViewState views[] = {Camera(10), Camera(7, 2.5f, 0.4f), Camera(-30, -1, -1.2f), Camera(3, 0.2f, 1.5f)};
  for (const TViewState& view : views) {
    for (const auto& [width, height] : {std::pair{120, 100}, std::pair{640, 200}}) {
      const TPerspectiveCamera camera(view, 1.5f, width, height);
      for (float x = -1; x <= 1; x += 0.5f)
        for (float y = -1; y <= 1; y += 0.5f)
          for (float z = 0; z <= 1.5f; z += 0.75f) {
            const TVec3 p{x, y, z};
            const std::optional<TWindowPoint> w = camera.Project(p);
            if (!w) continue;
            const std::optional<TRay> ray = camera.Unproject(w->sx, w->sy);
            ASSERT_TRUE(ray);
            const double d[3] = {p.x - ray->Origin[0], p.y - ray->Origin[1], p.z - ray->Origin[2]};
            const double along = d[0] * ray->Direction[0] + d[1] * ray->Direction[1] + d[2] * ray->Direction[2];
            const double off[3] = {d[0] - along * ray->Direction[0], d[1] - along * ray->Direction[1],
                                   d[2] - along * ray->Direction[2]};
            EXPECT_GT(along, 0);
            EXPECT_LT(std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]), 1e-5 * along)
                << "distance " << view.CameraDistance << " point " << x << " " << y << " " << z;
          }
    }
  }
}

TEST(PerspectiveCamera, WithoutADirectionOfViewOrAWindowNothingProjects) {
  for (const float distance : {0.0f, -0.0f}) {
    const TPerspectiveCamera camera(Camera(distance), 2, 120, 100);
    EXPECT_FALSE(camera.Valid());
    EXPECT_FALSE(camera.Project({0, 0, 5}));
    EXPECT_FALSE(camera.Unproject(60, 50));
  }
  const TPerspectiveCamera noWindow(Camera(10), 2);
  EXPECT_TRUE(noWindow.Valid());
  EXPECT_FALSE(noWindow.Project({0, 0, 1}));
  const TPerspectiveCamera nan(Camera(std::nanf("")), 2, 120, 100);
  EXPECT_FALSE(nan.Valid());
}

// The skeleton of the picking cases, seen from (10, 0, 0) over 120 x 100 pixels:
// window places in the comments.
class PerspectivePicking : public ::testing::Test {
 protected:
  PerspectivePicking() {
    vertices = {
        {0, 0, 0},                // 0: (60, 50), depth 10
        {0, 0, 1},                // 1: (60, 21.6)
        {3, 0, 0},                // 2: (60, 50) too, depth 7: in front of 0
        {0, 1, 0},                // 3: (88.4, 50)
        {0, 1, 1},                // 4: (88.4, 21.6)
        {-3, -1.5f, kAcrossZ},    // 5: (27.3, 35), depth 13
        {-3, 1.5f, kAcrossZ},     // 6: (92.7, 35)
        {15, -0.5f, 0},           // 7: behind the eye, where 3 would be seen through a naive division
        {5, 0.5f, 0.2f},          // 8: (88.4, 38.7), depth 5
        {15, 0.5f, 0.2f},         // 9: behind the eye
        {-2, -2, 0},              // 10: (12.7, 50)
    };
    bones = {{0, 1}, {3, 4}, {5, 6}, {8, 9}, {1, 11}};
  }
  // 5 and 6 at depth 13 on the row 35
  static constexpr float kAcrossZ = 0.3f * 13 / 5.6712818f;

  TSkeletonPick Pick(int x, int y) const { return PickSkeleton(camera, vertices, bones, x, y); }

  TPerspectiveCamera camera{Camera(10), 0, 120, 100};
  std::vector<TVec3> vertices;
  std::vector<TBone> bones;
};

TEST_F(PerspectivePicking, TheFrontMostVertexThenBoneNearThePointer) {
  using K = TSkeletonPick;
  struct TCase {
    int x, y;
    TSkeletonPick want;
    const char* why;
  } cases[] = {
      {60, 50, {K::kVertex, 2}, "two vertices on one spot: the front one"},
      {59, 49, {K::kVertex, 2}, "a pixel off"},
      {60, 23, {K::kVertex, 1}, "a vertex before the bone that ends there"},
      {61, 40, {K::kBone, 0}, "on bone 0"},
      {63, 40, {K::kBone, 0}, "3 pixels to its right: the pointer at 63.5"},
      {64, 40, {K::kNothing, -1}, "4 and a half pixels off"},
      {62, 35, {K::kBone, 0}, "bone 2 lies under the pointer, bone 0 2.5 pixels off but in front"},
      {40, 35, {K::kBone, 2}, "bone 2 alone"},
      {88, 50, {K::kVertex, 3}, "vertex 7 behind the eye is never under the pointer"},
      {74, 44, {K::kNothing, -1}, "nor is the part of bone 3 behind the eye"},
      {99, 33, {K::kBone, 3}, "the part of bone 3 in front"},
      {10, 10, {K::kNothing, -1}, "nothing there"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Pick(c.x, c.y), c.want) << c.x << ", " << c.y << ": " << c.why;

  // bone 4 ends outside the table: skipped, and bone 0 still found
  EXPECT_EQ(Pick(61, 30), (TSkeletonPick{K::kBone, 0}));
  // the bones alone: the vertex at the end no longer comes first
  EXPECT_EQ(PickBone(camera, vertices, bones, 60, 23), (TSkeletonPick{K::kBone, 0}));
  EXPECT_EQ(PickBone(camera, vertices, bones, 60, 50), (TSkeletonPick{K::kBone, 0}));
}

TEST_F(PerspectivePicking, NothingWithoutACameraOrASkeleton) {
  const TPerspectiveCamera none(Camera(0), 0, 120, 100);
  EXPECT_EQ(PickSkeleton(none, vertices, bones, 60, 50).Kind, TSkeletonPick::kNothing);
  const TPerspectiveCamera noWindow(Camera(10), 0);
  EXPECT_EQ(PickSkeleton(noWindow, vertices, bones, 0, 0).Kind, TSkeletonPick::kNothing);
  EXPECT_EQ(PickSkeleton(camera, {}, bones, 60, 50).Kind, TSkeletonPick::kNothing);
}

TEST_F(PerspectivePicking, RectangleHoldsThePlacesStrictlyInside) {
  std::vector<uint8_t> flags(vertices.size(), 7);
  auto inside = [&](double x0, double y0, double x1, double y1, const uint8_t* only = nullptr) {
    const int count = MarkInsideWindowRect(camera, vertices, x0, y0, x1, y1, only, flags.data());
    std::vector<int> in;
    for (size_t i = 0; i < flags.size(); ++i) {
      EXPECT_TRUE(flags[i] == 0 || flags[i] == 1);
      if (flags[i]) in.push_back(int(i));
    }
    EXPECT_EQ(count, int(in.size()));
    return in;
  };
  EXPECT_EQ(inside(50, 20, 70, 60), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(inside(70, 60, 50, 20), (std::vector<int>{0, 1, 2})) << "dragged up and left";
  EXPECT_EQ(inside(60, 20, 90, 60), (std::vector<int>{3, 4, 8})) << "0, 1 and 2 lie on the left edge";
  EXPECT_EQ(inside(50, 20, 50, 60), (std::vector<int>{})) << "no width";
  EXPECT_EQ(inside(-100, -100, 300, 300), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 10}))
      << "everything in front of the eye, in the window or not";
  const std::vector<uint8_t> only = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(inside(50, 20, 70, 60, only.data()), (std::vector<int>{0, 2}));
  const TPerspectiveCamera none(Camera(0), 0, 120, 100);
  EXPECT_EQ(MarkInsideWindowRect(none, vertices, -100, -100, 300, 300, nullptr, flags.data()), 0);
}

// A cube about the origin, its triangles counter-clockwise seen from outside.
struct TCube {
  std::vector<TVec3> Vertices;
  std::vector<TFace> Faces;
  TCube() {
    for (int i = 0; i < 8; ++i) Vertices.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    // each side as its four corners, anticlockwise seen from outside
    const int sides[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto& s : sides) {
      Faces.push_back({uint16_t(s[0]), uint16_t(s[1]), uint16_t(s[2])});
      Faces.push_back({uint16_t(s[0]), uint16_t(s[2]), uint16_t(s[3])});
    }
  }
};

TEST(PerspectiveFacing, VerticesFacingTheEyeByTheirTrianglesNormals) {
  TCube cube;
  // the fixture's own check: every triangle's normal points outwards
  for (const TFace& f : cube.Faces) {
    const TVec3 &a = cube.Vertices[f.a], &b = cube.Vertices[f.b], &c = cube.Vertices[f.c];
    const float n[3] = {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                        (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                        (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
    ASSERT_GT(n[0] * (a.x + b.x + c.x) + n[1] * (a.y + b.y + c.y) + n[2] * (a.z + b.z + c.z), 0);
  }
  std::vector<uint8_t> facing;
  FacingVertices(TPerspectiveCamera(Camera(10), 0, 120, 100), cube.Vertices, cube.Faces, facing);
  EXPECT_EQ(facing, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0, 1})) << "the corners at x = 1";
  FacingVertices(TPerspectiveCamera(Camera(10, 0, 1.5f), 0, 120, 100), cube.Vertices, cube.Faces, facing);
  EXPECT_EQ(facing, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1})) << "from nearly above: the corners at z = 1";

  // turned inside out, the other half faces
  TCube inverted;
  for (TFace& f : inverted.Faces) std::swap(f.b, f.c);
  FacingVertices(TPerspectiveCamera(Camera(10), 0, 120, 100), inverted.Vertices, inverted.Faces, facing);
  EXPECT_EQ(facing, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 1, 0}));

  // a vertex of no triangle faces every way; a triangle with an index outside
  // the table is left out and makes none of its corners face away
  TCube loose;
  loose.Vertices.push_back({-5, 0, 0});
  loose.Faces.push_back({0, 2, 9});
  FacingVertices(TPerspectiveCamera(Camera(10), 0, 120, 100), loose.Vertices, loose.Faces, facing);
  EXPECT_EQ(facing, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0, 1, 1}));

  // no camera: nothing to face away from
  FacingVertices(TPerspectiveCamera(Camera(0), 0, 120, 100), cube.Vertices, cube.Faces, facing);
  EXPECT_EQ(facing, std::vector<uint8_t>(8, 1));
}

// The modeller's rectangle in the perspective view: the skeleton vertices
// inside it and the mesh vertices inside that face the camera, or all of them.
TEST(PerspectiveRectangle, CatchesTheFacingMeshVerticesUnlessAllAreAsked) {
  TCube cube;
  TMesh mesh;
  mesh.Vertices = cube.Vertices;
  mesh.VertexCount = 8;
  mesh.Faces = cube.Faces;
  mesh.TexFaces = cube.Faces;
  mesh.FaceCount = int(cube.Faces.size());
  TSkeleton skel;
  skel.SkelVertices[0] = {0, 0, 0};    // (60, 50)
  skel.SkelVertices[1] = {0, 0.5f, 0};  // (74.2, 50)
  skel.SkelVertexCount = 2;
  TSelectionFlags flags;
  flags.SkelVertexSelected[2] = flags.MeshVertexHighlighted[8] = 1;  // past the counts: left alone
  flags.MeshVertexHighlighted[0] = 1;                                // in the counts: cleared
  const TPerspectiveCamera camera(Camera(10), 0, 120, 100);
  auto flagged = [](const std::vector<uint8_t>& t, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
      if (t[i]) out.push_back(i);
    return out;
  };

  TRectPick pick = PickPerspectiveRectangle(camera, 0, 0, 119, 99, false, skel, mesh, flags);
  EXPECT_EQ(pick.HighlightedCount, 4);
  EXPECT_EQ(flagged(flags.MeshVertexHighlighted, 8), (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(pick.SelectedCount, 2);
  EXPECT_EQ(pick.SelectedVertex, -1);
  EXPECT_EQ(flags.SkelVertexSelected[2], 1);
  EXPECT_EQ(flags.MeshVertexHighlighted[8], 1);

  pick = PickPerspectiveRectangle(camera, 119, 99, 0, 0, true, skel, mesh, flags);
  EXPECT_EQ(pick.HighlightedCount, 8);
  EXPECT_EQ(flagged(flags.MeshVertexHighlighted, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  // the right half: the skeleton vertex right of the middle alone, and the
  // mesh's corners at +y (2, 3, 6, 7) of which 3 and 7 face
  pick = PickPerspectiveRectangle(camera, 61, 0, 119, 99, false, skel, mesh, flags);
  EXPECT_EQ(pick.SelectedCount, 1);
  EXPECT_EQ(pick.SelectedVertex, 1);
  EXPECT_EQ(flagged(flags.SkelVertexSelected, 2), (std::vector<int>{1}));
  EXPECT_EQ(flagged(flags.MeshVertexHighlighted, 8), (std::vector<int>{3, 7}));
}

}  // namespace

/*
 * Checks how points are picked in the flat views: which model points fall inside a dragged screen
 * rectangle, and what the start and end boxes should then show. A scene is drawn up from two point
 * lists, ModelToScreen says where a point lands, and PickRectangle is given a rectangle around
 * that spot. It writes its hits into the scene's flags and returns counts plus one vertex, which
 * PickStartVertex and PickEndVertex turn into a message and a line. InsideRect and ClickPoint are
 * also tested directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modeller/Picking.h"

namespace {

TEST(Picking, InsideRectComparesTheViewsTwoAxesStrictly) {
  // The half-sizes differ per axis, so a mixed-up axis shows: z = 2.999 is inside its own limit of
  // 3 but would fail y's limit of 2.
  const TVec3 lo{-1, -2, -3}, hi{1, 2, 3};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // expected, one character per view: Front Back Left Right Top Bottom
  struct TCase {
    TVec3 p;
    const char* inside;
  } cases[] = {
      {{0, 0, 0}, "111111"},
      {{0.999f, -1.999f, 2.999f}, "111111"},
      {{0, 50, 0}, "110000"},   // y is along the line of sight of Front and Back only
      {{50, 0, 0}, "001100"},
      {{0, 0, -50}, "000011"},
      {{1, 0, 0}, "001100"},    // on the x border
      {{-1, 0, 0}, "001100"},
      {{0, -2, 0}, "110000"},   // on the y border
      {{0, 0, 3}, "000011"},    // on the z border
      {{nan, 0, 0}, "001100"},
      {{0, 0, nan}, "000011"},
  };
  for (const auto& c : cases) {
    // The view number doubles as the index into the expected string, so the views must run from 0
    // in the order Front to Bottom.
    for (int view = kFront; view <= kBottom; ++view)
      EXPECT_EQ(InsideRect(view, c.p, lo, hi), c.inside[view] == '1')
          << "view " << view << " point (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")";
    EXPECT_FALSE(InsideRect(kPerspective, c.p, lo, hi));
    EXPECT_FALSE(InsideRect(-1, c.p, lo, hi));
  }
  // With equal corners no value can be strictly between them, so even the point at that very spot
  // is outside.
  for (int view = kFront; view <= kBottom; ++view)
    EXPECT_FALSE(InsideRect(view, {0, 0, 0}, {0, 0, 0}, {0, 0, 0})) << "zero-size box, view " << view;
}

// A skeleton and a mesh in a panned, zoomed view of 600 x 400 pixels.
struct TScene {
  TSkeleton skel;
  TMesh mesh;
  TSelectionFlags flags;

  // Skeleton points are written into existing slots, so there must be room for them, while the
  // mesh vector is replaced whole. Both counts are set separately from the points, which lets a
  // test lower one afterwards.
  TScene(const std::vector<TVec3>& skelPoints, const std::vector<TVec3>& meshPoints) {
    for (size_t i = 0; i < skelPoints.size(); ++i) skel.SkelVertices[i] = skelPoints[i];
    skel.SkelVertexCount = uint16_t(skelPoints.size());
    mesh.Vertices = meshPoints;
    mesh.VertexCount = int(meshPoints.size());
  }
  std::vector<int> Selected() const { return Flagged(flags.SkelVertexSelected, skel.SkelVertexCount); }
  std::vector<int> Highlighted() const { return Flagged(flags.MeshVertexHighlighted, mesh.VertexCount); }
  // Returns the set indexes in ascending order. Only the first n entries are read, so t must hold
  // at least n, and a flag set beyond n does not show.
  static std::vector<int> Flagged(const std::vector<uint8_t>& t, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
      if (t[i]) out.push_back(i);
    return out;
  }
};

// The pan is not zero and differs per axis, so a lost or swapped offset shows. In Front the model
// origin lands at 300 + 5 = 305 and 200 - 7 = 193.
TViewTransform View(int view) { return {view, 10, 5, -7, 600, 400}; }

TEST(Picking, RectangleAroundOnePointInEveryViewAndDragDirection) {
  const TVec3 target{1.25f, -0.55f, 2.05f};
  // Differs from the target by several units on all three axes, so it stays outside the 0.7-unit
  // rectangle whichever two axes a view shows.
  const TVec3 decoy{-3, 4, -5};
  for (int view = kFront; view <= kBottom; ++view) {
    const TViewTransform t = View(view);
    const auto s = ModelToScreen(t, target);
    // The target lands between pixels: in Front sx is about 305 - 12.5 = 292.5, so x is 292. All
    // four drags then span 289 to 296, with the point near the middle.
    const int x = int(std::floor(s.sx)), y = int(std::floor(s.sy));
    struct TDrag {
      const char* name;
      int ax, ay, w, h;
    } drags[] = {
        {"down-right", x - 3, y - 3, 7, 7},
        {"up-left", x + 4, y + 4, -7, -7},
        {"up-right", x - 3, y + 4, 7, -7},
        {"down-left", x + 4, y - 3, -7, 7},
    };
    for (const auto& d : drags) {
      SCOPED_TRACE(testing::Message() << "view " << view << ", " << d.name);
      // A new scene for each drag, so flags left by one cannot satisfy the next. The target sits
      // at different indexes in skeleton and mesh, which shows if the two are confused.
      TScene sc({decoy, target, decoy}, {target, decoy, target});
      const TRectPick pick = PickRectangle(t, d.ax, d.ay, d.w, d.h, sc.skel, sc.mesh, sc.flags);
      EXPECT_EQ(pick.SelectedCount, 1);
      EXPECT_EQ(pick.SelectedVertex, 1);
      EXPECT_EQ(pick.HighlightedCount, 2);
      EXPECT_EQ(sc.Selected(), std::vector<int>{1});
      EXPECT_EQ(sc.Highlighted(), (std::vector<int>{0, 2}));
      EXPECT_EQ(PickStartVertex(pick).Line, 1);
    }
  }
}

TEST(Picking, BorderClickAndPerspectiveCatchNothing) {
  // with Scale 10 these points land on whole pixels and map back exactly
  const TVec3 p{1, 1, 1};
  for (int view = kFront; view <= kBottom; ++view) {
    SCOPED_TRACE(testing::Message() << "view " << view);
    const TViewTransform t = View(view);
    const auto s = ModelToScreen(t, p);
    const int x = int(s.sx), y = int(s.sy);
    // The edge cases mean something only if the point is exactly on a whole pixel; a fraction
    // would put it beside the edge.
    ASSERT_EQ(x, s.sx);
    ASSERT_EQ(y, s.sy);
    struct TRect {
      const char* name;
      int ax, ay, w, h, caught;
    } rects[] = {
        {"point on the left edge", x, y - 5, 10, 10, 0},
        {"point on the right edge", x, y - 5, -10, 10, 0},
        {"point on the top edge", x - 5, y, 10, 10, 0},
        {"point on the bottom edge", x - 5, y + 5, 10, -5, 0},
        {"point on a corner", x, y, 10, 10, 0},
        {"one pixel further in", x - 1, y - 1, 10, 10, 1},
        {"a click on the point", x, y, 0, 0, 0},
        {"zero width", x, y - 5, 0, 10, 0},
        {"zero height", x - 5, y, 10, 0, 0},
    };
    for (const auto& r : rects) {
      SCOPED_TRACE(r.name);
      TScene sc({p}, {p});
      const TRectPick pick = PickRectangle(t, r.ax, r.ay, r.w, r.h, sc.skel, sc.mesh, sc.flags);
      EXPECT_EQ(pick.SelectedCount, r.caught);
      EXPECT_EQ(pick.HighlightedCount, r.caught);
    }
  }
  TScene sc({p, p}, {p});
  // Flags set beforehand must be gone afterwards: a pick in the perspective view catches nothing
  // but still clears the old selection and highlight.
  sc.flags.SkelVertexSelected[0] = sc.flags.MeshVertexHighlighted[0] = 1;
  const TRectPick pick =
      PickRectangle(View(kPerspective), 0, 0, 600, 400, sc.skel, sc.mesh, sc.flags);
  EXPECT_EQ(pick.SelectedCount, 0);
  // -1 stands for no single vertex; it is also expected when several are caught.
  EXPECT_EQ(pick.SelectedVertex, -1);
  EXPECT_EQ(pick.HighlightedCount, 0);
  EXPECT_EQ(sc.Selected(), std::vector<int>{});
  EXPECT_EQ(sc.Highlighted(), std::vector<int>{});
}

TEST(Picking, SeveralCaughtAndOnlyTheMeshInUse) {
  TScene sc({{0, 0, 0}, {0.5f, 9, 0.5f}, {5, 0, 5}}, {{0, 0, 0}, {0.1f, 0, 0.1f}, {0.2f, 0, 0}});
  // The third mesh point lies within the rectangle, so only the lowered count can keep it out.
  sc.mesh.VertexCount = 2;  // the third mesh entry is not part of the mesh
  // Front view: x and z within about -2..2 caught, y ignored
  const TRectPick pick = PickRectangle(View(kFront), 285, 173, 40, 40, sc.skel, sc.mesh, sc.flags);
  EXPECT_EQ(pick.SelectedCount, 2);
  EXPECT_EQ(pick.SelectedVertex, -1);
  EXPECT_EQ(pick.HighlightedCount, 2);
  EXPECT_EQ(sc.Selected(), (std::vector<int>{0, 1}));
  // Read directly, because Highlighted() stops at VertexCount and would not show this flag.
  EXPECT_EQ(sc.flags.MeshVertexHighlighted[2], 0);
  const TBoxPick start = PickStartVertex(pick);
  EXPECT_EQ(start.Message, "Select only one point!");
  EXPECT_EQ(start.Line, TBoxPick::kKeep);
}

TEST(Picking, EndBoxComparesTexts) {
  // Builds the text of a vertex's line, such as "-1. (1)" for vertex 1. PickEndVertex gets it as a
  // callback, so a caught vertex can be compared with the start text.
  const auto line = [](int i) { return "-" + std::to_string(i) + ". (" + std::to_string(i) + ")"; };
  const std::string one = line(1);
  struct TCase {
    const char* name;
    TRectPick pick;
    std::string startText, endText;
    std::optional<std::string> message;
    int lineAfter;
  } cases[] = {
      {"another vertex caught", {1, 2, 0}, one, "", std::nullopt, 2},
      {"the start vertex caught", {1, 1, 0}, one, line(3), "Select another one!", TBoxPick::kEmpty},
      {"nothing caught, end differs", {0, -1, 0}, one, line(3), std::nullopt, TBoxPick::kKeep},
      {"nothing caught, end equals start", {0, -1, 0}, one, one, "Select another one!", TBoxPick::kEmpty},
      {"nothing caught, both empty", {0, -1, 0}, "", "", "Select another one!", TBoxPick::kEmpty},
      {"nothing caught, no start", {0, -1, 0}, "", line(2), std::nullopt, TBoxPick::kKeep},
      {"vertex 0 caught, no start", {1, 0, 5}, "", "", std::nullopt, 0},
      {"several caught, both empty", {2, -1, 0}, "", "", "Select only one point!", TBoxPick::kKeep},
  };
  // A single caught vertex is judged by its own line and the old end text does not matter; with
  // nothing caught, the end text is compared instead. Several caught give their own message even
  // when both texts are equal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBoxPick r = PickEndVertex(c.pick, c.startText, c.endText, line);
    EXPECT_EQ(r.Message, c.message);
    EXPECT_EQ(r.Line, c.lineAfter);
  }
  // Three highlighted mesh vertices do not count as a pick: without a skeleton vertex the start
  // box keeps its line and gives no message.
  EXPECT_EQ(PickStartVertex({0, -1, 3}).Line, TBoxPick::kKeep);
  EXPECT_EQ(PickStartVertex({0, -1, 3}).Message, std::nullopt);
}

TEST(Picking, ClickPointLiesInTheViewPlane) {
  const TViewTransform front{kFront, 10, 0, 0, 600, 400};
  // Front runs x leftwards and z upwards from the centre (300, 200): (300 - 290) / 10 = 1 and (200
  // - 180) / 10 = 2. The axis along the line of sight becomes 0.
  EXPECT_EQ(ClickPoint(front, 290, 180), (TVec3{1, 0, 2}));
  const TViewTransform top{kTop, 10, 0, 0, 600, 400};
  // Top shows y to the right and x downwards: 20 / 10 = 2 for y and 10 / 10 = 1 for x.
  EXPECT_EQ(ClickPoint(top, 320, 210), (TVec3{1, 2, 0}));
  EXPECT_EQ(ClickPoint({kPerspective, 10, 0, 0, 600, 400}, 290, 180), std::nullopt);
}

}  // namespace

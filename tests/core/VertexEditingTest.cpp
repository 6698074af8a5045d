/*
 * Checks edits of a skeleton's vertex table, where bones name their two end points by index. A
 * deletion must therefore close the gap in the table and lower the bones' indices together, or
 * refuse and leave both alone. The delete cases compare the result with a copy taken before the
 * call; the other tests cover appending, overwriting in place and the upper limit of the count.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modeller/VertexEditing.h"

namespace {

using TEnds = std::pair<int, int>;

// Vertex i gets the position (i, 10i, -i), so vertex 2 is (2, 20, -2) and no two are alike: one
// that lands in the wrong slot shows by its value.
TSkeleton MakeSkeleton(int vertexCount, const std::vector<TEnds>& bones) {
  TSkeleton s;
  for (int i = 0; i < vertexCount; ++i) s.SkelVertices[i] = {float(i), float(10 * i), float(-i)};
  s.SkelVertexCount = uint16_t(vertexCount);
  for (size_t b = 0; b < bones.size(); ++b) {
    s.Bones[b].StartVertex = uint16_t(bones[b].first);
    s.Bones[b].EndVertex = uint16_t(bones[b].second);
  }
  s.BoneCount = uint16_t(bones.size());
  return s;
}

struct TDeleteCase {
  const char* name;
  int vertexCount;
  std::vector<TEnds> bones;
  int v;
  // Empty both for a deletion and for an index outside the table; countAfter tells the two apart.
  std::optional<std::string> message;
  int countAfter;
  std::vector<TEnds> bonesAfter;
};

TEST(VertexEditing, DeleteRenumbersOrRefuses) {
  const char* refusal = "Bones are connected to this point. Delete them first.";
  // In the middle case vertex 1 goes, so 2 becomes 1 and 3 becomes 2: bone {3, 0} must read {2, 0}
  // afterwards.
  const std::vector<TDeleteCase> cases = {
      {"first of three, bone 1-2", 3, {{1, 2}}, 0, std::nullopt, 2, {{0, 1}}},
      {"middle, bones on both sides", 4, {{0, 2}, {3, 0}, {2, 3}}, 1, std::nullopt, 3, {{0, 1}, {2, 0}, {1, 2}}},
      {"last, unused", 3, {{0, 1}}, 2, std::nullopt, 2, {{0, 1}}},
      {"the only one", 1, {}, 0, std::nullopt, 0, {}},
      {"used as start", 3, {{0, 1}, {2, 0}}, 2, refusal, 3, {{0, 1}, {2, 0}}},
      {"used as end", 3, {{0, 1}}, 1, refusal, 3, {{0, 1}}},
      {"used by a bone from and to itself", 2, {{1, 1}}, 1, refusal, 2, {{1, 1}}},
      {"no line selected", 3, {{1, 2}}, -1, std::nullopt, 3, {{1, 2}}},
      {"past the last", 3, {{1, 2}}, 3, std::nullopt, 3, {{1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSkeleton s = MakeSkeleton(c.vertexCount, c.bones);
    const TSkeleton before = s;
    EXPECT_EQ(DeleteSkelVertex(s, c.v), c.message);
    ASSERT_EQ(int(s.SkelVertexCount), c.countAfter);
    ASSERT_EQ(size_t(s.BoneCount), c.bonesAfter.size());
    for (size_t b = 0; b < c.bonesAfter.size(); ++b) {
      EXPECT_EQ(s.Bones[b].StartVertex, c.bonesAfter[b].first) << "bone " << b;
      EXPECT_EQ(s.Bones[b].EndVertex, c.bonesAfter[b].second) << "bone " << b;
      // the same two points as before
      EXPECT_EQ(s.SkelVertices[s.Bones[b].StartVertex], before.SkelVertices[before.Bones[b].StartVertex]);
      EXPECT_EQ(s.SkelVertices[s.Bones[b].EndVertex], before.SkelVertices[before.Bones[b].EndVertex]);
    }
    // later vertices moved down by one, earlier ones stayed
    const bool deleted = s.SkelVertexCount < c.vertexCount;
    for (int i = 0; i < s.SkelVertexCount; ++i) {
      // With vertex 1 of 4 deleted, slots 1 and 2 must hold the old 2 and 3.
      const int from = deleted && i >= c.v ? i + 1 : i;
      EXPECT_EQ(s.SkelVertices[i], before.SkelVertices[from]) << "vertex " << i;
    }
    // MakeSkeleton leaves the slot at vertexCount unfilled, so the slot a deletion frees must
    // equal an unfilled one, not keep a copy of the last vertex.
    EXPECT_EQ(s.SkelVertices[s.SkelVertexCount], before.SkelVertices[c.vertexCount]) << "slot past the end";
  }
}

TEST(VertexEditing, AddAppendsAndEditStoresInPlace) {
  TSkeleton s = MakeSkeleton(2, {});
  EXPECT_EQ(AddSkelVertex(s, {1.5f, 0, 2}), std::nullopt);
  ASSERT_EQ(s.SkelVertexCount, 3);
  EXPECT_EQ(s.SkelVertices[2], (TVec3{1.5f, 0, 2}));

  const float inf = std::numeric_limits<float>::infinity();
  EditSkelVertex(s, 0, {inf, -inf, 0.1235f});
  EXPECT_EQ(s.SkelVertices[0], (TVec3{inf, -inf, 0.1235f}));
  EXPECT_EQ(s.SkelVertices[1], (TVec3{1, 10, -1}));

  const TSkeleton before = s;
  EditSkelVertex(s, -1, {7, 7, 7});
  EditSkelVertex(s, 3, {7, 7, 7});
  EXPECT_EQ(s.SkelVertices, before.SkelVertices);
  EXPECT_EQ(s.SkelVertexCount, 3);
}

TEST(VertexEditing, The65536thVertexIsRefused) {
  TSkeleton s;
  s.SkelVertexCount = TSkeleton::kMaxSkelVertices - 1;
  EXPECT_TRUE(CanAddSkelVertex(s));
  EXPECT_EQ(AddSkelVertex(s, {1, 2, 3}), std::nullopt);
  EXPECT_EQ(s.SkelVertexCount, 65535);
  EXPECT_EQ(s.SkelVertices[65534], (TVec3{1, 2, 3}));

  // 65535 is the most a 16-bit count can hold; one more would wrap to 0.
  EXPECT_FALSE(CanAddSkelVertex(s));
  EXPECT_EQ(AddSkelVertex(s, {4, 5, 6}), "Too many skeleton vertices!");
  EXPECT_EQ(s.SkelVertexCount, 65535);
  EXPECT_EQ(s.SkelVertices[65535], TVec3{});
}

}  // namespace

/*
 * Exercises the vertex selection flags, which are byte tables indexed by vertex number. Each test
 * marks entries by index, runs one selection call on a fresh TSelectionFlags, then turns the
 * tables back into ascending index lists to compare. CombineChosen gets the closest look, since
 * its returned list and the table it edits must tell the same story.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "modeller/Selection.h"

namespace {

using TList = std::vector<uint16_t>;

// Adds to what is already flagged and checks no bounds, so the table must reach past the largest
// entry, up to 65535 here.
void Set(std::vector<uint8_t>& table, const TList& entries) {
  for (uint16_t i : entries) table[i] = 1;
}

// Any nonzero byte counts as flagged, and the scan order makes the result ascending whatever order
// Set was given.
TList Flagged(const std::vector<uint8_t>& table) {
  TList out;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i]) out.push_back(uint16_t(i));
  return out;
}

TEST(Selection, CombineChosen) {
  const int kMesh = 11;  // not a multiple of eight
  struct TCase {
    const char* name;
    TList chosen, highlighted;
    int op;
    // An empty list differs from nullopt: {1, 2} AND {5, 6} did run and left nothing chosen.
    std::optional<TList> result;  // nullopt: nothing highlighted, nothing changes
  } cases[] = {
      {"AND keeps the caught ones", {1, 2, 3}, {3, 4}, kOpAnd, TList{3}},
      {"OR adds", {1, 2, 3}, {3, 4}, kOpOr, TList{1, 2, 3, 4}},
      {"XOR flips", {1, 2, 3}, {3, 4}, kOpXor, TList{1, 2, 4}},
      {"no operation", {3, 1, 2}, {3, 4}, kOpNone, TList{1, 2, 3}},
      {"unknown operation", {1, 2, 3}, {3, 4}, 7, TList{1, 2, 3}},
      {"AND catching only unchosen ones empties", {1, 2}, {5, 6}, kOpAnd, TList{}},
      {"OR into nothing, last vertex", {}, {0, 10}, kOpOr, TList{0, 10}},
      {"past the mesh is not combined", {12}, {3, 12}, kOpXor, TList{3}},
      {"none highlighted, AND", {1, 2}, {}, kOpAnd, std::nullopt},
      {"none highlighted, XOR", {1, 2}, {}, kOpXor, std::nullopt},
      {"highlighted only past the mesh", {1, 2}, {11, 65535}, kOpAnd, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSelectionFlags f;
    Set(f.MeshVertexChosen, c.chosen);
    Set(f.MeshVertexHighlighted, c.highlighted);
    const TSelectionFlags before = f;
    const auto result = CombineChosen(f, kMesh, c.op);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(f.MeshVertexHighlighted, before.MeshVertexHighlighted);
    if (!result) {
      EXPECT_EQ(f.MeshVertexChosen, before.MeshVertexChosen);
      continue;
    }
    // the flags and the returned list agree, apart from entries past the mesh
    TList flagged;
    // Vertex 12 with a mesh of 11 stays flagged yet is missing from the result, so it is checked
    // against the earlier table instead.
    for (uint16_t v : Flagged(f.MeshVertexChosen)) {
      if (v < kMesh) {
        flagged.push_back(v);
      } else {
        EXPECT_TRUE(before.MeshVertexChosen[v]) << "entry " << v << " past the mesh changed";
      }
    }
    EXPECT_EQ(flagged, *result);
  }
}

TEST(Selection, XorTwiceRestoresTheChoice) {
  TSelectionFlags f;
  Set(f.MeshVertexChosen, {0, 5, 6, 100});
  Set(f.MeshVertexHighlighted, {5, 7, 99, 100, 101});
  const auto before = f.MeshVertexChosen;
  // Vertices 5 and 100 are in both sets and drop out, while 7, 99 and 101 join.
  ASSERT_EQ(CombineChosen(f, 200, kOpXor), (TList{0, 6, 7, 99, 101}));
  ASSERT_EQ(CombineChosen(f, 200, kOpXor), (TList{0, 5, 6, 100}));
  // Compares raw bytes, so restored entries must be exactly 1.
  EXPECT_EQ(f.MeshVertexChosen, before);
}

TEST(Selection, ReleaseClearsSelectionButKeepsTheChoice) {
  TSelectionFlags f;
  // 65535 is the highest uint16_t index, which catches a clear that stops short.
  Set(f.SkelVertexSelected, {0, 65535});
  Set(f.MeshVertexHighlighted, {4, 65535});
  Set(f.MeshVertexChosen, {2, 65535});
  ClearSelectionOnRelease(f);
  EXPECT_EQ(Flagged(f.SkelVertexSelected), TList{});
  EXPECT_EQ(Flagged(f.MeshVertexHighlighted), TList{});
  EXPECT_EQ(Flagged(f.MeshVertexChosen), (TList{2, 65535}));
  ClearChosen(f);
  EXPECT_EQ(Flagged(f.MeshVertexChosen), TList{});
}

TEST(Selection, ListClickSelectsOnlyTheClickedVertex) {
  TSelectionFlags f;
  Set(f.SkelVertexSelected, {1, 3});
  SelectSkelVertex(f, 2);
  EXPECT_EQ(Flagged(f.SkelVertexSelected), TList{2});
  // An index of -1 leaves no vertex selected.
  SelectSkelVertex(f, -1);
  EXPECT_EQ(Flagged(f.SkelVertexSelected), TList{});
}

}  // namespace

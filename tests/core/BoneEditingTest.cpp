/*
 * Checks that adding, editing and deleting bones keep a skeleton's bone table, its links and its
 * body part table in step. MakeSkeleton builds the starting table and Choose sets the flags that
 * AcceptBone turns into links. ExpectBone then reads the stored bone back. The flags are the state
 * shared between the calls: a successful accept clears them, a refused one leaves them as they
 * were, and OpenBoneForEdit fills them from a stored bone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modeller/BoneEditing.h"
#include "support/RigBuilder.h"

namespace {

using TLinks = std::vector<uint16_t>;

// Four skeleton vertices; bones given as (start, end, links, body part).
struct TBoneSpec {
  // Indices into the four skeleton vertices, so 0 to 3.
  int start, end;
  TLinks links;
  int part;
};

// The body part goes into a table of its own beside the bones, under the same index, so bone and
// part can drift apart if only one of the two is moved.
TSkeleton MakeSkeleton(const std::vector<TBoneSpec>& bones) {
  TSkeleton s;
  s.SkelVertexCount = 4;
  for (int i = 0; i < 4; ++i) s.SkelVertices[i] = {float(i), 0, 0};
  s.BodyPartCount = 3;
  for (size_t b = 0; b < bones.size(); ++b) {
    rigbuilder::SetBone(s, int(b), {uint16_t(bones[b].start), uint16_t(bones[b].end), bones[b].links});
    s.BoneBodyPart[b] = uint8_t(bones[b].part);
  }
  s.BoneCount = uint16_t(bones.size());
  return s;
}

// Adds to the flags already set and clears none, so a second call widens the choice.
void Choose(TSelectionFlags& f, const TLinks& vertices) {
  for (uint16_t v : vertices) f.MeshVertexChosen[v] = 1;
}

// Links are compared in order, and the count stored in the bone separately, so a count that
// disagrees with the links shows up as well.
void ExpectBone(const TSkeleton& s, int b, int start, int end, const TLinks& links) {
  SCOPED_TRACE("bone " + std::to_string(b));
  EXPECT_EQ(s.Bones[b].StartVertex, start);
  EXPECT_EQ(s.Bones[b].EndVertex, end);
  EXPECT_EQ(rigbuilder::LinksOf(s, b), links);
  EXPECT_EQ(s.Bones[b].LinkCount, links.size());
}

bool NoneChosen(const TSelectionFlags& f) {
  for (uint8_t c : f.MeshVertexChosen)
    if (c) return false;
  return true;
}

TEST(BoneEditing, AcceptRefusalsChangeNothing) {
  const char* noEnds = "A bone must have start and end!";
  const char* noLinks = "Mesh vertices are supposed to be connected to the skeleton bones!";
  struct TCase {
    const char* name;
    int mode, startLine, endLine;
    TLinks chosen;
    const char* message;
  } cases[] = {
      {"nothing chosen at all", 3, -1, -1, {}, noEnds},
      {"no start", 3, -1, 1, {2}, noEnds},
      {"no end, editing", 4, 0, -1, {2}, noEnds},
      {"start past the vertex table", 3, 4, 1, {2}, noEnds},
      {"no mesh vertex", 3, 0, 1, {}, noLinks},
      {"chosen only past the mesh", 4, 0, 1, {10, 65535}, noLinks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The existing bone has a link and a body part of its own, so that a refused call that writes
    // to it is noticed.
    TSkeleton s = MakeSkeleton({{0, 1, {5}, 2}});
    TSelectionFlags f;
    Choose(f, c.chosen);
    const TSelectionFlags flagsBefore = f;
    // The last argument is the number of mesh vertices: with 10, flags 0 to 9 count and 10 is the
    // first one ignored. The result equals the message only if it holds one, so an accepted bone
    // fails here too.
    EXPECT_EQ(AcceptBone(s, f, static_cast<TEditMode>(c.mode), 0, c.startLine, c.endLine, 10), c.message);
    EXPECT_EQ(s.BoneCount, 1);
    ExpectBone(s, 0, 0, 1, {5});
    EXPECT_EQ(s.BoneBodyPart[0], 2);
    EXPECT_EQ(f.MeshVertexChosen, flagsBefore.MeshVertexChosen) << "the panel stays open with its choice";
  }
}

TEST(BoneEditing, AddTakesLinksAscendingFromTheFlags) {
  TSkeleton s = MakeSkeleton({{0, 1, {5}, 2}});
  s.BoneBodyPart[1] = 3;  // a stale entry must not leak into the new bone
  TSelectionFlags f;
  // Set out of order on purpose: flags keep no order, so the links come out as 0, 4, 7, 9.
  Choose(f, {9, 0, 4, 7, 12});  // 12 lies past the mesh of 10 vertices
  // start and end may be the same vertex when chosen from the lists
  EXPECT_EQ(AcceptBone(s, f, TEditMode::kAddBone, 0, 2, 2, 10), std::nullopt);
  ASSERT_EQ(s.BoneCount, 2);
  ExpectBone(s, 1, 2, 2, {0, 4, 7, 9});
  EXPECT_EQ(s.BoneBodyPart[1], 0);
  // Bone 0 was the index passed in, but adding appends at the end and leaves that bone alone.
  ExpectBone(s, 0, 0, 1, {5});
  EXPECT_TRUE(NoneChosen(f));
}

TEST(BoneEditing, OpenThenAcceptKeepsBoneAndBodyPart) {
  // The links 8, 1, 6 are unsorted, so the stored order shown on opening differs from the
  // ascending order written on accepting.
  TSkeleton s = MakeSkeleton({{0, 1, {5}, 1}, {3, 2, {8, 1, 6}, 3}});
  TSelectionFlags f;
  f.MeshVertexChosen[4] = 1;  // left over: opening sets exactly the links
  auto open = OpenBoneForEdit(s, f, 1);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->StartLine, 3);
  EXPECT_EQ(open->EndLine, 2);
  EXPECT_EQ(open->Links, (TLinks{8, 1, 6})) << "listed in stored order";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.MeshVertexChosen[i] != 0, i == 1 || i == 6 || i == 8) << i;

  EXPECT_EQ(AcceptBone(s, f, TEditMode::kEditBone, 1, open->StartLine, open->EndLine, 10), std::nullopt);
  EXPECT_EQ(s.BoneCount, 2);
  ExpectBone(s, 1, 3, 2, {1, 6, 8});
  EXPECT_EQ(s.BoneBodyPart[1], 3);
  ExpectBone(s, 0, 0, 1, {5});
  EXPECT_EQ(s.BoneBodyPart[0], 1);
  EXPECT_TRUE(NoneChosen(f));

  // With two bones the valid indices are 0 and 1; a refused opening must not set any flags either.
  EXPECT_FALSE(OpenBoneForEdit(s, f, -1));
  EXPECT_FALSE(OpenBoneForEdit(s, f, 2));
  EXPECT_TRUE(NoneChosen(f));
}

TEST(BoneEditing, The65536thBoneIsRefused) {
  TSkeleton s = MakeSkeleton({});
  // Only the count is raised, which leaves room for exactly one more bone, at index 65534.
  s.BoneCount = TSkeleton::kMaxBones - 1;
  TSelectionFlags f;
  Choose(f, {3});
  EXPECT_TRUE(CanAddBone(s));
  EXPECT_EQ(AcceptBone(s, f, TEditMode::kAddBone, 0, 0, 1, 10), std::nullopt);
  EXPECT_EQ(s.BoneCount, 65535);
  ExpectBone(s, 65534, 0, 1, {3});

  // The accept above cleared the flags, so vertex 4 is now the only one chosen. The refusal keeps
  // it, and the edit further down turns it into the bone's link.
  Choose(f, {4});
  EXPECT_FALSE(CanAddBone(s));
  EXPECT_EQ(AcceptBone(s, f, TEditMode::kAddBone, 0, 0, 1, 10), "Too many bones!");
  EXPECT_EQ(s.BoneCount, 65535);
  EXPECT_EQ(s.Bones[65535].LinkCount, 0);
  EXPECT_EQ(f.MeshVertexChosen[4], 1);
  // editing still works with a full table
  EXPECT_EQ(AcceptBone(s, f, TEditMode::kEditBone, 65534, 1, 0, 10), std::nullopt);
  ExpectBone(s, 65534, 1, 0, {4});
}

TEST(BoneEditing, DeleteMovesLaterBonesWithTheirBodyParts) {
  TSkeleton s = MakeSkeleton({{0, 1, {1}, 1}, {1, 2, {2}, 2}, {2, 3, {3}, 3}});
  // Bones 1 and 2 move down to 0 and 1, and entry 2 must be emptied so that a later addition does
  // not inherit its part.
  DeleteBone(s, 0);
  ASSERT_EQ(s.BoneCount, 2);
  ExpectBone(s, 0, 1, 2, {2});
  ExpectBone(s, 1, 2, 3, {3});
  EXPECT_EQ(s.BoneBodyPart[0], 2);
  EXPECT_EQ(s.BoneBodyPart[1], 3);
  EXPECT_EQ(s.BoneBodyPart[2], 0) << "the freed entry";
  EXPECT_EQ(s.Bones[2].LinkCount, 0);
  EXPECT_TRUE(rigbuilder::LinksOf(s, 2).empty());

  TSelectionFlags f;
  Choose(f, {0});
  ASSERT_EQ(AcceptBone(s, f, TEditMode::kAddBone, 0, 0, 3, 10), std::nullopt);
  EXPECT_EQ(s.BoneBodyPart[2], 0) << "a new bone after a deletion has no body part";

  DeleteBone(s, 2);  // the last one
  // The count is 2 again, so -1 and 2 are both outside the table and must change nothing.
  DeleteBone(s, -1);
  DeleteBone(s, 2);
  ASSERT_EQ(s.BoneCount, 2);
  ExpectBone(s, 1, 2, 3, {3});
  EXPECT_EQ(s.BoneBodyPart[1], 3);
}

}  // namespace

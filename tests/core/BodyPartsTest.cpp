/*
 * Checks the edits of a skeleton's body parts: adding, deleting and assigning one to a bone. Names
 * sit in entries 1 to BodyPartCount, and each bone stores the number of its part, with 0 for none.
 * The tests build a skeleton from plain lists, run one edit and read both tables back, since an
 * edit of the names must keep the bones' numbers in step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modeller/BodyParts.h"

namespace {

using TNames = std::vector<std::string>;
using TParts = std::vector<int>;

// The lists count from 0 but body parts from 1, so names[0] becomes part 1. The casts don't check:
// more than 255 names would wrap the count.
TSkeleton MakeSkeleton(const TNames& names, const TParts& boneParts) {
  TSkeleton s;
  for (size_t k = 0; k < names.size(); ++k) s.BodyPartNames[k + 1] = names[k];
  s.BodyPartCount = uint8_t(names.size());
  for (size_t b = 0; b < boneParts.size(); ++b) s.BoneBodyPart[b] = uint8_t(boneParts[b]);
  s.BoneCount = uint16_t(boneParts.size());
  return s;
}

// Stops at the count, so a stale name behind the last one doesn't show here; the delete test looks
// at that entry itself.
TNames Names(const TSkeleton& s) {
  TNames n;
  for (int k = 1; k <= s.BodyPartCount; ++k) n.push_back(s.BodyPartNames[k]);
  return n;
}

TParts BoneParts(const TSkeleton& s) {
  return TParts(s.BoneBodyPart.begin(), s.BoneBodyPart.begin() + s.BoneCount);
}

// Deleting part k lowers each bone number above k by one: with k = 2 the bones {3, 1, 3} become
// {2, 1, 2}. A line outside the table changes nothing and also returns nullopt, so nullopt alone
// doesn't prove a deletion.
TEST(BodyParts, DeleteRenumbersOrRefuses) {
  const char* refusal = "Unable to delete the bodypart! The bones do already belong to it!";
  struct TCase {
    const char* name;
    TNames names;
    TParts bones;
    int k;
    std::optional<std::string> message;
    TNames namesAfter;
    TParts bonesAfter;
  } cases[] = {
      {"first of three, bones in 2 and 3", {"arm", "leg", "head"}, {2, 3, 0}, 1, std::nullopt,
       {"leg", "head"}, {1, 2, 0}},
      {"last, unused", {"arm", "leg", "head"}, {1, 2}, 3, std::nullopt, {"arm", "leg"}, {1, 2}},
      {"middle, bones on both sides", {"arm", "leg", "head"}, {3, 1, 3}, 2, std::nullopt,
       {"arm", "head"}, {2, 1, 2}},
      {"the only one, no bones", {"arm"}, {}, 1, std::nullopt, {}, {}},
      {"used by a bone", {"arm", "leg", "head"}, {0, 2}, 2, refusal, {"arm", "leg", "head"}, {0, 2}},
      {"no line selected", {"arm", "leg"}, {2}, 0, std::nullopt, {"arm", "leg"}, {2}},
      {"past the last", {"arm", "leg"}, {2}, 3, std::nullopt, {"arm", "leg"}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSkeleton s = MakeSkeleton(c.names, c.bones);
    EXPECT_EQ(DeleteBodyPart(s, c.k), c.message);
    EXPECT_EQ(Names(s), c.namesAfter);
    EXPECT_EQ(BoneParts(s), c.bonesAfter);
    EXPECT_EQ(s.BodyPartNames[s.BodyPartCount + 1], "") << "no name left behind the last";
    // every bone still names the same body part
    for (size_t b = 0; b < c.bones.size(); ++b) {
      if (c.bones[b] != 0) {
        // In the first case bone 0 goes from part 2 to part 1, and both name "leg"; the -1 is
        // there because c.names counts from 0.
        EXPECT_EQ(s.BodyPartNames[s.BoneBodyPart[b]], c.names[c.bones[b] - 1]);
      }
    }
  }
}

TEST(BodyParts, The255thCanBeAddedThe256thCannot) {
  TSkeleton s;
  for (int k = 1; k <= 254; ++k) ASSERT_EQ(AddBodyPart(s, "p" + std::to_string(k)), std::nullopt);
  EXPECT_TRUE(CanAddBodyPart(s));
  EXPECT_EQ(AddBodyPart(s, "p255"), std::nullopt);
  EXPECT_EQ(s.BodyPartCount, 255);
  EXPECT_EQ(s.BodyPartNames[255], "p255");
  EXPECT_EQ(s.BodyPartNames[1], "p1");

  EXPECT_FALSE(CanAddBodyPart(s));
  EXPECT_EQ(AddBodyPart(s, "p256"), "Too many body parts!");
  EXPECT_EQ(s.BodyPartCount, 255);
  // A count wrapped from 255 to 0 would have put the new name here.
  EXPECT_EQ(s.BodyPartNames[0], "") << "entry 0 is never used";
}

// An empty name is ignored without a message. Duplicates are allowed, as bones refer to a part by
// number and not by name.
TEST(BodyParts, AddAcceptsAnyNameButNotAnEmptyOne) {
  TSkeleton s = MakeSkeleton({"arm"}, {});
  EXPECT_EQ(AddBodyPart(s, ""), std::nullopt);
  EXPECT_EQ(Names(s), (TNames{"arm"}));
  EXPECT_EQ(AddBodyPart(s, "arm"), std::nullopt);
  EXPECT_EQ(AddBodyPart(s, " \xE9;"), std::nullopt);
  EXPECT_EQ(Names(s), (TNames{"arm", "arm", " \xE9;"}));
}

TEST(BodyParts, AssignStoresOnlyALineThatExists) {
  struct TCase {
    int bone, line;
    TParts after;
  } cases[] = {
      {1, 2, {1, 2, 0}},   // body part 2
      {0, 0, {0, 0, 0}},   // "(Nothing)"
      {2, 1, {1, 0, 1}},
      {0, -1, {1, 0, 0}},  // typed text, no line chosen: the bone keeps its part
      {0, 3, {1, 0, 0}},   // no such line
      {-1, 1, {1, 0, 0}},  // no bone selected
      {3, 1, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bone " << c.bone << " line " << c.line);
    TSkeleton s = MakeSkeleton({"arm", "leg"}, {1, 0, 0});
    AssignBodyPart(s, c.bone, c.line);
    EXPECT_EQ(BoneParts(s), c.after);
    // Entry 3 lies just past the three bones, where BoneParts doesn't look; the case with bone 3
    // would write it if the range check failed.
    EXPECT_EQ(s.BoneBodyPart[3], 0);
  }
}

}  // namespace

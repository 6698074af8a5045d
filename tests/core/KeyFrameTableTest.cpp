#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/AnimData.h"
#include "support/KeyFrameArrays.h"

namespace {

// A table as a reader makes it: key frame k at time 10 k with kCounts[k]
// rotations, rotation j of key frame k turning bone 10 k + j by (k, j, -1). The
// last key frame's rotations are too many to share the table's allocation.
constexpr uint16_t kCounts[] = {2, 0, 3, 300};

TKeyFrameTable ReadTable() {
  TKeyFrameTable table;
  table.ResizeForOverwrite(kCounts);
  for (int k = 0; k < 4; ++k) {
    TKeyFrame& frame = table[k];
    frame.Time = 10 * k;
    for (size_t j = 0; j < frame.RotationCount(); ++j) {
      frame.RotationBones()[j] = uint16_t(10 * k + j);
      frame.RotationAngles()[j] = {float(k), float(j), -1};
    }
  }
  return table;
}

void ExpectReadValues(const TKeyFrameTable& table, const char* where) {
  SCOPED_TRACE(where);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(table[k].Time, 10 * k);
    std::vector<uint16_t> bones;
    for (int j = 0; j < kCounts[k]; ++j) bones.push_back(uint16_t(10 * k + j));
    ASSERT_EQ(BonesOf(table[k]), bones) << k;
    for (size_t j = 0; j < bones.size(); ++j)
      EXPECT_EQ(table[k].RotationAngles()[j], (TBoneAngles{float(k), float(j), -1})) << k << " " << j;
  }
}

// The rotations a table holds for its key frames stay theirs: when the entries
// move as the table grows, when a key frame is copied or moved out of the table
// (and the table is gone), and when one of them gets other rotations.
TEST(KeyFrameTable, RotationsHeldByTheTableStayWithTheirKeyFrames) {
  TKeyFrameTable table = ReadTable();
  ExpectReadValues(table, "as read");

  table[40].Time = 400;  // past the room made: every entry moves
  EXPECT_EQ(table.Size(), 41u);
  ExpectReadValues(table, "after growing");
  EXPECT_EQ(table[39].RotationCount(), 0);

  TKeyFrameTable copy = table;
  ExpectReadValues(copy, "a copy");
  copy[0].RotationAngles()[1] = {9, 9, 9};
  copy[3].RotationAngles()[299] = {9, 9, 9};
  EXPECT_EQ(table[0].RotationAngles()[1], (TBoneAngles{0, 1, -1})) << "a copy has arrays of its own";
  EXPECT_EQ(table[3].RotationAngles()[299], (TBoneAngles{3, 299, -1}));

  auto held = std::make_unique<TKeyFrameTable>(ReadTable());
  TKeyFrame moved = std::move((*held)[2]);
  TKeyFrame copied = (*held)[0];
  TKeyFrame large = std::move((*held)[3]);
  held.reset();
  EXPECT_EQ(large.RotationBones()[299], 329);
  EXPECT_EQ(BonesOf(moved), (std::vector<uint16_t>{20, 21, 22}));
  EXPECT_EQ(moved.RotationAngles()[2], (TBoneAngles{2, 2, -1}));
  EXPECT_EQ(BonesOf(copied), (std::vector<uint16_t>{0, 1}));

  TKeyFrameTable resized = ReadTable();
  resized[2].ResizeRotations(4);
  EXPECT_EQ(BonesOf(resized[2]), (std::vector<uint16_t>{20, 21, 22, 0}));
  EXPECT_EQ(resized[2].RotationAngles()[3], TBoneAngles{});
  resized[0].SetRotations(resized[0].RotationBones().first(1), resized[0].RotationAngles().first(1));
  EXPECT_EQ(BonesOf(resized[0]), (std::vector<uint16_t>{0}));
  EXPECT_EQ(resized[0].RotationAngles()[0], (TBoneAngles{0, 0, -1}));
  resized[1] = resized[2];  // entries of one table, both made
  EXPECT_EQ(BonesOf(resized[1]), (std::vector<uint16_t>{20, 21, 22, 0}));
}

TEST(KeyFrameTable, CopiesTheFirstEntriesAndRefusesEntriesBeyondTheTag) {
  const TKeyFrameTable table = ReadTable();
  TKeyFrameTable first;
  first.CopyFirst(table, 2);
  EXPECT_EQ(first.Size(), 2u);
  EXPECT_EQ(BonesOf(first[0]), (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(first[2].RotationCount(), 0) << "an entry not made reads as an empty key frame";
  first.CopyFirst(first, 1);
  EXPECT_EQ(first.Size(), 1u);
  EXPECT_EQ(BonesOf(first[0]), (std::vector<uint16_t>{0, 1}));

  TKeyFrameTable full;
  EXPECT_NO_THROW(full[255]);
  EXPECT_THROW(full[256], std::out_of_range);
  EXPECT_EQ(full.Size(), 256u);
  const uint16_t bones[] = {1, 2};
  const TBoneAngles angles[] = {{}, {}, {}};
  EXPECT_THROW(TKeyFrame(0, bones, angles), std::logic_error) << "more angles than bones";
}

}  // namespace

// What a RIG load may allocate: the tables whose size does not depend on the tags
// (the tag table, the bone body part table, the mesh and skeleton tables the
// counts ask for), and beside them at most kHeapPerFileByte bytes a byte of the
// file. The fixed part is measured as the load of the same file with every body
// part's tags left out. A file of many empty tags or key frames is the hard case:
// its records are one cell each.
//
// Why 4: a key frame that turns no bone is one 4-byte cell in the file and a
// 16-byte record in memory (its time, its rotation count and the reference to its
// rotations). A tag with key frames adds an 8-byte header to their records, which
// its own cell and theirs more than pay for (8 + 16 K bytes for 4 + 4 K); a rotation
// takes 14 bytes for its 16 in the file, and a tag without key frames nothing
// beyond its slot. So only a file of nothing but empty key frames comes near 4.
#include <gtest/gtest.h>

#include <memory>

#include "files/RigFile.h"
#include "platform/FileIo.h"
#include "support/CountingHeap.h"
#include "support/EmptyRecordRigs.h"

namespace {

constexpr double kHeapPerFileByte = 4;

// The highest heap growth while `bytes` are loaded into empty tables, which are
// made before and not counted.
size_t LoadPeak(const std::vector<uint8_t>& bytes, TAnimData& anim) {
  const size_t before = countingheap::InUse();
  countingheap::ResetPeak();
  EXPECT_TRUE(ParseModelFile(bytes, anim));
  return countingheap::Peak() - before;
}

// The file with every body part's tag count 0 and no tag records.
std::vector<uint8_t> WithoutTags(const std::vector<uint8_t>& bytes) {
  TAnimData anim;
  if (!ParseModelFile(bytes, anim)) throw std::logic_error("not a RIG file");
  anim.TagCounts.fill(0);
  for (auto& slot : anim.TagTable) slot.reset();
  return EncodeRig(anim);
}

TEST(RigLoadMemory, AtMostFourBytesAFileByteBesideTheFixedTables) {
  struct Row {
    const char* name;
    std::vector<uint8_t> file;
    int lastPart, tags, keyFrames;  // what the load must give for its last body part's last tag
  };
  const std::vector<uint8_t> example = ReadWholeFile(MARLO_EXAMPLES "/Character.RIG");
  TAnimData exampleAnim;
  ASSERT_TRUE(ParseModelFile(example, exampleAnim));
  const int exampleLast = exampleAnim.SkinnedModel->Skeleton.BodyPartCount - 1;
  const int exampleTags = exampleAnim.TagCounts[exampleLast];
  ASSERT_GT(exampleTags, 0);
  const Row rows[] = {
      {"255 x 255 empty tags", RigOfEmptyRecords(255, 255, 0), 254, 255, 0},
      {"255 x 255 tags of one empty key frame", RigOfEmptyRecords(255, 255, 1), 254, 255, 1},
      {"255 x 255 tags of 8 empty key frames", RigOfEmptyRecords(255, 255, 8), 254, 255, 8},
      {"the example character", example, exampleLast, exampleTags,
       exampleAnim.Tag(exampleLast, exampleTags - 1)->KeyFrameCount},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    size_t fixed = 0, peak = 0;
    {
      auto anim = std::make_unique<TAnimData>();
      fixed = LoadPeak(WithoutTags(row.file), *anim);
    }
    auto anim = std::make_unique<TAnimData>();
    peak = LoadPeak(row.file, *anim);
    ASSERT_EQ(anim->TagCounts[row.lastPart], row.tags);
    ASSERT_TRUE(anim->Tag(row.lastPart, row.tags - 1));
    EXPECT_EQ(anim->Tag(row.lastPart, row.tags - 1)->KeyFrameCount, row.keyFrames);

    const double perFileByte = double(peak - std::min(peak, fixed)) / double(row.file.size());
    RecordProperty(row.name, std::to_string(perFileByte));
    EXPECT_LE(perFileByte, kHeapPerFileByte)
        << "peak " << peak << " bytes, fixed tables " << fixed << " bytes, file " << row.file.size()
        << " bytes";
  }
}

}  // namespace

// Carrying tags across a skeleton edit: rotations follow their bones, what the
// edit deleted or moved away is dropped and counted, the message that says so,
// and the SKS bytes that hand the model over.
#include "animate/TagCarry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "support/SampleModels.h"

namespace {

// Five bones: 0 and 1 in body part 1 "Arm", 2 and 4 in body part 2 "Leg", 3 in
// none. Arm has tag 0 (1000 ms, key frames at 0 and 500 turning bones 0 and 1)
// and tag 1, added but never confirmed; Leg has tag 0 (300 ms, one key frame at
// 0 turning 2, 3 and 4: bone 3 is outside the body part, as a file may have it).
// Rotation of bone b in key frame k turns by 100 + 10 b + k, +1, +2.
void MakeAnim(TAnimData& anim) {
  anim.SkinnedModel = std::make_unique<TRig>();
  anim.SkinnedModel->Skeleton.BoneCount = 5;
  anim.SkinnedModel->Skeleton.Bones.resize(5);
  const uint8_t parts[] = {1, 1, 2, 0, 2};
  std::copy(std::begin(parts), std::end(parts), anim.SkinnedModel->Skeleton.BoneBodyPart.begin());
  anim.SkinnedModel->Skeleton.BodyPartCount = 2;
  anim.SkinnedModel->Skeleton.BodyPartNames[0 + 1] = "Arm";
  anim.SkinnedModel->Skeleton.BodyPartNames[1 + 1] = "Leg";
  auto frame = [](int32_t time, int k, std::vector<uint16_t> bones) {
    std::vector<TBoneAngles> angles;
    for (uint16_t b : bones) {
      const float a = float(100 + 10 * b + k);
      angles.push_back({a, a + 1, a + 2});
    }
    return TKeyFrame(time, bones, angles);
  };
  anim.TagCounts[0] = 2;
  TTag& arm = anim.Tag(0, 0).emplace();
  arm.Duration = 1000;
  arm.KeyFrameCount = 2;
  arm.KeyFrames[0] = frame(0, 0, {0, 1});
  arm.KeyFrames[1] = frame(500, 1, {0, 1});
  anim.TagCounts[1] = 1;
  TTag& leg = anim.Tag(1, 0).emplace();
  leg.Duration = 300;
  leg.KeyFrameCount = 1;
  leg.KeyFrames[0] = frame(0, 0, {2, 3, 4});
}

// The carried tables as text: per body part number and tag, the length and per
// key frame its time and "bone:first angle" (the other two checked against it).
std::string Shown(const TCarriedTags& c, int parts) {
  std::string out;
  for (int q = 0; q < parts; ++q)
    for (int t = 0; t < c.TagCounts[q]; ++t) {
      out += (out.empty() ? "" : " | ") + std::to_string(q + 1) + "." + std::to_string(t) + " ";
      const std::optional<TTag>& tag = c.TagTable[q * 256 + t];
      if (!tag) {
        out += "none";
        continue;
      }
      out += std::to_string(tag->Duration);
      for (int k = 0; k < tag->KeyFrameCount; ++k) {
        const TKeyFrame& f = tag->KeyFrames[k];
        out += " [" + std::to_string(f.Time);
        for (size_t j = 0; j < f.RotationCount(); ++j) {
          const TBoneAngles& a = f.RotationAngles()[j];
          const bool zero = a == TBoneAngles{};
          const bool whole = a.Angle2 == a.Angle1 + 1 && a.Angle3 == a.Angle1 + 2;
          out += " " + std::to_string(f.RotationBones()[j]) + ":" +
                 (zero ? "0" : whole ? std::to_string(int(a.Angle1)) : "mixed");
        }
        out += "]";
      }
    }
  return out;
}

struct TEdited {
  std::vector<int32_t> boneOrigin;
  std::vector<uint8_t> boneBodyPart;
  std::vector<int32_t> bodyPartOrigin;  // entry 0 unused
};

TCarriedTags Carry(const TAnimData& before, const TEdited& e) {
  return CarryTags(before, {e.boneOrigin, e.boneBodyPart, e.bodyPartOrigin});
}

TEST(TagCarry, RotationsFollowTheirBonesAndWhatWentIsCounted) {
  constexpr int32_t n = -1;
  struct TCase {
    const char* name;
    TEdited edited;
    std::string tags;
    uint64_t deletedRotations, movedRotations, deletedTags;
  };
  const std::string untouched =
      "1.0 1000 [0 0:100 1:110] [500 0:101 1:111] | 1.1 none | 2.0 300 [0 2:120 3:130 4:140]";
  const std::vector<TCase> cases = {
      {"nothing edited", {{0, 1, 2, 3, 4}, {1, 1, 2, 0, 2}, {0, 1, 2}}, untouched, 0, 0, 0},
      {"a bone added to no body part", {{0, 1, 2, 3, 4, n}, {1, 1, 2, 0, 2, 0}, {0, 1, 2}}, untouched, 0, 0, 0},
      {"a body part added", {{0, 1, 2, 3, 4}, {1, 1, 2, 0, 2}, {0, 1, 2, n}}, untouched, 0, 0, 0},
      {"a bone of the tags deleted: the later ones renumbered",
       {{1, 2, 3, 4}, {1, 2, 0, 2}, {0, 1, 2}},
       "1.0 1000 [0 0:110] [500 0:111] | 1.1 none | 2.0 300 [0 1:120 2:130 3:140]", 2, 0, 0},
      {"the bone outside the body part deleted",
       {{0, 1, 2, 4}, {1, 1, 2, 2}, {0, 1, 2}},
       "1.0 1000 [0 0:100 1:110] [500 0:101 1:111] | 1.1 none | 2.0 300 [0 2:120 3:140]", 1, 0, 0},
      {"every bone of a tag deleted: its key frames stay, empty",
       {{2, 3, 4}, {2, 0, 2}, {0, 1, 2}},
       "1.0 1000 [0] [500] | 1.1 none | 2.0 300 [0 0:120 1:130 2:140]", 4, 0, 0},
      {"a bone added to the body part: turned by 0",
       {{0, 1, 2, 3, 4, n}, {1, 1, 2, 0, 2, 1}, {0, 1, 2}},
       "1.0 1000 [0 0:100 1:110 5:0] [500 0:101 1:111 5:0] | 1.1 none | 2.0 300 [0 2:120 3:130 4:140]", 0, 0, 0},
      {"a bone moved to another body part: dropped there, 0 in its new one, in bone order",
       {{0, 1, 2, 3, 4}, {1, 2, 2, 0, 2}, {0, 1, 2}},
       "1.0 1000 [0 0:100] [500 0:101] | 1.1 none | 2.0 300 [0 1:0 2:120 3:130 4:140]", 0, 2, 0},
      {"the bone outside joins the body part: it keeps its angles",
       {{0, 1, 2, 3, 4}, {1, 1, 2, 2, 2}, {0, 1, 2}},
       untouched, 0, 0, 0},
      {"the first body part deleted: its tags dropped, the next renumbered",
       {{0, 1, 2, 3, 4}, {0, 0, 1, 0, 1}, {0, 2}},
       "1.0 300 [0 2:120 3:130 4:140]", 0, 0, 2},
      {"the last body part deleted, its bones deleted too",
       {{0, 1, 3}, {1, 1, 0}, {0, 1}},
       "1.0 1000 [0 0:100 1:110] [500 0:101 1:111] | 1.1 none", 0, 0, 1},
  };
  TAnimData before;
  MakeAnim(before);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCarriedTags carried = Carry(before, c.edited);
    EXPECT_EQ(Shown(carried, int(c.edited.bodyPartOrigin.size()) - 1), c.tags);
    EXPECT_EQ(carried.DeletedBoneRotations, c.deletedRotations);
    EXPECT_EQ(carried.MovedBoneRotations, c.movedRotations);
    EXPECT_EQ(carried.DeletedBodyPartTags, c.deletedTags);
    for (int q = int(c.edited.bodyPartOrigin.size()) - 1; q < 256; ++q) EXPECT_EQ(carried.TagCounts[q], 0);
  }
}

TEST(TagCarry, TheMessageNamesEachKindOnce) {
  struct TCase {
    uint64_t deletedRotations, movedRotations, deletedTags;
    const char* text;
  };
  const TCase cases[] = {
      {0, 0, 0, ""},
      {3, 0, 0, "3 rotations of deleted bones were dropped."},
      {1, 0, 0, "1 rotation of a deleted bone was dropped."},
      {0, 1, 0, "1 rotation of a bone moved to another body part was dropped."},
      {0, 0, 2, "2 tags of deleted body parts were dropped."},
      {0, 0, 1, "1 tag of a deleted body part was dropped."},
      {1, 0, 1, "1 rotation of a deleted bone and 1 tag of a deleted body part were dropped."},
      {3, 2, 1,
       "3 rotations of deleted bones, 2 rotations of bones moved to other body parts and 1 tag of a deleted "
       "body part were dropped."},
  };
  for (const TCase& c : cases) {
    TCarriedTags carried;
    carried.DeletedBoneRotations = c.deletedRotations;
    carried.MovedBoneRotations = c.movedRotations;
    carried.DeletedBodyPartTags = c.deletedTags;
    EXPECT_EQ(DroppedText(carried), c.text);
  }
}

// The SKS bytes of a model are the file it came from, and they hold the whole
// model a RIG file holds besides its identifier and tags.
TEST(TagCarry, TheModelHandedOverIsTheFileItCameFrom) {
  TAnimData small;
  ASSERT_TRUE(ParseSkinnedSkeleton(SmallModelSks(), small));
  EXPECT_EQ(SkeletonFileOf(small), SmallModelSks());

  const std::vector<uint8_t> rig = ReadWholeFile(std::string(MARLO_EXAMPLES) + "/Character.RIG");
  TAnimData model;
  ASSERT_TRUE(ParseModelFile(rig, model));
  TAnimData handedOver;
  ASSERT_TRUE(ParseSkinnedSkeleton(SkeletonFileOf(model), handedOver));
  handedOver.ScriptIdentifier = model.ScriptIdentifier;
  handedOver.TagCounts = model.TagCounts;
  handedOver.TagTable = model.TagTable;
  EXPECT_EQ(EncodeRig(handedOver), rig);
}

}  // namespace

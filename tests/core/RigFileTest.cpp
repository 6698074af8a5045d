/*
 * Checks the reading and writing of RIG model files by encoding sample models with EncodeRig,
 * parsing the bytes with ParseModelFile and comparing the result with the source. Faulty input is
 * made in two ways: RigWithTags puts a hand-written tag section behind a valid body, and other
 * tests cut or overwrite the bytes of a good file. Outcome then turns the parse into a string, so
 * one table can hold accepted files, foreign files and both kinds of error. Expected messages are
 * compared word for word, so a change to the wording of an error shows up here too.
 */
#include "files/RigFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <numbers>

#include "files/CellFile.h"
#include "files/SksFile.h"
#include "platform/Errors.h"
#include "support/CellChecks.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using cellchecks::DiffAnim;

// Folds the ways ParseModelFile can end into one string: true, false for another kind of file, or
// a thrown error. The prefix keeps the two exception types apart, so a truncated file cannot pass
// for a damaged one even if the texts were alike.
std::string Outcome(const std::vector<uint8_t>& bytes) {
  static TAnimData anim;  // reused: the outcome does not depend on it
  try {
    return ParseModelFile(bytes, anim) ? "accepted" : "wrong magic";
  } catch (const TIoError& e) {
    return std::string("io: ") + e.what();
  } catch (const TFormatError& e) {
    return std::string("format: ") + e.what();
  }
}

// A RIG file of the small model (three bones, body part 0 "Arm") with an empty
// identifier and the given tag section.
std::vector<uint8_t> RigWithTags(const std::function<void(TCellWriter&)>& section4) {
  // The model has a single body part, so section4 must write one tag count and then that many
  // tags. The SKS bytes are copied from offset 4 to leave out their own magic, and WriteCells
  // takes its length in cells of four bytes, hence the division.
  const std::vector<uint8_t> sks = SmallModelSks();
  TCellWriter w;
  w.WriteCell(kRigMagic);
  w.WritePackedText("");
  w.WriteCells(sks.data() + 4, (sks.size() - 4) / 4);
  section4(w);
  return w.TakeBytes();
}

// One rotation is four cells: Angle1, Angle2 and Angle3 as floats, here 0, 0 and 1 radian, then
// the bone in the low half of the last cell. A test that writes fewer rotations than its key frame
// announces therefore falls short by 16 bytes for each.
void WriteRotation(TCellWriter& w, uint16_t bone) {
  w.WriteFloat(0), w.WriteFloat(0), w.WriteFloat(1), w.WritePair(bone, 0);
}

TEST(RigFile, SectionFourOfTheWorkedExample) {
  TAnimData anim;
  anim = SmallAnim();
  anim.ScriptIdentifier = "Hero";
  anim.TagCounts[0] = 1;
  TTag& tag = anim.Tag(0, 0).emplace();
  tag.Duration = 1000;
  tag.KeyFrameCount = 1;
  const float rightAngle = static_cast<float>(90 * std::numbers::pi / 180);
  const uint16_t bones[] = {2};
  const TBoneAngles angles[] = {{0, 0, rightAngle}};
  tag.KeyFrames[0] = TKeyFrame(0, bones, angles);
  anim.Tag(0, 1).reset();

  // The magic is a length byte 3 and "RIG". The identifier "Hero" follows as a count of 2 cells,
  // each a length byte and up to three characters: 3 with "Her", then 1 with "o" and two zero
  // bytes of padding.
  std::vector<uint8_t> expected = Hex("03 52 49 47  02 00 00 00  03 48 65 72  01 6F 00 00");
  const std::vector<uint8_t> sks = SmallModelSks();
  expected.insert(expected.end(), sks.begin() + 4, sks.end());  // the SKS body after its magic
  // In order: 1 tag; length 1000 (0x03E8) with 1 key frame; time 0 with 1 rotation; the three
  // angles, the third being a right angle; bone 2. Where a cell holds a pair, its first value is
  // in the low two bytes.
  const std::vector<uint8_t> section4 = Hex(
      "01 00 00 00  E8 03 01 00  00 00 01 00  00 00 00 00  00 00 00 00  DB 0F C9 3F  02 00 00 00");
  expected.insert(expected.end(), section4.begin(), section4.end());
  EXPECT_EQ(EncodeRig(anim), expected);

  TAnimData back;
  ASSERT_TRUE(ParseModelFile(expected, back));
  EXPECT_EQ(std::bit_cast<uint32_t>(back.Tag(0, 0)->KeyFrames[0].RotationAngles()[0].Angle3), 0x3FC90FDBu);
  EXPECT_EQ(back.ScriptIdentifier, "Hero");
}

TEST(RigFile, ReadsBackTheModelItWrote) {
  TAnimData anim;
  anim = SmallAnim();
  // key frames keep their stored order, whatever their times; 65535 ms fits
  TTag& tag = *anim.Tag(0, 0);
  tag.Duration = 65535;
  tag.KeyFrameCount = 3;
  const TKeyFrame second = tag.KeyFrames[1];  // a write past the last entry may move the entries
  tag.KeyFrames[2] = second;
  // 65535 is the largest time 16 bits hold, and the 300 after it is out of order, so a reader that
  // sorted key frames or narrowed their times would fail below.
  tag.KeyFrames[1].Time = 65535;
  tag.KeyFrames[2].Time = 300;
  tag.KeyFrames[2].RotationAngles()[0].Angle1 = std::bit_cast<float>(0x7FC01234u);  // a NaN with a payload
  // Minus zero equals plus zero as a number, and a NaN does not even equal itself, so these two
  // angles can be judged only by their bits.
  tag.KeyFrames[2].RotationAngles()[0].Angle2 = -0.0f;
  anim.ScriptIdentifier = std::string("Held \xE9", 6);

  TAnimData back;
  ASSERT_TRUE(ParseModelFile(EncodeRig(anim), back));
  EXPECT_EQ(DiffAnim(anim, back), "");
  EXPECT_EQ(back.Tag(0, 0)->KeyFrames[1].Time, 65535);
  EXPECT_EQ(back.Tag(0, 0)->KeyFrames[2].Time, 300);
  EXPECT_EQ(back.Tag(0, 1)->Duration, 250);
  EXPECT_EQ(back.Tag(0, 1)->KeyFrameCount, 0);
}

TEST(RigFile, LoadReplacesTheWholeModel) {
  TAnimData anim;
  anim.ScriptIdentifier = "old";
  // Body part 5 has no counterpart in the file about to be loaded. Its count and its filled slot
  // are there to show that loading clears old tags instead of just overwriting those the file
  // names.
  anim.TagCounts[5] = 4;
  anim.Tag(5, 3).emplace();
  TAnimData source;
  source = SmallAnim();
  ASSERT_TRUE(ParseModelFile(EncodeRig(source), anim));
  EXPECT_EQ(anim.ScriptIdentifier, "Hero");
  EXPECT_EQ(anim.TagCounts[5], 0);
  EXPECT_FALSE(anim.Tag(5, 3));
  EXPECT_EQ(anim.TagCounts[0], 2);
  ASSERT_TRUE(anim.Tag(0, 0));
  EXPECT_EQ(anim.Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle1, 0.25f);
  EXPECT_EQ(anim.Pose.BoneAngles, std::vector<TBoneAngles>(3)) << "the pose starts at rest";
  EXPECT_EQ(anim.AnimMaxHeight, 2.0f);
  EXPECT_EQ(DiffAnim(anim, source), "");
}

TEST(RigFile, EveryTruncationIsReadBeyondEndOfFile) {
  TAnimData anim;
  anim = SmallAnim();
  const std::vector<uint8_t> whole = EncodeRig(anim);
  // The sizes run from 0 to one byte short of the whole, including cuts inside a cell. Below four
  // bytes the magic itself is incomplete, which counts as a read error and not as a wrong magic.
  // Surplus bytes after the last tag are ignored, even when they are no whole number of cells.
  for (size_t size = 0; size < whole.size(); ++size)
    EXPECT_EQ(Outcome(std::vector<uint8_t>(whole.begin(), whole.begin() + size)), "io: Read beyond end of file")
        << size;
  std::vector<uint8_t> longer = whole;
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Outcome(longer), "accepted");
}

TEST(RigFile, TheMagicInLowerCaseIsAnotherKind) {
  // The bytes spell "rig" behind the length 3. A foreign magic makes ParseModelFile return false;
  // it does not throw.
  EXPECT_EQ(Outcome(Hex("03 72 69 67 01 00 00 00")), "wrong magic");
}

TEST(RigFile, MalformedFilesAreRefusedWithWhatIsWrong) {
  const std::string eof = "io: Read beyond end of file";
  // Builds a section with one tag of the given number of key frames, each without rotations, so
  // the limit of 256 is tested with nothing else at fault. The inner lambda copies count because
  // it is called after the outer one has returned.
  auto keyFrames = [](int count) {
    return [count](TCellWriter& w) {
      w.WriteByteCount(1);
      w.WritePair(1000, static_cast<uint16_t>(count));
      for (int k = 0; k < count; ++k) w.WritePair(static_cast<uint16_t>(k), 0);
    };
  };
  struct Case {
    const char* name;
    std::function<void(TCellWriter&)> section4;
    std::string outcome;
  } cases[] = {
      {"no tags", [](TCellWriter& w) { w.WriteByteCount(0); }, "accepted"},
      {"256 key frames", keyFrames(256), "accepted"},
      {"257 key frames", keyFrames(257),
       "format: The file is damaged: tag 0 of body part \"Arm\" has 257 key frames, but a tag holds at most 256."},
      {"bone of the last rotation",
       [](TCellWriter& w) {
         // Bones are numbered from 0, so of three bones 2 is the last valid one and 3 the first
         // refused.
         w.WriteByteCount(1), w.WritePair(1000, 1), w.WritePair(0, 2);
         WriteRotation(w, 2), WriteRotation(w, 3);
       },
       "format: The file is damaged: tag 0 of body part \"Arm\" turns bone 3, but there are only 3."},
      {"rotation counts may differ between key frames",
       [](TCellWriter& w) {
         w.WriteByteCount(1), w.WritePair(1000, 2);
         w.WritePair(0, 2), WriteRotation(w, 0), WriteRotation(w, 2);
         w.WritePair(500, 1), WriteRotation(w, 1);
       },
       "accepted"},
      {"a bone of an earlier key frame before a later key frame cut short",
       [](TCellWriter& w) {
         // The second key frame announces three rotations and brings one, yet bone 7 in the first
         // is reported: a key frame's bones are checked before the next key frame is read.
         w.WriteByteCount(1), w.WritePair(1000, 2);
         w.WritePair(0, 1), WriteRotation(w, 7);
         w.WritePair(500, 3), WriteRotation(w, 0);
       },
       "format: The file is damaged: tag 0 of body part \"Arm\" turns bone 7, but there are only 3."},
      {"a key frame cut short before a later one's bone",
       [](TCellWriter& w) {
         // Within one key frame the order is the reverse. Its two rotations need 32 bytes and only
         // 20 are there, so the end of file is reported although bone 9, which does not exist,
         // stands in the part that is present.
         w.WriteByteCount(1), w.WritePair(1000, 2);
         w.WritePair(0, 1), WriteRotation(w, 0);
         w.WritePair(500, 2), WriteRotation(w, 9), w.WriteFloat(0);
       },
       eof},
      {"tag count beyond the end", [](TCellWriter& w) { w.WriteByteCount(200), w.WritePair(0, 0); }, eof},
      {"key frame count beyond the end", [](TCellWriter& w) { w.WriteByteCount(1), w.WritePair(0, 200); }, eof},
      {"rotation count beyond the end",
       [](TCellWriter& w) { w.WriteByteCount(1), w.WritePair(0, 1), w.WritePair(0, 65535), WriteRotation(w, 0); },
       eof},
      {"section 4 missing", [](TCellWriter&) {}, eof},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(RigWithTags(c.section4)), c.outcome) << c.name;
}

// A model file large enough to be read on the shared pool, where the tags are read
// by the lane of the bones while the others copy the mesh: 20000 vertices and
// triangles, 30 bones in 3 body parts, 13 tags a body part of 20 key frames each.
TEST(RigFile, ALargeModelIsReadAsWrittenAndTheFirstErrorInTheFileWins) {
  constexpr uint16_t kVertices = 20000, kBones = 30, kParts = 3;
  rigbuilder::TRigSpec spec;
  for (uint16_t i = 0; i < kVertices; ++i) {
    spec.Vertices.push_back({i * 0.5f, -i * 0.25f, float(i % 97)});
    spec.TexVertices.push_back({(i % 200) / 199.0f, (i / 200) / 99.0f, 0});
    spec.Faces.push_back({i, uint16_t((i + 1) % kVertices), uint16_t((i + 2) % kVertices)});
  }
  for (uint16_t b = 0; b <= kBones; ++b) spec.SkelVertices.push_back({0, 0, b * 0.5f});
  for (uint16_t b = 0; b < kBones; ++b) {
    std::vector<uint16_t> links;
    // Bone b takes vertices b, b + 30, b + 60 and so on, so each vertex is linked to exactly one
    // bone.
    for (int v = b; v < kVertices; v += kBones) links.push_back(uint16_t(v));
    spec.Bones.push_back({b, uint16_t(b + 1), links});
  }
  std::vector<rigbuilder::TTagSpec> tags;
  for (int p = 0; p < kParts; ++p) {
    std::vector<uint16_t> bones;
    for (uint16_t b = 0; b < kBones; ++b)
      if (b % kParts == p) bones.push_back(b);
    spec.Parts.push_back({"Part " + std::to_string(p + 1), bones});
    for (int t = 0; t < 13; ++t) {
      std::vector<int32_t> times;
      std::vector<std::vector<TBoneAngles>> angles;
      for (int k = 0; k < 20; ++k) {
        times.push_back(k * 50);
        angles.emplace_back(bones.size(), TBoneAngles{0.1f * k, -0.2f * t, 0.3f * p});
      }
      tags.push_back({p, rigbuilder::MakeTag(1000 + t, bones, times, angles)});
    }
  }
  const TAnimData anim = rigbuilder::MakeAnim(spec, tags, "Large");
  const std::vector<uint8_t> whole = EncodeRig(anim);

  TAnimData back;
  ASSERT_TRUE(ParseModelFile(whole, back));
  EXPECT_EQ(DiffAnim(anim, back), "");

  // the first index of triangle 0 (after the magic, the identifier's cells, three
  // cells of counts and the vertices), and the bone of the last rotation, the
  // file's last cell
  const size_t firstTriangle = 4 * (1 + PackedTextCells(5) + 3 + 3 * size_t{kVertices});
  const size_t lastBone = whole.size() - 4;
  // Overwrites the low two bytes of the cell at each offset, low byte first: 20000 (0x4E20) is
  // stored as 20 4E.
  auto spoiled = [&](std::initializer_list<size_t> at, uint16_t value) {
    std::vector<uint8_t> bytes = whole;
    for (const size_t i : at) bytes[i] = uint8_t(value), bytes[i + 1] = uint8_t(value >> 8);
    return bytes;
  };
  EXPECT_EQ(Outcome(spoiled({lastBone}, kBones)),
            "format: The file is damaged: tag 12 of body part \"Part 3\" turns bone 30, but there are only 30.");
  // The value 20000 is out of range in both places, as a vertex and as a bone. The triangle must
  // be the one reported because it comes earlier in the file, whichever lane meets its error
  // first.
  EXPECT_EQ(Outcome(spoiled({firstTriangle, lastBone}, kVertices)),
            "format: The file is damaged: triangle 0 refers to vertex 20000, but there are only 20000.");
}

TEST(RigFile, AnUnconfirmedTagIsSavedEmpty) {
  TAnimData anim;
  anim = SmallAnim();
  anim.TagCounts[0] = 3;  // tag 2 was added but never confirmed
  const std::vector<uint8_t> bytes = EncodeRig(anim);
  // The count of 3 includes the empty slot, so a tag must still be written for it: one zero cell,
  // meaning length 0 and no key frames. Reading it back fills the slot with an empty tag.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Hex("00 00 00 00"));
  TAnimData back;
  ASSERT_TRUE(ParseModelFile(bytes, back));
  ASSERT_TRUE(back.Tag(0, 2));
  EXPECT_EQ(back.Tag(0, 2)->Duration, 0);
  EXPECT_EQ(back.Tag(0, 2)->KeyFrameCount, 0);
}

TEST(RigFile, AModelWithoutBodyPartsEndsAfterTheirCount) {
  TAnimData anim;
  anim = SmallAnim();
  anim.SkinnedModel->Skeleton.BodyPartCount = 0;
  // The bones' part numbers are cleared along with the count, so that no bone refers to a body
  // part that is gone.
  std::fill(anim.SkinnedModel->Skeleton.BoneBodyPart.begin(), anim.SkinnedModel->Skeleton.BoneBodyPart.end(), 0);
  anim.ScriptIdentifier = "";
  const std::vector<uint8_t> bytes = EncodeRig(anim);
  // magic, the empty identifier (2 cells), then the body up to P = 0
  const std::vector<uint8_t> sks = SmallModelSks();
  const size_t bodyCells = (sks.size() - 4) / 4 - 3;  // less "Arm"'s three cells
  EXPECT_EQ(bytes.size(), 4 * (1 + 2 + bodyCells));
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Hex("00 00 00 00"));
}

TEST(RigFile, ExtensionRule) {
  // The rule looks at the last three letters, in capitals and without regard to a dot: "modelRIG"
  // is kept, while "model.rig" gets a second extension.
  const std::pair<const char*, const char*> cases[] = {
      {"model", "model.RIG"}, {"model.RIG", "model.RIG"}, {"model.rig", "model.rig.RIG"},
      {"modelRIG", "modelRIG"}, {"", ".RIG"},
  };
  for (const auto& [chosen, used] : cases) EXPECT_EQ(RigExtensionRule(chosen), used) << chosen;
}

}  // namespace

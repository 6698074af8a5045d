// The key frame commands of the open tag (copy, paste, delete, move): the exact
// key frames after each, on the table and through the document, and the RIG
// file saved afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "animate/AnimationDocument.h"
#include "animate/TagEditing.h"
#include "files/RigFile.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

// Runs key frame commands on small tags and compares the whole table of key frames afterwards,
// order included, not just the one that changed. TagOf turns a plain list of frames into a tag, a
// command changes it, and Frames reads it back into the same plain form. Outcome flattens the
// result structs to strings so that one table can drive paste, delete and move alike. The last
// test sends the commands through a document instead: open, edit the tag, confirm it, save, then
// compare the file's bytes and undo everything.
static void PrintTo(const TBoneAngles& a, std::ostream* os) {
  *os << "{" << a.Angle1 << ", " << a.Angle2 << ", " << a.Angle3 << "}";
}

namespace {

// A key frame as the tables compare: its time and the angles of the bones 0 and 2.
struct TFrame {
  int32_t Time = 0;
  std::vector<TBoneAngles> Angles;
  friend bool operator==(const TFrame&, const TFrame&) = default;
  // A friend, so that gtest finds it by the argument's type and failed comparisons show times and
  // angles instead of raw bytes.
  friend void PrintTo(const TFrame& f, std::ostream* os) {
    *os << f.Time << ":";
    for (const TBoneAngles& a : f.Angles) PrintTo(a, os);
  }
};

// The order counts: the first angles in each TFrame belong to bone 0, the second to bone 2, and
// Frames checks the bones in this order.
const std::vector<uint16_t> kBones = {0, 2};  // the small rig's body part "Arm"

// Reads only the used slots and keeps them in table order, which is the order of making and not of
// time: kThree comes back as 0, 500, 250.
std::vector<TFrame> Frames(const TTag& tag) {
  std::vector<TFrame> frames;
  for (int k = 0; k < UsedKeyFrames(tag); ++k) {
    const TKeyFrame& f = tag.KeyFrames[k];
    EXPECT_EQ(std::vector<uint16_t>(f.RotationBones().begin(), f.RotationBones().end()), kBones) << k;
    frames.push_back({f.Time, {f.RotationAngles().begin(), f.RotationAngles().end()}});
  }
  return frames;
}

// The list must not be longer than TTag::kMaxKeyFrames, since the loop checks no bound. An empty
// list gives a tag without key frames.
TTag TagOf(int32_t duration, const std::vector<TFrame>& frames) {
  TTag tag;
  tag.Duration = duration;
  tag.KeyFrameCount = uint16_t(frames.size());
  for (size_t k = 0; k < frames.size(); ++k) tag.KeyFrames[k] = TKeyFrame(frames[k].Time, kBones, frames[k].Angles);
  return tag;
}

const std::vector<TBoneAngles> kRest = {{0, 0, 0}, {0, 0, 0}};
const TFrame kA{0, {{1, 0, 0}, {0, 1, 0}}};
const TFrame kB{500, {{3, 0, -2}, {0, 0, 4}}};
const TFrame kC{250, {{1, 2, 0}, {5, 0, 0}}};
// made in this order: the key frame at 0, then 500, then 250
const std::vector<TFrame> kThree = {kA, kB, kC};

const TKeyFrameClip kClip2{{2}, {{7, 7, 7}}};           // bone 2 alone
// The first angles go to bone 2 and the second to bone 0, so pasting must match by bone number:
// the expected frame reads {-1, 0, 1}, {7, 7, 7}.
const TKeyFrameClip kClipBoth{{2, 0}, {{7, 7, 7}, {-1, 0, 1}}};  // in another order

std::string Outcome(const TStoreResult& r) {
  switch (r.Outcome) {
    case TStoreOutcome::kUpdated: return "updated " + std::to_string(r.KeyFrame);
    case TStoreOutcome::kCreatedFirst: return "first " + std::to_string(r.KeyFrame);
    case TStoreOutcome::kCreated: return "created " + std::to_string(r.KeyFrame);
    case TStoreOutcome::kNotInitialized: return r.Message + (r.MovePositionTo0 ? " to 0" : "");
    case TStoreOutcome::kTooManyKeyFrames: return r.Message;
    // The message is appended so that a row expecting plain "no bone" also requires the message to
    // be empty.
    case TStoreOutcome::kNoBone: return "no bone" + r.Message;
  }
  return "?";
}

std::string Outcome(const TDeleteResult& r) {
  switch (r.Outcome) {
    case TDeleteOutcome::kNone: return "none";
    case TDeleteOutcome::kRemoved: return "removed " + std::to_string(r.KeyFrame);
    case TDeleteOutcome::kRested: return "rested " + std::to_string(r.KeyFrame);
  }
  return "?";
}

TEST(KeyFrameCommands, ExactKeyFramesAfterEachCommand) {
  using TCommand = std::function<std::string(TTag&)>;
  const auto paste = [](int32_t p, const TKeyFrameClip& clip) -> TCommand {
    // Captured by copy, because the position and the clip passed in are gone by the time the row's
    // command runs.
    return [=](TTag& t) { return Outcome(PasteKeyFrame(t, p, 1000, kBones, clip)); };
  };
  const auto remove = [](int32_t p) -> TCommand {
    return [=](TTag& t) { return Outcome(DeleteKeyFrame(t, p)); };
  };
  const auto move = [](int32_t from, int32_t to) -> TCommand {
    // MoveKeyFrame gives the index of the moved key frame, or -1 when it refuses; a move changes
    // the time but not the index.
    return [=](TTag& t) { return "moved " + std::to_string(MoveKeyFrame(t, from, to, 1000)); };
  };
  // The times run from 0 to 255, so the paste at 300 meets no existing key frame and would need
  // one slot more than the table has.
  std::vector<TFrame> full;  // 256 key frames, one every ms
  for (int32_t t = 0; t < TTag::kMaxKeyFrames; ++t) full.push_back({t, kRest});
  struct Row {
    const char* name;
    std::vector<TFrame> tag;
    TCommand command;
    std::string outcome;
    std::vector<TFrame> after;  // the same as before when empty and the outcome refuses
  };
  // Neighbours are found by time, not by table order. A paste at 375 lies halfway between kC at
  // 250 and kB at 500, so bone 0 gets the mean of {1, 2, 0} and {3, 0, -2}, which is {2, 1, -1}.
  // At 900 the angles held are those of kB, the latest in time, although kC is last in the table.
  // A new key frame is appended whatever its time, hence index 3.
  const Row rows[] = {
      {"paste onto a key frame: only the bones the clip turns", kThree, paste(500, kClip2), "updated 1",
       {kA, {500, {{3, 0, -2}, {7, 7, 7}}}, kC}},
      {"paste by bone, whatever the clip's order", kThree, paste(0, kClipBoth), "updated 0",
       {{0, {{-1, 0, 1}, {7, 7, 7}}}, kB, kC}},
      {"paste between key frames: the others interpolated", kThree, paste(375, kClip2), "created 3",
       {kA, kB, kC, {375, {{2, 1, -1}, {7, 7, 7}}}}},
      {"paste after the last key frame: the others held", kThree, paste(900, kClip2), "created 3",
       {kA, kB, kC, {900, {{3, 0, -2}, {7, 7, 7}}}}},
      {"paste into an empty tag at 0", {}, paste(0, kClip2), "first 0", {{0, {{0, 0, 0}, {7, 7, 7}}}}},
      {"paste into an empty tag later", {}, paste(10, kClip2), std::string(kTagNotInitialized) + " to 0", {}},
      {"paste of other bones", kThree, paste(500, TKeyFrameClip{{1, 5}, {{1, 1, 1}, {2, 2, 2}}}), "no bone",
       kThree},
      {"paste of other bones, no key frame there", kThree, paste(600, TKeyFrameClip{{1}, {{1, 1, 1}}}), "no bone",
       kThree},
      {"paste into a full tag", full, paste(300, kClip2), kTooManyKeyFrames, full},
      {"delete: the later ones move down", kThree, remove(500), "removed 1", {kA, kC}},
      {"delete the last one made", kThree, remove(250), "removed 2", {kA, kB}},
      {"delete at 0: it stays, at the rest", kThree, remove(0), "rested 0", {{0, kRest}, kB, kC}},
      {"delete at 0 of the only key frame", {kA}, remove(0), "rested 0", {{0, kRest}}},
      {"delete where there is none", kThree, remove(100), "none", kThree},
      {"move", kThree, move(500, 800), "moved 1", {kA, {800, kB.Angles}, kC}},
      {"move past the one before it", kThree, move(500, 100), "moved 1", {kA, {100, kB.Angles}, kC}},
      {"move to the tag's end", kThree, move(250, 1000), "moved 2", {kA, kB, {1000, kC.Angles}}},
      {"move past the end", kThree, move(250, 1001), "moved -1", kThree},
      {"move onto another key frame", kThree, move(500, 250), "moved -1", kThree},
      {"move onto the one at 0", kThree, move(250, 0), "moved -1", kThree},
      {"move the one at 0", kThree, move(0, 100), "moved -1", kThree},
      {"move where there is none", kThree, move(100, 200), "moved -1", kThree},
      {"move below 0", kThree, move(250, -1), "moved -1", kThree},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TTag tag = TagOf(1000, row.tag);
    EXPECT_EQ(row.command(tag), row.outcome);
    // The list is compared as it stands, so a refused command's row repeats its starting frames,
    // and an empty list means that the tag must have none.
    EXPECT_EQ(Frames(tag), row.after);
    EXPECT_EQ(tag.Duration, 1000);
  }
}

TEST(KeyFrameCommands, CopyTakesTheKeyFrameAtThePositionOnly) {
  const TTag tag = TagOf(1000, kThree);
  // The extra parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(CopyKeyFrame(tag, 250), (TKeyFrameClip{kBones, kC.Angles}));
  // One past a key frame finds nothing: the time must match exactly, with no nearest or
  // interpolated frame.
  EXPECT_EQ(CopyKeyFrame(tag, 251), std::nullopt);
  EXPECT_EQ(CopyKeyFrame(TTag{}, 0), std::nullopt);
}

// A removed key frame put back where it was gives the table it was taken from.
TEST(KeyFrameCommands, ARemovedKeyFrameGoesBackInPlace) {
  // 500 sits at index 1, so putting it back must shift kC up again; 250 is the last entry, so it
  // goes back at the end.
  for (const int32_t at : {500, 250}) {
    TTag tag = TagOf(1000, kThree);
    TKeyFrame removed;
    const TDeleteResult r = DeleteKeyFrame(tag, at, &removed);
    ASSERT_EQ(r.Outcome, TDeleteOutcome::kRemoved);
    EXPECT_EQ(removed.Time, at);
    InsertKeyFrame(tag, r.KeyFrame, std::move(removed));
    EXPECT_EQ(Frames(tag), kThree) << at;
  }
}

// Through the document: tag 0 of the small model opened, the commands made at
// the window's places, the tag stored with OK and saved; the file holds the
// key frames the table says, and undoing everything gives the file as opened.
TEST(KeyFrameCommands, TheSavedFileHoldsTheKeyFramesAfterTheCommands) {
  const TFrame k0{0, {{0, 0, -1}, {0, 1.5f, 0}}};
  const TFrame k500{500, {{0.25f, 0, -1}, {0, 1.5f, 0}}};
  struct Row {
    const char* name;
    std::function<void(TAnimationDocument&)> commands;
    std::vector<TFrame> stored;
  };
  const auto at = [](int32_t p) { return TAnimPlace{p, -1, 0}; };
  const Row rows[] = {
      {"copy 500, paste at 0",
       [&](TAnimationDocument& d) {
         // A failed ASSERT here leaves only the lambda; the row still goes on to confirm and save.
         ASSERT_TRUE(d.CopyKeyFrame(500));
         d.PasteKeyFrame(at(0));
       },
       {{0, k500.Angles}, k500}},
      {"copy 0, paste at 750, move 500 to 900, delete at 0",
       [&](TAnimationDocument& d) {
         // The paste appends 750 at index 2, the move keeps index 1 while its time becomes 900,
         // and the delete at 0 only resets the angles. The stored order is therefore 0, 900, 750.
         d.CopyKeyFrame(0);
         d.PasteKeyFrame(at(750));
         ASSERT_TRUE(d.MoveKeyFrame(at(500), 900));
         d.DeleteKeyFrame(at(0));
       },
       {{0, kRest}, {900, k500.Angles}, {750, k0.Angles}}},
      {"delete 500, then paste the copy of 500 where it was",
       [&](TAnimationDocument& d) {
         // The copy has to come before the delete, as the key frame is gone afterwards; the clip
         // outlives it.
         d.CopyKeyFrame(500);
         d.DeleteKeyFrame(at(500));
         d.PasteKeyFrame(at(500));
       },
       // made again, from the copy
       {k0, k500}},
      {"a move past the length of the tag refused",
       [&](TAnimationDocument& d) { EXPECT_FALSE(d.MoveKeyFrame(at(500), 1001)); }, {k0, k500}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    const std::string path = dir.Path("small.RIG");
    const std::vector<uint8_t> opened = EncodeRig(SmallAnim());
    TTempDir::Write(path, opened);
    TAnimationDocument doc;
    ASSERT_TRUE(doc.OpenModel(opened, path));
    ASSERT_TRUE(doc.EditTag(0, 0, at(0)).Opened);
    row.commands(doc);
    // The commands work on the open tag, so it is confirmed before the save writes the model.
    ASSERT_TRUE(doc.ConfirmTag(at(0)));
    ScriptedDialogs dialogs;
    ASSERT_TRUE(doc.Save(dialogs));

    std::vector<rigbuilder::TTagSpec> tags = SmallTags();
    // Only tag 0 is replaced, so the comparison of the whole file also shows that the other tags
    // and the rig came through unchanged.
    tags[0].Tag = TagOf(1000, row.stored);
    EXPECT_EQ(TTempDir::Read(path), rigbuilder::RigOf(SmallRig(), std::move(tags), "Hero"));
    while (doc.CanUndo()) doc.Undo();
    // Checks the model in memory after the undos; the saved file is not read again.
    EXPECT_EQ(EncodeRig(doc.Anim()), opened);
  }
}

}  // namespace

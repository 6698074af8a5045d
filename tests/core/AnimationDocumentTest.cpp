// The animation editor's document: every edit undone and redone exactly (the
// tables, the open tag, the duration field and the saved bytes), edits that
// record nothing, typing as one edit, and what a step keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "animate/AnimationDocument.h"
#include "files/RigFile.h"
#include "support/CellChecks.h"
#include "support/SampleModels.h"

// The tables themselves, for the one test that breaks them beside the document.
struct TAnimationDocumentTablesForTest {
  static TAnimData& Of(TAnimationDocument& doc) { return doc.anim_; }
};

namespace {

// ---- the whole state of a document, deep-copied for comparing

TAnimData CopyAnim(const TAnimData& from) {
  TAnimData to;
  if (from.SkinnedModel) to.SkinnedModel = std::make_unique<TRig>(*from.SkinnedModel);
  to.AnimMaxHeight = from.AnimMaxHeight;
  to.Pose = from.Pose;
  to.TagCounts = from.TagCounts;
  to.TagTable = from.TagTable;
  to.ScriptIdentifier = from.ScriptIdentifier;
  return to;
}

struct TSnapshot {
  TAnimData Anim;
  TTagEditState Tags;
  bool TagOpen = false;
  TDurationState Duration;
  std::vector<uint8_t> Rig;
};

TSnapshot Snap(const TAnimationDocument& doc) {
  return {CopyAnim(doc.Anim()), doc.Tags(), doc.TagOpen(), doc.Duration(), EncodeRig(doc.Anim())};
}

// What differs, "" when nothing does.
std::string Diff(const TAnimationDocument& doc, const TSnapshot& s) {
  if (std::string d = cellchecks::DiffAnim(doc.Anim(), s.Anim); !d.empty()) return d;
  if (doc.Tags().CurrentBodyPart != s.Tags.CurrentBodyPart) return "CurrentBodyPart";
  if (doc.Tags().CurrentTag != s.Tags.CurrentTag) return "CurrentTag";
  if (std::string d = cellchecks::DiffTags(&doc.Tags().EditedTag, &s.Tags.EditedTag); !d.empty())
    return "EditedTag." + d;
  if (doc.Tags().ListedBones != s.Tags.ListedBones) return "ListedBones";
  if (doc.TagOpen() != s.TagOpen) return "TagOpen";
  if (doc.Duration().Text != s.Duration.Text) return "Duration.Text";
  if (doc.Duration().ScrollMax != s.Duration.ScrollMax) return "Duration.ScrollMax";
  if (EncodeRig(doc.Anim()) != s.Rig) return "RIG bytes";
  return "";
}

TAnimPlace At(int32_t position, int boneLine = -1, int tagLine = -1) {
  return {position, boneLine, tagLine};
}

// A document opened on the small RIG model: body part 0 "Arm" with the bones 0
// and 2; tag 0 of 1000 ms with key frames at 0 and 500, tag 1 of 250 ms without.
class AnimationDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Open(doc_)); }

  static bool Open(TAnimationDocument& doc) {
    return doc.OpenModel(EncodeRig(SmallAnim()), "small.RIG");
  }

  TAnimationDocument doc_;
};

// One row per kind of edit and the states it starts from. Each edit must record
// exactly one step; undo must give back the state before (tables, open tag,
// duration field, saved bytes) and the place where it was made, redo the state
// after; twice, so that a step that loses what it holds on the way shows.
TEST_F(AnimationDocumentTest, EveryEditIsUndoneAndRedoneExactly) {
  using TSetUp = std::function<void(TAnimationDocument&)>;
  using TEdit = std::function<void(TAnimationDocument&, const TAnimPlace&)>;
  struct Row {
    const char* name;
    TSetUp setUp;  // its edits are steps of their own, made before the one tested
    TEdit edit;
    TAnimPlace place;  // where the window stands when the edit is made
  };
  const auto edit0 = [](TAnimationDocument& d) { d.EditTag(0, 0, At(0, -1, 0)); };
  const auto add = [](TAnimationDocument& d, const TAnimPlace& p) { d.AddTag(0, p); };
  const auto ok = [](TAnimationDocument& d, const TAnimPlace& p) { d.ConfirmTag(p); };
  const Row rows[] = {
      {"add on a fresh document", {}, add, At(0)},
      {"add after an earlier tag was confirmed",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.ConfirmTag(At(0, 1, 0));
       },
       add, At(0, 1, 0)},
      {"edit a tag with key frames", {},
       [](TAnimationDocument& d, const TAnimPlace& p) { d.EditTag(0, 0, p); }, At(37, -1, 0)},
      {"edit a tag without key frames", {},
       [](TAnimationDocument& d, const TAnimPlace& p) { d.EditTag(0, 1, p); }, At(0, -1, 1)},
      {"duration, the position pulled down", edit0,
       [](TAnimationDocument& d, const TAnimPlace& p) { d.SetDuration("300", p); }, At(800, 0, 0)},
      {"negative duration: text kept, range kept", edit0,
       [](TAnimationDocument& d, const TAnimPlace& p) { d.SetDuration("-5", p); }, At(10, 0, 0)},
      {"empty duration", edit0,
       [](TAnimationDocument& d, const TAnimPlace& p) { d.SetDuration("", p); }, At(10)},
      {"angle updates a key frame", edit0,
       [](TAnimationDocument& d, const TAnimPlace& p) { d.ChangeBoneAngle(p, 10, 20, -30); },
       At(500, 0, 0)},
      {"angle makes key frame 0",
       [&](TAnimationDocument& d) {
         add(d, At(0));
         d.SetDuration("1000", At(0));
       },
       [](TAnimationDocument& d, const TAnimPlace& p) { d.ChangeBoneAngle(p, 0, 7, 0); }, At(0, 1)},
      {"angle makes a key frame between two", edit0,
       [](TAnimationDocument& d, const TAnimPlace& p) { d.ChangeBoneAngle(p, 0, 5, 0); },
       At(250, 1, 0)},
      {"OK replaces a record, one key frame changed",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.ChangeBoneAngle(At(500, 0, 0), 1, 2, 3);
       },
       ok, At(500, 0, 0)},
      {"OK replaces a record, nothing changed", edit0, ok, At(700, 1, 0)},
      {"OK stores a new tag with key frames",
       [&](TAnimationDocument& d) {
         add(d, At(0));
         d.SetDuration("800", At(0));
         d.ChangeBoneAngle(At(0, 0), 4, 0, 0);
         d.ChangeBoneAngle(At(400, 1), 0, 0, 9);
       },
       ok, At(400, 1)},
      {"OK of a new tag while the field reads 0: the range stays",
       [&](TAnimationDocument& d) { add(d, At(0)); }, ok, At(60)},
      {"OK where the record does not hold the open tag bit for bit",  // bones of its own
       [&](TAnimationDocument& d) {
         // ten bones; tag 0's key frame 1 turns bones of its own, key frame 0 one
         // bone more than the body part lists
         rigbuilder::TRigSpec rig = SmallRig();
         for (int b = 3; b < 10; ++b) rig.Bones.push_back({0, 1, {}});
         std::vector<rigbuilder::TTagSpec> tags = SmallTags();
         TTag& tag = tags[0].Tag;
         tag.KeyFrames[1] = TKeyFrame(500, std::vector<uint16_t>{7, 9},
                                   std::vector<TBoneAngles>{{0.25f, 0, -1}, {0, 1.5f, 0}});
         tag.KeyFrames[0] = TKeyFrame(0, std::vector<uint16_t>{0, 2, 5},
                                   std::vector<TBoneAngles>{{0, 0, -1}, {0, 1.5f, 0}, {1, 2, 3}});
         ASSERT_TRUE(d.OpenModel(rigbuilder::RigOf(rig, std::move(tags), "Hero"), "small.RIG"));
         edit0(d);
       },
       ok, At(0)},
      {"paste onto a key frame",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.CopyKeyFrame(500);
       },
       [](TAnimationDocument& d, const TAnimPlace& p) { d.PasteKeyFrame(p); }, At(0, 1, 0)},
      {"paste makes a key frame",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.CopyKeyFrame(0);
       },
       [](TAnimationDocument& d, const TAnimPlace& p) { d.PasteKeyFrame(p); }, At(250, 1, 0)},
      {"delete a key frame made before another",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.ChangeBoneAngle(At(250, 1, 0), 0, 5, 0);
       },
       [](TAnimationDocument& d, const TAnimPlace& p) { d.DeleteKeyFrame(p); }, At(500, 0, 0)},
      {"delete at 0: the rest", edit0, [](TAnimationDocument& d, const TAnimPlace& p) { d.DeleteKeyFrame(p); },
       At(0, -1, 0)},
      {"move a key frame", edit0, [](TAnimationDocument& d, const TAnimPlace& p) { d.MoveKeyFrame(p, 800); },
       At(500, 1, 0)},
      {"mirror a key frame", edit0, [](TAnimationDocument& d, const TAnimPlace& p) { d.MirrorKeyFrame(p); },
       At(0, 0, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TAnimationDocument doc;
    ASSERT_TRUE(Open(doc));
    if (row.setUp) row.setUp(doc);
    doc.EndTyping();
    const TSnapshot before = Snap(doc);
    const size_t steps = doc.History().Size();
    row.edit(doc, row.place);
    ASSERT_EQ(doc.History().Size(), steps + 1);
    const TSnapshot after = Snap(doc);
    ASSERT_NE(Diff(doc, before), "") << "a step that changes nothing";
    const TAnimPlace placeAfter = doc.History().NextUndo()->After;

    for (int round = 0; round < 2; ++round) {
      const TAnimShown undone = doc.Undo();
      ASSERT_TRUE(undone.Applied);
      EXPECT_EQ(Diff(doc, before), "") << "undo, round " << round;
      EXPECT_EQ(undone.Place, row.place);
      const TAnimShown redone = doc.Redo();
      ASSERT_TRUE(redone.Applied);
      EXPECT_EQ(Diff(doc, after), "") << "redo, round " << round;
      EXPECT_EQ(redone.Place, placeAfter);
    }
    EXPECT_FALSE(doc.CanRedo());
  }
}

// Angles are compared as their bits: turning -0 into 0 is a change, undone
// exactly, and a NaN in a key frame the edit left alone comes back as it was.
TEST_F(AnimationDocumentTest, AnglesComeBackBitForBit) {
  std::vector<rigbuilder::TTagSpec> tags = SmallTags();
  TTag& stored = tags[0].Tag;
  stored.KeyFrames[0].RotationAngles()[0] = {-0.0f, 0, 0};
  stored.KeyFrames[1].RotationAngles()[1].Angle3 = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(doc_.OpenModel(rigbuilder::RigOf(SmallRig(), std::move(tags), "Hero"), "small.RIG"));
  doc_.EditTag(0, 0, At(0));
  doc_.ChangeBoneAngle(At(0, 0), 0, 0, 0);
  ASSERT_EQ(doc_.History().Size(), 2u) << "-0 became 0";
  const TSnapshot open = Snap(doc_);
  doc_.ConfirmTag(At(0, 0));
  EXPECT_FALSE(std::signbit(doc_.Anim().Tag(0, 0)->KeyFrames[0].RotationAngles()[0].Angle1));
  doc_.Undo();
  EXPECT_EQ(Diff(doc_, open), "");
  doc_.Undo();
  EXPECT_TRUE(std::signbit(doc_.Tags().EditedTag.KeyFrames[0].RotationAngles()[0].Angle1));
  EXPECT_TRUE(std::signbit(doc_.Anim().Tag(0, 0)->KeyFrames[0].RotationAngles()[0].Angle1));
  EXPECT_TRUE(std::isnan(doc_.Anim().Tag(0, 0)->KeyFrames[1].RotationAngles()[1].Angle3));
}

// A session of edits of every kind, then undone to the start and redone to the
// end, compared with the state after each edit on the way.
TEST_F(AnimationDocumentTest, ASessionIsWalkedBackAndForth) {
  std::vector<TSnapshot> states;
  std::vector<TAnimPlace> places;
  states.push_back(Snap(doc_));
  const auto made = [&](const TAnimPlace& before) {
    doc_.EndTyping();
    states.push_back(Snap(doc_));
    places.push_back(before);
  };
  doc_.AddTag(0, At(0)), made(At(0));
  doc_.SetDuration("1000", At(0)), made(At(0));
  doc_.ChangeBoneAngle(At(0, 0), 30, 0, 0), made(At(0, 0));
  doc_.ChangeBoneAngle(At(1000, 0), 90, 0, 0), made(At(1000, 0));
  doc_.ChangeBoneAngle(At(250, 1), 0, 0, 12), made(At(250, 1));
  doc_.ChangeBoneAngle(At(1000, 1), 0, 5, 12), made(At(1000, 1));
  doc_.SetDuration("600", At(1000, 1)), made(At(1000, 1));
  doc_.ConfirmTag(At(600, 1)), made(At(600, 1));
  doc_.EditTag(0, 2, At(0, 1, 2)), made(At(0, 1, 2));
  doc_.ChangeBoneAngle(At(250, 0, 2), -45, 0, 0), made(At(250, 0, 2));
  doc_.ConfirmTag(At(250, 0, 2)), made(At(250, 0, 2));
  doc_.EditTag(0, 0, At(0, 0, 0)), made(At(0, 0, 0));
  doc_.ConfirmTag(At(0, 0, 0)), made(At(0, 0, 0));
  const size_t n = states.size() - 1;
  ASSERT_EQ(doc_.History().Size(), n);
  ASSERT_EQ(doc_.Anim().TagCounts[0], 3);
  ASSERT_EQ(doc_.Anim().Tag(0, 2)->KeyFrameCount, 3);

  for (size_t i = n; i-- > 0;) {
    const TAnimShown shown = doc_.Undo();
    EXPECT_EQ(Diff(doc_, states[i]), "") << "undone back to state " << i;
    EXPECT_EQ(shown.Place, places[i]) << i;
  }
  EXPECT_FALSE(doc_.CanUndo());
  EXPECT_FALSE(doc_.Undo().Applied);
  for (size_t i = 1; i <= n; ++i) {
    doc_.Redo();
    EXPECT_EQ(Diff(doc_, states[i]), "") << "redone up to state " << i;
  }
  EXPECT_FALSE(doc_.Redo().Applied);
}

// Refused edits, and edits that leave everything as it was, record nothing and
// change nothing.
TEST_F(AnimationDocumentTest, RefusalsRecordNothing) {
  const TSnapshot idle = Snap(doc_);
  EXPECT_EQ(doc_.AddTag(-1, At(0)).Message, kChooseBodyPartFirst);
  EXPECT_EQ(doc_.AddTag(1, At(0)).Message, kChooseBodyPartFirst) << "one body part only";
  EXPECT_EQ(doc_.EditTag(0, 2, At(0)).Message, kChooseTagFirst);
  EXPECT_FALSE(doc_.ConfirmTag(At(0))) << "no tag is open";
  EXPECT_FALSE(doc_.ChangeBoneAngle(At(0, 0), 5, 5, 5).Store) << "no tag is open";
  EXPECT_EQ(Diff(doc_, idle), "");
  EXPECT_EQ(doc_.History().Size(), 0u);

  doc_.AddTag(0, At(0));  // empty tag, duration field "0"
  EXPECT_FALSE(doc_.AddTag(0, At(0)).Opened) << "a tag is open already";
  EXPECT_FALSE(doc_.EditTag(0, 0, At(0)).Opened);
  EXPECT_EQ(doc_.ChangeBoneAngle(At(0, 0), 5, 0, 0).Message, kEnterDurationFirst);
  EXPECT_EQ(doc_.SetDuration("0", At(0)), "") << "the same text";
  doc_.SetDuration("500", At(0));
  doc_.EndTyping();
  const TSnapshot timed = Snap(doc_);
  EXPECT_EQ(doc_.ChangeBoneAngle(At(0, -1), 5, 0, 0).Message, kSelectBoneFirst);
  EXPECT_EQ(doc_.ChangeBoneAngle(At(0, 2), 5, 0, 0).Message, kSelectBoneFirst) << "two lines only";
  const TAngleChangeResult early = doc_.ChangeBoneAngle(At(300, 0), 5, 0, 0);
  EXPECT_EQ(early.Message, kTagNotInitialized);
  EXPECT_TRUE(early.MovePositionTo0);
  EXPECT_EQ(Diff(doc_, timed), "");
  EXPECT_EQ(doc_.History().Size(), 2u);

  doc_.ChangeBoneAngle(At(0, 0), 5, 0, 0);
  doc_.EndTyping();
  const size_t steps = doc_.History().Size();
  doc_.ChangeBoneAngle(At(0, 0), 5, 0, 0);
  EXPECT_EQ(doc_.History().Size(), steps) << "the same angles again";
  // a full tag takes no more key frames
  for (int32_t t = 1; t < TTag::kMaxKeyFrames; ++t) doc_.ChangeBoneAngle(At(t, 0), 1, 0, 0);
  ASSERT_EQ(doc_.Tags().EditedTag.KeyFrameCount, TTag::kMaxKeyFrames);
  const size_t full = doc_.History().Size();
  EXPECT_EQ(doc_.ChangeBoneAngle(At(400, 0), 1, 0, 0).Message, kTooManyKeyFrames);
  EXPECT_EQ(doc_.History().Size(), full);
}

// The key frame commands record a step only when they change a bit of the open
// tag; the copy is no edit, and a load forgets it.
TEST_F(AnimationDocumentTest, KeyFrameCommandsThatChangeNothingRecordNothing) {
  EXPECT_FALSE(doc_.CopyKeyFrame(0)) << "no tag is open";
  EXPECT_EQ(doc_.DeleteKeyFrame(At(0)).Outcome, TDeleteOutcome::kNone);
  EXPECT_FALSE(doc_.MirrorKeyFrame(At(0)));
  EXPECT_EQ(doc_.History().Size(), 0u);

  doc_.EditTag(0, 0, At(0));
  doc_.EndTyping();
  const TSnapshot open = Snap(doc_);
  EXPECT_EQ(doc_.PasteKeyFrame(At(0)).Outcome, TStoreOutcome::kNoBone) << "nothing copied";
  EXPECT_FALSE(doc_.CopyKeyFrame(250)) << "no key frame there";
  EXPECT_EQ(doc_.CopiedKeyFrame(), std::nullopt);
  ASSERT_TRUE(doc_.CopyKeyFrame(500));
  EXPECT_EQ(doc_.PasteKeyFrame(At(500)).Outcome, TStoreOutcome::kUpdated) << "onto itself";
  EXPECT_EQ(doc_.DeleteKeyFrame(At(250)).Outcome, TDeleteOutcome::kNone);
  EXPECT_FALSE(doc_.MoveKeyFrame(At(500), 0));
  EXPECT_FALSE(doc_.MoveKeyFrame(At(0), 10));
  EXPECT_FALSE(doc_.MirrorKeyFrame(At(250)));
  EXPECT_EQ(Diff(doc_, open), "");
  EXPECT_EQ(doc_.History().Size(), 1u);

  // the rest of key frame 0 once: a second delete there finds it at the rest
  EXPECT_EQ(doc_.DeleteKeyFrame(At(0)).Outcome, TDeleteOutcome::kRested);
  EXPECT_EQ(doc_.DeleteKeyFrame(At(0)).Outcome, TDeleteOutcome::kNone);
  EXPECT_FALSE(doc_.MirrorKeyFrame(At(0))) << "the rest mirrors to the same bits";
  EXPECT_EQ(doc_.History().Size(), 2u);

  ASSERT_TRUE(Open(doc_));
  EXPECT_EQ(doc_.CopiedKeyFrame(), std::nullopt) << "another model's bones";
}

TEST_F(AnimationDocumentTest, NewEditDropsTheRedoStepsAndALoadEmptiesTheHistory) {
  doc_.EditTag(0, 0, At(0));
  doc_.SetDuration("900", At(0));
  doc_.EndTyping();
  doc_.SetDuration("800", At(0));
  doc_.Undo();
  ASSERT_TRUE(doc_.CanRedo());
  doc_.ChangeBoneAngle(At(0, 0), 3, 0, 0);
  EXPECT_FALSE(doc_.CanRedo());
  EXPECT_EQ(doc_.History().Size(), 3u);
  EXPECT_EQ(doc_.Duration().Text, "900");

  ASSERT_TRUE(Open(doc_));
  EXPECT_FALSE(doc_.CanUndo());
  EXPECT_FALSE(doc_.CanRedo());
  EXPECT_FALSE(doc_.TagOpen());
  EXPECT_EQ(doc_.Duration(), TDurationState{});
  EXPECT_EQ(doc_.Tags().EditedTag.KeyFrameCount, 0);
  EXPECT_TRUE(doc_.Tags().ListedBones.empty());
}

// Saving is no step: an undo after it brings back the state before the last
// edit, and saving again writes the bytes of that state.
TEST_F(AnimationDocumentTest, UndoAfterASaveBringsBackTheStateBeforeIt) {
  doc_.EditTag(0, 1, At(0));
  doc_.SetDuration("400", At(0));
  doc_.EndTyping();
  const std::vector<uint8_t> before = EncodeRig(doc_.Anim());
  doc_.ConfirmTag(At(0));
  const std::vector<uint8_t> saved = EncodeRig(doc_.Anim());
  ASSERT_NE(saved, before);
  doc_.Undo();
  EXPECT_TRUE(doc_.TagOpen());
  EXPECT_EQ(EncodeRig(doc_.Anim()), before);
  doc_.Redo();
  EXPECT_EQ(EncodeRig(doc_.Anim()), saved);
}

// A file of another kind changes nothing; the one opened binds its name and
// starts an empty history.
TEST_F(AnimationDocumentTest, OpeningBindsTheFileAndNothingElseIsLeft) {
  doc_.EditTag(0, 0, At(0));
  const TSnapshot open = Snap(doc_);
  TMesh mesh;
  TSkeleton skel;
  rigbuilder::SplitRig(rigbuilder::MakeRig(SmallRig()), mesh, skel);
  EXPECT_FALSE(doc_.OpenModel(EncodeSks(TRig(mesh, skel)), "small.sks"));
  EXPECT_EQ(Diff(doc_, open), "");
  EXPECT_TRUE(doc_.CanUndo());
  EXPECT_EQ(doc_.ModelFileName(), "small.RIG");
  EXPECT_EQ(doc_.AnimSkeletonFileName(), "");

  ASSERT_TRUE(doc_.OpenSkeleton(EncodeSks(TRig(mesh, skel)), "small.sks"));
  EXPECT_EQ(doc_.AnimSkeletonFileName(), "small.sks");
  EXPECT_EQ(doc_.ModelFileName(), "") << "the first save asks for a RIG file";
  EXPECT_FALSE(doc_.CanUndo());
  EXPECT_FALSE(doc_.TagOpen());
  EXPECT_EQ(doc_.Anim().TagCounts[0], 0);
}

// Typing a number is one edit: the changes of one field join while nothing else
// comes between; the field left, or another place, starts a new step; typing
// back to the start leaves no step.
TEST_F(AnimationDocumentTest, TypingIsOneEdit) {
  doc_.AddTag(0, At(0));
  for (const char* text : {"1", "10", "100", "1000"}) doc_.SetDuration(text, At(0));
  EXPECT_EQ(doc_.History().Size(), 2u);
  for (const char* text : {"4", "45"}) doc_.ChangeBoneAngle(At(0, 1), 0, WholeNumberOr0(text), 0);
  ASSERT_EQ(doc_.History().Size(), 3u) << "the key frame made and typed on";
  ASSERT_EQ(doc_.Tags().EditedTag.KeyFrameCount, 1);
  EXPECT_EQ(doc_.Tags().EditedTag.KeyFrames[0].RotationAngles()[1].Angle2, DegreesToRadians(45));
  doc_.ChangeBoneAngle(At(0, 0), 9, 45, 0);  // another line
  doc_.EndTyping();
  doc_.ChangeBoneAngle(At(0, 0), 8, 45, 0);  // the field left and typed in again
  EXPECT_EQ(doc_.History().Size(), 5u);

  doc_.Undo();
  doc_.Undo();
  EXPECT_EQ(doc_.Tags().EditedTag.KeyFrames[0].RotationAngles()[0].Angle1, 0);
  doc_.Undo();
  EXPECT_EQ(doc_.Tags().EditedTag.KeyFrameCount, 0) << "the whole typing goes";
  doc_.Redo();
  EXPECT_EQ(doc_.Tags().EditedTag.KeyFrames[0].RotationAngles()[1].Angle2, DegreesToRadians(45));
  doc_.Undo();
  doc_.Undo();
  EXPECT_EQ(doc_.Duration(), TDurationState{}) << "all four keys at once";

  // after an undo the next change is a step of its own
  doc_.SetDuration("5", At(0));
  doc_.EndTyping();
  doc_.SetDuration("50", At(0));
  doc_.Undo();
  doc_.SetDuration("51", At(0));
  EXPECT_EQ(doc_.History().Size(), 3u);
  doc_.Undo();
  EXPECT_EQ(doc_.Duration().Text, "5");
  doc_.Redo();
  // typed back to the text and range it began with: no step is left
  doc_.EndTyping();
  doc_.SetDuration("510", At(0));
  doc_.SetDuration("51", At(0));
  EXPECT_EQ(doc_.History().Size(), 3u);
  EXPECT_FALSE(doc_.CanRedo());
  EXPECT_EQ(doc_.Duration().Text, "51");
  doc_.Undo();
  EXPECT_EQ(doc_.Duration().Text, "5");
}

// Found by the random-event run: a duration typed on into a negative number
// keeps the range of the number before it ("9" and then "-9" keep 9), and the
// redo of that typing must give that range again, not the one before the typing.
TEST_F(AnimationDocumentTest, TypingIntoANegativeDurationRedoesItsRange) {
  doc_.AddTag(0, At(0));
  doc_.SetDuration("9", At(0));
  EXPECT_EQ(doc_.SetDuration("-9", At(0)), kNegativeDuration);
  ASSERT_EQ(doc_.Duration(), (TDurationState{"-9", 9}));
  const TSnapshot typed = Snap(doc_);
  doc_.Undo();
  EXPECT_EQ(doc_.Duration(), TDurationState{}) << "the whole typing goes";
  doc_.Redo();
  EXPECT_EQ(Diff(doc_, typed), "");

  // typed back to the text it began with, but with the range of a key between
  doc_.EndTyping();
  doc_.SetDuration("-1", At(0));
  doc_.EndTyping();
  const TDurationState began = doc_.Duration();
  doc_.SetDuration("5", At(0));
  doc_.SetDuration("-1", At(0));
  ASSERT_EQ(doc_.Duration(), (TDurationState{"-1", 5}));
  const TSnapshot typedBack = Snap(doc_);
  doc_.Undo();
  EXPECT_EQ(doc_.Duration(), began);
  doc_.Redo();
  EXPECT_EQ(Diff(doc_, typedBack), "");
}

// What a step keeps: OK keeps only the key frames of the record it replaced
// that the edit changed, and opening a tag keeps no copy of the stored tags.
TEST_F(AnimationDocumentTest, StepsKeepOnlyWhatTheEditReplaced) {
  constexpr int kFrames = 64, kBones = 300;
  // the small rig with 300 bones in its body part, tag 0 with 64 key frames turning all of them
  rigbuilder::TRigSpec rig = SmallRig();
  std::vector<uint16_t> bones;
  for (int b = 0; b < kBones; ++b) {
    if (b >= 3) rig.Bones.push_back({0, 1, {}});
    bones.push_back(uint16_t(b));
  }
  rig.Parts[0].Bones = bones;
  std::vector<rigbuilder::TTagSpec> tags = SmallTags();
  TTag& tag = tags[0].Tag;
  tag.KeyFrameCount = kFrames;
  for (int k = 0; k < kFrames; ++k)
    tag.KeyFrames[k] = TKeyFrame(k * 10, bones, std::vector<TBoneAngles>(kBones, TBoneAngles{0.5f, float(k), 0}));
  ASSERT_TRUE(doc_.OpenModel(rigbuilder::RigOf(rig, std::move(tags), "Hero"), "many.RIG"));
  const size_t frameBytes = kBones * (sizeof(TBoneAngles) + sizeof(uint16_t));

  doc_.EditTag(0, 0, At(0));
  EXPECT_EQ(StepBytes(*doc_.History().NextUndo()), sizeof(TAnimStep)) << "idle before: nothing to keep";
  doc_.ChangeBoneAngle(At(200, 7), 1, 2, 3);
  EXPECT_EQ(StepBytes(*doc_.History().NextUndo()), sizeof(TAnimStep));
  doc_.ConfirmTag(At(200, 7));
  const size_t ok = StepBytes(*doc_.History().NextUndo());
  EXPECT_GE(ok, frameBytes) << "the key frame changed";
  EXPECT_LT(ok, 2 * frameBytes) << "and no other";

  const TSnapshot done = Snap(doc_);
  doc_.Undo();
  EXPECT_EQ(StepBytes(*doc_.History().NextRedo()), sizeof(TAnimStep)) << "redo makes the record again";
  doc_.Redo();
  EXPECT_EQ(Diff(doc_, done), "");
}

// OK sets the duration field to "0": the range becomes 0 to 0 only when that
// changes the field's text.
TEST_F(AnimationDocumentTest, OkClosesTheTagAndSetsTheFieldTo0) {
  doc_.AddTag(0, At(0));
  ASSERT_TRUE(doc_.ConfirmTag(At(40)));
  EXPECT_EQ(doc_.Duration(), TDurationState{}) << "the field read 0 already";
  EXPECT_EQ(doc_.Anim().Tag(0, 2)->Duration, 100);
  EXPECT_EQ(doc_.History().NextUndo()->After.Position, 40);
  doc_.EditTag(0, 0, At(40));
  EXPECT_EQ(doc_.Duration(), (TDurationState{"1000", 1000}));
  ASSERT_TRUE(doc_.ConfirmTag(At(40)));
  EXPECT_FALSE(doc_.TagOpen());
  EXPECT_EQ(doc_.Duration(), (TDurationState{"0", 0}));
  EXPECT_EQ(doc_.History().NextUndo()->After.Position, 0);
  EXPECT_EQ(doc_.Tags().EditedTag.KeyFrameCount, 0);
}

TEST_F(AnimationDocumentTest, UndoShowsTheTagsBodyPartAndBoneList) {
  doc_.EditTag(0, 1, At(0, 1, 1));
  doc_.SetDuration("90", At(0, -1, 1));
  doc_.ConfirmTag(At(0, -1, 1));
  TAnimShown shown = doc_.Undo();
  EXPECT_EQ(shown.Changed.Entry(TChangeNotice::kTags), 0);
  EXPECT_FALSE(shown.Changed.Changed(TChangeNotice::kTagBones));
  EXPECT_TRUE(doc_.TagOpen()) << "OK undone: the tag is open again";
  EXPECT_EQ(doc_.Duration().Text, "90");
  shown = doc_.Undo();
  EXPECT_FALSE(shown.Changed.Changed(TChangeNotice::kTags)) << "a duration leaves the lists as they are";
  shown = doc_.Undo();
  EXPECT_EQ(shown.Changed.Entry(TChangeNotice::kTags), 0);
  EXPECT_TRUE(shown.Changed.Changed(TChangeNotice::kTagBones));
  EXPECT_EQ(shown.Place, At(0, 1, 1));
  EXPECT_FALSE(doc_.TagOpen());
  shown = doc_.Redo();
  EXPECT_EQ(shown.Place, At(0, -1, 1)) << "opened: no bone chosen";
}

// What each kind of step tells it changed: the same for the edit (its step's
// notice), its undo and its redo, so the window refreshes the lists it shows.
TEST_F(AnimationDocumentTest, EveryStepTellsWhatItChanged) {
  using N = TChangeNotice;
  const auto opened = [](int bodyPart) {
    return N().Add(N::kTags, bodyPart).Add(N::kTagBones).Add(N::kKeyFrames).Add(N::kPose);
  };
  const auto keyFrame = [](int k) { return N().Add(N::kKeyFrames, k).Add(N::kPose); };
  const auto edit0 = [](TAnimationDocument& d) { d.EditTag(0, 0, At(0, -1, 0)); };
  struct Row {
    const char* name;
    std::function<void(TAnimationDocument&)> setUp, edit;
    N changed;
  };
  const Row rows[] = {
      {"add", {}, [](TAnimationDocument& d) { d.AddTag(0, At(0)); }, opened(0)},
      {"edit", {}, edit0, opened(0)},
      {"duration", edit0, [](TAnimationDocument& d) { d.SetDuration("300", At(0)); }, N().Add(N::kPose)},
      {"angle updates key frame 1", edit0,
       [](TAnimationDocument& d) { d.ChangeBoneAngle(At(500, 0, 0), 10, 20, -30); }, keyFrame(1)},
      {"angle makes key frame 2", edit0,
       [](TAnimationDocument& d) { d.ChangeBoneAngle(At(250, 1, 0), 0, 5, 0); }, keyFrame(2)},
      {"OK", edit0, [](TAnimationDocument& d) { d.ConfirmTag(At(0)); },
       N().Add(N::kTags, 0).Add(N::kKeyFrames).Add(N::kPose)},
      {"paste onto key frame 0",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.CopyKeyFrame(500);
       },
       [](TAnimationDocument& d) { d.PasteKeyFrame(At(0)); }, keyFrame(0)},
      {"paste makes key frame 2",
       [&](TAnimationDocument& d) {
         edit0(d);
         d.CopyKeyFrame(500);
       },
       [](TAnimationDocument& d) { d.PasteKeyFrame(At(100)); }, keyFrame(2)},
      {"delete removes key frame 1", edit0, [](TAnimationDocument& d) { d.DeleteKeyFrame(At(500)); },
       N().Add(N::kKeyFrames).Add(N::kPose)},
      {"delete rests key frame 0", edit0, [](TAnimationDocument& d) { d.DeleteKeyFrame(At(0)); }, keyFrame(0)},
      {"move key frame 1", edit0, [](TAnimationDocument& d) { d.MoveKeyFrame(At(500), 20); }, keyFrame(1)},
      {"mirror key frame 1", edit0, [](TAnimationDocument& d) { d.MirrorKeyFrame(At(500)); }, keyFrame(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TAnimationDocument doc;
    ASSERT_TRUE(Open(doc));
    if (row.setUp) row.setUp(doc);
    doc.EndTyping();
    const size_t steps = doc.History().Size();
    row.edit(doc);
    ASSERT_EQ(doc.History().Size(), steps + 1);
    EXPECT_EQ(TAnimationDocument::Changed(*doc.History().NextUndo()), row.changed) << "the edit";
    EXPECT_EQ(doc.Undo().Changed, row.changed) << "its undo";
    EXPECT_EQ(doc.Redo().Changed, row.changed) << "its redo";
  }
  EXPECT_TRUE(doc_.Undo().Changed.Empty()) << "nothing to undo";
}

// Debug builds hold the tables to their rules after every step: a table broken
// beside the document stops the next edit, undo or redo with the rule it breaks.
TEST_F(AnimationDocumentTest, ADebugBuildStopsAStepOnBrokenTables) {
#ifdef NDEBUG
  GTEST_SKIP() << "only debug builds check the tables";
#endif
  const std::vector<std::pair<const char*, std::function<void(TAnimationDocument&)>>> steps = {
      {"edit", [](TAnimationDocument& d) { d.SetDuration("800", At(0)); }},
      {"undo", [](TAnimationDocument& d) { d.Undo(); }},
      {"redo", [](TAnimationDocument& d) { d.Redo(); }},
  };
  for (const auto& [name, step] : steps) {
    ASSERT_TRUE(Open(doc_));
    doc_.EditTag(0, 0, At(0));
    doc_.SetDuration("900", At(0));
    doc_.EndTyping();
    doc_.Undo();  // one step to undo and one to redo
    TAnimationDocumentTablesForTest::Of(doc_).SkinnedModel->Skeleton.BoneBodyPart[2] = 7;
    try {
      step(doc_);
      ADD_FAILURE() << name << " went on";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "the animation tables break a rule: bone 2: a body part outside the table") << name;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>

#include "animate/TagEditing.h"
#include "support/KeyFrameArrays.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Entry i of bones and entry i of angles describe one rotation, so both lists need the same
// length. Angles are in radians.
TKeyFrame KeyFrame(int32_t time, const std::vector<uint16_t>& bones,
                   const std::vector<TBoneAngles>& angles) {
  return TKeyFrame(time, bones, angles);
}

// Goes through DegreesToRadians so that expected values carry the same float rounding as stored
// ones, which the exact comparisons below rely on.
TBoneAngles Degrees(int a1, int a2, int a3) {
  return {DegreesToRadians(a1), DegreesToRadians(a2), DegreesToRadians(a3)};
}

// Appends at index KeyFrameCount without sorting by time or checking for room, so a key frame's
// index is its place in the order of creation.
void AddKeyFrame(TTag& tag, TKeyFrame k) { tag.KeyFrames[tag.KeyFrameCount++] = std::move(k); }

// A model of boneCount bones; bodyPartOf[b] is bone b's body part number (0 = none).
TAnimData MakeData(int boneCount, const std::vector<uint8_t>& bodyPartOf, int bodyParts) {
  TAnimData data;
  data.SkinnedModel = std::make_unique<TRig>();
  data.SkinnedModel->Skeleton.BoneCount = uint16_t(boneCount);
  data.SkinnedModel->Skeleton.Bones.resize(boneCount);
  data.Pose.BoneAngles.resize(boneCount);
  for (size_t b = 0; b < bodyPartOf.size(); ++b) data.SkinnedModel->Skeleton.BoneBodyPart[b] = bodyPartOf[b];
  data.SkinnedModel->Skeleton.BodyPartCount = uint8_t(bodyParts);
  return data;
}

// The trimmed text must be one whole number with at most one sign directly before the digits.
// Values outside int give 0, not the nearest limit: 2147483647 is kept, 2147483648 becomes 0.
TEST(WholeNumberOr0, Table) {
  const std::vector<std::pair<const char*, int>> rows = {
      {"12", 12},   {"-7", -7}, {"+3", 3},    {" 45 ", 45}, {"", 0},          {"abc", 0},
      {"1.5", 0},   {"12a", 0}, {"- 5", 0},   {"+-5", 0},   {"2147483647", INT_MAX},
      {"2147483648", 0},        {"-2147483648", INT_MIN},   {"0", 0},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(WholeNumberOr0(text), want) << '"' << text << '"';
}

// What a number field takes: whole numbers, and the texts on the way to one that
// count as 0; never a fraction, a comma, letters or a number the field cannot hold.
TEST(FieldTakesText, Table) {
  for (const char* text : {"12", "-7", "+3", " 45 ", "", "  ", "-", "+", " - ", "0", "2147483647", "-2147483648"})
    EXPECT_TRUE(FieldTakesText(text)) << '"' << text << '"';
  for (const char* text : {"12.5", "12,5", "abc", "1e3", "12a", "- 5", "+-5", "--1", "+-", ".", "2147483648",
                           "99999999999", "-2147483649"})
    EXPECT_FALSE(FieldTakesText(text)) << '"' << text << '"';
}

// The comparison is on characters, not on value, so 00, -0 and 0.0 do not count as zero.
TEST(DurationIsZero, OnlyTheTrimmedTextZero) {
  EXPECT_TRUE(DurationIsZero("0"));
  EXPECT_TRUE(DurationIsZero(" 0 "));
  EXPECT_TRUE(DurationIsZero("\t0"));
  for (const char* text : {"", "00", "-0", "0.0", "+0", "1", " "}) EXPECT_FALSE(DurationIsZero(text)) << '"' << text << '"';
}

// The arrows act on the number the text reads as, brought within the limits;
// the text itself is never refused.
TEST(SteppedFieldNumber, Table) {
  struct TRow {
    const char* Text;
    int Steps, Min, Max, Want;
  };
  const std::vector<TRow> rows = {
      {"5", 1, -180, 180, 6},          {" 5 ", -1, -180, 180, 4},
      {"179", 1, -180, 180, 180},      {"180", 1, -180, 180, 180},   // the XOY arrows stop
      {"-180", -1, -180, 180, -180},   {"200", -1, -180, 180, 179},  // a typed 200 counts as 180
      {"200", 1, -180, 180, 180},      {"", 1, -180, 180, 1},         // no number counts as 0
      {"-", -1, -180, 180, -1},        {"abc", 10, -180, 180, 10},
      {"2147483647", 1, INT_MIN, INT_MAX, INT_MAX},
      {"-2147483648", -10, INT_MIN, INT_MAX, INT_MIN},
      {"12", 10, INT_MIN, INT_MAX, 22},
  };
  // The number is limited before the step and again after it: 200 becomes 180, and one step down
  // gives 179, where limiting only at the end would give 180. Steps beyond INT_MAX or INT_MIN stay
  // at the limit, so the sum must not wrap.
  for (const TRow& r : rows)
    EXPECT_EQ(SteppedFieldNumber(r.Text, r.Steps, r.Min, r.Max), r.Want)
        << '"' << r.Text << "\" " << r.Steps;
  EXPECT_EQ(FieldNumberWithin("200", -180, 180), 180);
  EXPECT_EQ(FieldNumberWithin("-999", -180, 180), -180);
  EXPECT_EQ(FieldNumberWithin(" 7", -180, 180), 7);
}

TEST(AngleConversion, DegreesToFloatRadiansAndBackToWholeDegrees) {
  EXPECT_EQ(DegreesToRadians(10), float(kPi / 18));
  EXPECT_EQ(DegreesToRadians(-90), -float(kPi / 2));
  // Two full turns either way must survive the trip through float; ASSERT ends the loop at the
  // first degree that does not.
  for (int d = -720; d <= 720; ++d) ASSERT_EQ(RadiansToWholeDegrees(DegreesToRadians(d)), d);
  // pi/8 as a float lies just above 22.5 degrees
  EXPECT_EQ(RadiansToWholeDegrees(float(kPi / 8)), 23);

  const std::vector<std::pair<double, int>> rows = {
      {22.5, 22},  {23.5, 24},  {-22.5, -22}, {-23.5, -24},     {0.5, 0},          {1.5, 2},
      {22.499999, 22},          {22.500001, 23},                {-0.4, 0},         {1e20, INT_MAX},
      {-1e20, INT_MIN},         {std::nan(""), 0},              {-INFINITY, INT_MIN},
  };
  // Exact halves go to the even neighbour, 22.5 to 22 and 23.5 to 24. Values beyond int stop at
  // its limits and NaN gives 0, cases a plain cast would leave undefined.
  for (const auto& [value, want] : rows) EXPECT_EQ(RoundHalfEven(value), want) << value;
}

TEST(EditorTexts, LinesAndLabels) {
  EXPECT_EQ(TagListLines("Arm", 2), (std::vector<std::string>{"Arm - Tag 0", "Arm - Tag 1"}));
  EXPECT_EQ(TagListLine("Left leg", 12), "Left leg - Tag 12");
  EXPECT_TRUE(TagListLines("Arm", 0).empty());
  EXPECT_EQ(PositionLabel(500), "500 mc");

  TTag tag;
  for (int32_t t : {0, 400, 250}) AddKeyFrame(tag, KeyFrame(t, {}, {}));
  // The number is the creation index: 250 was added third and so is Position 2, although it comes
  // second in time. The time must match exactly, hence (Nothing) at 251.
  EXPECT_EQ(KeyFrameLabel(tag, 250), "Position 2");
  EXPECT_EQ(KeyFrameLabel(tag, 0), "Position 0");
  EXPECT_EQ(KeyFrameLabel(tag, 251), "(Nothing)");
}

TEST(FindBracketingKeyFrames, Table) {
  TTag tag;  // creation order is not time order
  for (int32_t t : {0, 1000, 500, 200}) AddKeyFrame(tag, KeyFrame(t, {}, {}));
  struct TRow {
    int32_t P, Max;
    int Previous, Next;
  };
  const std::vector<TRow> rows = {
      {0, 1000, 0, 3},     // at the first key
      {100, 1000, 0, 3},   // between
      {200, 1000, 3, 2},   // at a key: it is the previous one
      {700, 1000, 2, 1},
      {700, 999, 2, -1},   // the next key lies beyond the scroll maximum
      {700, 1000, 2, 1},   // ... and counts once the maximum reaches it
      {1000, 1000, 1, -1},
      {1500, 2000, 1, -1},  // past the last
      {-5, 1000, -1, 0},    // before the first key
  };
  // With times 0, 1000, 500 and 200, position 700 lies between 500 at index 2 and 1000 at index 1.
  // The previous key frame may sit exactly at the position, the next must lie after it, and -1
  // means there is none.
  for (const TRow& r : rows) {
    const TBracket b = FindBracketingKeyFrames(tag, r.P, r.Max);
    EXPECT_EQ(b.Previous, r.Previous) << "P " << r.P << " max " << r.Max;
    EXPECT_EQ(b.Next, r.Next) << "P " << r.P << " max " << r.Max;
  }
  EXPECT_EQ(FindBracketingKeyFrames(TTag{}, 10, 100).Previous, -1);
}

TEST(InterpolatedAngles, BetweenAloneAndMissing) {
  TTag tag;
  AddKeyFrame(tag, KeyFrame(0, {4, 6}, {{0, 1, -2}, {1, 1, 1}}));
  AddKeyFrame(tag, KeyFrame(1000, {4}, {{1, 3, 2}}));  // lacks rotation 1
  // j is the index of a rotation within the key frame, not a bone number.
  const auto at = [&](int32_t p, int32_t max, size_t j) {
    return InterpolatedAngles(tag, FindBracketingKeyFrames(tag, p, max), p, j);
  };
  // A quarter of the way: 0 + 0.25 * 1 = 0.25, 1 + 0.25 * 2 = 1.5 and -2 + 0.25 * 4 = -1.
  const TBoneAngles mid = at(250, 1000, 0);
  EXPECT_FLOAT_EQ(mid.Angle1, 0.25f);
  EXPECT_FLOAT_EQ(mid.Angle2, 1.5f);
  EXPECT_FLOAT_EQ(mid.Angle3, -1.0f);
  EXPECT_EQ(at(250, 900, 0), (TBoneAngles{0, 1, -2}));   // no next: the previous alone
  EXPECT_EQ(at(1200, 2000, 0), (TBoneAngles{1, 3, 2}));  // past the last
  EXPECT_EQ(at(250, 1000, 1), (TBoneAngles{1, 1, 1}));   // next lacks it: previous alone
  EXPECT_EQ(at(1200, 2000, 1), (TBoneAngles{}));         // previous lacks it
}

// Key frames at 0 (bone line 0 at 0 degrees) and 1000 (90 degrees).
TTag TagZeroToNinety() {
  TTag tag;
  AddKeyFrame(tag, KeyFrame(0, {3, 5}, {Degrees(0, 10, 0), Degrees(0, 0, 0)}));
  AddKeyFrame(tag, KeyFrame(1000, {3, 5}, {Degrees(90, 10, -20), Degrees(0, 0, 0)}));
  return tag;
}

TEST(BoneAnglesShown, TwentyTwoThenTwentyThree) {
  TTag tag = TagZeroToNinety();
  const std::vector<uint16_t> listed = {3, 5};
  // whole degrees 0 and 90 interpolate to exactly 22.5, which goes to 22
  EXPECT_EQ(BoneAnglesShown(tag, 250, 1000, 0), (TWholeDegrees{22, 10, -5}));
  // a key frame made at 250 through the other bone holds pi/8 radians for line 0 ...
  const TStoreResult made = StoreBoneRotation(tag, 250, 1000, 1, listed, 0, 0, 4);
  ASSERT_EQ(made.Outcome, TStoreOutcome::kCreated);
  EXPECT_EQ(tag.KeyFrames[2].RotationAngles()[0].Angle1, float(kPi / 8));
  // ... which lies just above 22.5 degrees
  EXPECT_EQ(BoneAnglesShown(tag, 250, 1000, 0), (TWholeDegrees{23, 10, -5}));
  EXPECT_EQ(BoneAnglesShown(tag, 250, 1000, 1), (TWholeDegrees{0, 0, 4}));
}

TEST(BoneAnglesShown, AtKeysPastTheEndAndWithoutKeys) {
  const TTag tag = TagZeroToNinety();
  EXPECT_EQ(BoneAnglesShown(tag, 1000, 1000, 0), (TWholeDegrees{90, 10, -20}));
  EXPECT_EQ(BoneAnglesShown(tag, 1300, 2000, 0), (TWholeDegrees{90, 10, -20}));
  EXPECT_EQ(BoneAnglesShown(tag, 500, 800, 0), (TWholeDegrees{0, 10, 0}));  // next beyond max
  EXPECT_EQ(BoneAnglesShown(tag, 500, 1000, 0), (TWholeDegrees{45, 10, -10}));
  EXPECT_EQ(BoneAnglesShown(tag, 500, 1000, 7), (TWholeDegrees{}));  // no such rotation
  EXPECT_EQ(BoneAnglesShown(TTag{}, 300, 1000, 0), (TWholeDegrees{}));
  EXPECT_FALSE(BoneAnglesShown(tag, 500, 1000, -1).has_value());
}

// A field that does not take its text stores what the program shows in it; the
// others store their numbers, a lone sign or nothing typed as 0.
TEST(AngleFieldDegrees, AFieldNotTakenKeepsWhatIsShown) {
  const TTag tag = TagZeroToNinety();
  struct TRow {
    int32_t Position;
    int Line;
    const char *Xoy, *Yoz, *Xoz;
    TWholeDegrees Want;
  };
  const std::vector<TRow> rows = {
      {500, 0, "7", "12.5", "-", {7, 10, 0}},       // between the key frames: shown 45 10 -10
      {500, 0, "abc", "1,5", " 3 ", {45, 10, 3}},
      {250, 0, "1e3", "", "x", {22, 0, -5}},        // 22.5 shown as 22
      {1000, 0, "+4", "99999999999", "0", {4, 10, 0}},  // at the last key frame
      {500, -1, "x", "y", "5", {0, 0, 5}},          // no line: nothing shown
  };
  for (const TRow& r : rows)
    EXPECT_EQ(AngleFieldDegrees(tag, r.Position, 1000, r.Line, r.Xoy, r.Yoz, r.Xoz), r.Want)
        << r.Xoy << ' ' << r.Yoz << ' ' << r.Xoz;
}

TEST(StoreBoneRotation, FirstKeyFrameOnlyAtPositionZero) {
  TTag tag;
  const std::vector<uint16_t> listed = {2, 4, 9};
  // A tag without key frames accepts its first one only at time 0. At 300 it stays empty, and the
  // result asks for the position to be moved to 0.
  const TStoreResult refused = StoreBoneRotation(tag, 300, 1000, 1, listed, 10, 0, 0);
  EXPECT_EQ(refused.Outcome, TStoreOutcome::kNotInitialized);
  EXPECT_EQ(refused.Message, "Tag is not initialized. Enter the zero position first!).");
  EXPECT_TRUE(refused.MovePositionTo0);
  EXPECT_EQ(tag.KeyFrameCount, 0);

  const TStoreResult made = StoreBoneRotation(tag, 0, 1000, 1, listed, 10, 0, 0);
  EXPECT_EQ(made.Outcome, TStoreOutcome::kCreatedFirst);
  EXPECT_TRUE(made.Message.empty());
  EXPECT_FALSE(made.MovePositionTo0);
  ASSERT_EQ(tag.KeyFrameCount, 1);
  const TKeyFrame& k = tag.KeyFrames[0];
  EXPECT_EQ(k.Time, 0);
  EXPECT_EQ(k.RotationCount(), 3);
  EXPECT_EQ(BonesOf(k), listed);
  EXPECT_EQ(AnglesOf(k),
            (std::vector<TBoneAngles>{{}, {float(kPi / 18), 0, 0}, {}}));
}

TEST(StoreBoneRotation, UpdatesTheKeyFrameAtThePosition) {
  TTag tag = TagZeroToNinety();
  const TStoreResult r = StoreBoneRotation(tag, 1000, 1000, 1, {3, 5}, -45, 30, 200);
  EXPECT_EQ(r.Outcome, TStoreOutcome::kUpdated);
  EXPECT_EQ(r.KeyFrame, 1);
  EXPECT_EQ(tag.KeyFrameCount, 2);
  EXPECT_EQ(tag.KeyFrames[1].RotationAngles()[1], Degrees(-45, 30, 200));
  EXPECT_EQ(tag.KeyFrames[1].RotationAngles()[0], Degrees(90, 10, -20));
  EXPECT_EQ(tag.KeyFrames[0].RotationAngles()[1], Degrees(0, 0, 0));
}

TEST(StoreBoneRotation, NewKeyFrameInterpolatesAndKeepsWhatWasTyped) {
  TTag tag;
  AddKeyFrame(tag, KeyFrame(0, {1, 2}, {Degrees(0, 0, 0), Degrees(40, 0, 0)}));
  AddKeyFrame(tag, KeyFrame(1000, {1, 2}, {Degrees(80, 0, 0), Degrees(0, 0, 0)}));
  const std::vector<uint16_t> listed = {1, 2};

  const TStoreResult r = StoreBoneRotation(tag, 500, 1000, 1, listed, 5, 6, 7);
  EXPECT_EQ(r.Outcome, TStoreOutcome::kCreated);
  EXPECT_EQ(r.KeyFrame, 2);
  ASSERT_EQ(tag.KeyFrameCount, 3);
  const TKeyFrame& k = tag.KeyFrames[2];
  EXPECT_EQ(k.Time, 500);
  EXPECT_EQ(k.RotationCount(), 2);
  EXPECT_EQ(BonesOf(k), listed);
  EXPECT_NEAR(k.RotationAngles()[0].Angle1, 40 * kPi / 180, 1e-6);  // interpolated, not rounded
  EXPECT_EQ(k.RotationAngles()[1], Degrees(5, 6, 7));                // the typed values

  // a second change at 500 updates that key frame
  EXPECT_EQ(StoreBoneRotation(tag, 500, 1000, 0, listed, 1, 2, 3).Outcome, TStoreOutcome::kUpdated);
  EXPECT_EQ(tag.KeyFrames[2].RotationAngles()[0], Degrees(1, 2, 3));
  EXPECT_EQ(tag.KeyFrameCount, 3);

  // with the 1000 key frame beyond the scroll maximum, the new one copies the previous
  EXPECT_EQ(StoreBoneRotation(tag, 700, 900, 1, listed, 0, 0, 0).Outcome, TStoreOutcome::kCreated);
  EXPECT_EQ(tag.KeyFrames[3].RotationAngles()[0], Degrees(1, 2, 3));
}

TEST(StoreBoneRotation, RefusalsChangeNothing) {
  TTag tag;
  const std::vector<uint16_t> listed = {0};
  // Times run from 0 to 2550 in steps of 10, so position 5 would need a new key frame while 2550
  // belongs to the last one.
  for (int t = 0; t < 256; ++t) AddKeyFrame(tag, KeyFrame(t * 10, listed, {Degrees(t, 0, 0)}));
  const TStoreResult full = StoreBoneRotation(tag, 5, 10000, 0, listed, 1, 1, 1);
  EXPECT_EQ(full.Outcome, TStoreOutcome::kTooManyKeyFrames);
  EXPECT_EQ(full.Message, "Too many key frames in this tag!");
  EXPECT_EQ(tag.KeyFrameCount, 256);
  EXPECT_EQ(KeyFrameAt(tag, 5), -1);
  // the full tag still takes changes at its key frames
  EXPECT_EQ(StoreBoneRotation(tag, 2550, 10000, 0, listed, 1, 1, 1).Outcome, TStoreOutcome::kUpdated);

  TTag empty;
  for (int line : {-1, 1}) {
    const TStoreResult r = StoreBoneRotation(empty, 0, 100, line, listed, 1, 1, 1);
    EXPECT_EQ(r.Outcome, TStoreOutcome::kNoBone);
    EXPECT_EQ(r.Message, "Select a bone first!");
  }
  EXPECT_EQ(empty.KeyFrameCount, 0);
}

TEST(ChangeBoneAngle, ChecksTheDurationAndTheBoneBeforeStoring) {
  TTag tag;
  const std::vector<uint16_t> listed = {4, 8};
  // Both texts trim to 0. Store stays empty because the check comes before any storing, and the
  // field is to be reset since the typed angle was not taken.
  for (const char* duration : {"0", " 0 "}) {
    const TAngleChangeResult r = ChangeBoneAngle(tag, duration, 0, 1000, 0, listed, 10, 0, 0);
    EXPECT_EQ(r.Message, "Enter the duration first!");
    EXPECT_TRUE(r.ResetChangedField);
    EXPECT_FALSE(r.Store.has_value());
  }
  for (const std::vector<uint16_t>& bones : {listed, std::vector<uint16_t>{}}) {
    const TAngleChangeResult r = ChangeBoneAngle(tag, "1000", 0, 1000, bones.empty() ? 0 : -1, bones, 10, 0, 0);
    EXPECT_EQ(r.Message, "Select a bone first!");
    EXPECT_TRUE(r.ResetChangedField);
  }
  EXPECT_EQ(tag.KeyFrameCount, 0);

  // Duration and bone pass here, so the refusal is the one StoreBoneRotation gives for a first key
  // frame away from 0, with its message and MovePositionTo0 handed on.
  const TAngleChangeResult late = ChangeBoneAngle(tag, "1000", 300, 1000, 0, listed, 10, 0, 0);
  EXPECT_EQ(late.Message, "Tag is not initialized. Enter the zero position first!).");
  EXPECT_TRUE(late.MovePositionTo0);
  EXPECT_FALSE(late.ResetChangedField);  // the field keeps the typed value

  // an empty duration text passes the check
  const TAngleChangeResult stored = ChangeBoneAngle(tag, "", 0, 0, 1, listed, 10, 0, 0);
  EXPECT_TRUE(stored.Message.empty());
  ASSERT_TRUE(stored.Store.has_value());
  EXPECT_EQ(stored.Store->Outcome, TStoreOutcome::kCreatedFirst);
  EXPECT_EQ(tag.KeyFrames[0].RotationAngles()[1].Angle1, float(kPi / 18));
}

TEST(AddTag, AddsAndOpensAnEmptyTag) {
  //                       bone: 0  1  2  3  4  5
  TAnimData data = MakeData(6, {0, 1, 2, 0, 1, 2}, 2);
  data.TagCounts[0] = 2;
  TTagEditState state;
  // With two tags present the new one gets index 2 and the count rises to 3. Body part index 0
  // selects the bones marked 1, which are 1 and 4.
  const TOpenTagResult r = AddTag(state, data, 0);
  EXPECT_TRUE(r.Opened);
  EXPECT_EQ(r.Tag, 2);
  EXPECT_EQ(data.TagCounts[0], 3);
  EXPECT_EQ(state.CurrentBodyPart, 0);
  EXPECT_EQ(state.CurrentTag, 2);
  EXPECT_EQ(state.EditedTag.KeyFrameCount, 0);
  EXPECT_EQ(state.ListedBones, (std::vector<uint16_t>{1, 4}));
  EXPECT_EQ(r.BoneLines, (std::vector<std::string>{"Bone 1", "Bone 4"}));
  EXPECT_FALSE(r.DurationText.has_value());  // the duration field keeps its text
  EXPECT_FALSE(data.Tag(0, 2));              // no record before the first OK
}

TEST(AddTag, Refusals) {
  TAnimData data = MakeData(3, {1, 1, 1}, 1);
  TTagEditState state;
  state.CurrentTag = 9;
  for (int bodyPart : {-1, 1}) {
    const TOpenTagResult r = AddTag(state, data, bodyPart);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.Message, "Choose a bodypart first!");
    EXPECT_EQ(r.Focus, TFocus::kBodyPartChoice);
  }
  data.TagCounts[0] = 255;
  EXPECT_EQ(AddTag(state, data, 0).Message, "Too many tags!");
  EXPECT_EQ(data.TagCounts[0], 255);
  EXPECT_EQ(state.CurrentTag, 9);

  // the bone list holds 16384 lines
  TAnimData big = MakeData(16385, std::vector<uint8_t>(16385, 1), 1);
  const TOpenTagResult tooMany = AddTag(state, big, 0);
  EXPECT_FALSE(tooMany.Opened);
  EXPECT_EQ(tooMany.Message, "Too many bones in this body part!");
  EXPECT_EQ(big.TagCounts[0], 0);
  EXPECT_EQ(state.CurrentTag, 9);
  EXPECT_TRUE(state.ListedBones.empty());
  big.SkinnedModel->Skeleton.BoneBodyPart[0] = 0;
  EXPECT_TRUE(AddTag(state, big, 0).Opened);
  EXPECT_EQ(state.ListedBones.size(), 16384u);
}

TEST(EditTag, OpensACopyOfTheStoredTag) {
  TAnimData data = MakeData(4, {2, 0, 2, 2}, 2);
  data.TagCounts[1] = 2;
  TTag stored;
  stored.Duration = 1500;
  AddKeyFrame(stored, KeyFrame(0, {0, 2, 3}, {Degrees(1, 2, 3), {}, {}}));
  AddKeyFrame(stored, KeyFrame(700, {0, 2, 3}, {{}, Degrees(4, 5, 6), {}}));
  data.Tag(1, 0) = std::move(stored);

  TTagEditState state;
  state.EditedTag.KeyFrames[5] = KeyFrame(9, {1}, {{}});  // left over: must not survive
  // Opening replaces the whole working copy, not just the first KeyFrameCount entries, so the key
  // frame at index 5 ends up without bones.
  const TOpenTagResult r = EditTag(state, data, 1, 0);
  ASSERT_TRUE(r.Opened);
  EXPECT_EQ(r.DurationText, "1500");
  EXPECT_EQ(state.CurrentBodyPart, 1);
  EXPECT_EQ(state.CurrentTag, 0);
  EXPECT_EQ(state.ListedBones, (std::vector<uint16_t>{0, 2, 3}));
  EXPECT_EQ(state.EditedTag.Duration, 1500);
  ASSERT_EQ(state.EditedTag.KeyFrameCount, 2);
  EXPECT_EQ(state.EditedTag.KeyFrames[1].Time, 700);
  EXPECT_EQ(state.EditedTag.KeyFrames[1].RotationAngles()[1], Degrees(4, 5, 6));
  EXPECT_TRUE(state.EditedTag.KeyFrames[5].RotationBones().empty());
  state.EditedTag.KeyFrames[0].RotationAngles()[0] = {};
  EXPECT_EQ(data.Tag(1, 0)->KeyFrames[0].RotationAngles()[0], Degrees(1, 2, 3));  // own arrays

  // tag 1 has no record yet: it opens empty and leaves the duration field alone
  const TOpenTagResult fresh = EditTag(state, data, 1, 1);
  EXPECT_TRUE(fresh.Opened);
  EXPECT_EQ(state.EditedTag.KeyFrameCount, 0);
  EXPECT_EQ(state.EditedTag.Duration, 0);
  EXPECT_FALSE(fresh.DurationText.has_value());

  // a stored tag gives its length whether or not it has key frames, 0 included
  for (int32_t duration : {65535, 0}) {
    data.Tag(1, 1).emplace().Duration = duration;
    const TOpenTagResult stored = EditTag(state, data, 1, 1);
    EXPECT_EQ(stored.DurationText, std::to_string(duration));
    EXPECT_EQ(state.EditedTag.Duration, duration);
    EXPECT_EQ(state.EditedTag.KeyFrameCount, 0);
  }

  EXPECT_EQ(EditTag(state, data, -1, 0).Message, "Choose a bodypart first!");
  const TOpenTagResult noLine = EditTag(state, data, 1, -1);
  EXPECT_EQ(noLine.Message, "Choose a tag first!");
  EXPECT_EQ(noLine.Focus, TFocus::kTagList);
}

TEST(ConfirmTag, StoresANewRecordAndClearsTheWorkingCopy) {
  TAnimData data = MakeData(5, {0, 1, 0, 0, 1}, 1);
  data.TagCounts[0] = 1;
  // The record already exists with length 50. Confirming overwrites it, and the new length comes
  // from the argument 700, not from edited.Duration.
  data.Tag(0, 0).emplace().Duration = 50;

  TTag edited;
  // the bones the working copy holds are replaced by the listed ones
  AddKeyFrame(edited, KeyFrame(0, {0, 0}, {Degrees(1, 0, 0), Degrees(2, 0, 0)}));
  AddKeyFrame(edited, KeyFrame(300, {0, 0}, {Degrees(3, 0, 0), Degrees(4, 0, 0)}));
  ConfirmTag(data, edited, 0, 0, 700, {1, 4});

  const TTag& t = *data.Tag(0, 0);
  EXPECT_EQ(t.Duration, 700);
  ASSERT_EQ(t.KeyFrameCount, 2);
  EXPECT_EQ(t.KeyFrames[1].Time, 300);
  EXPECT_EQ(t.KeyFrames[1].RotationCount(), 2);
  EXPECT_EQ(BonesOf(t.KeyFrames[1]), (std::vector<uint16_t>{1, 4}));
  EXPECT_EQ(AnglesOf(t.KeyFrames[1]), (std::vector<TBoneAngles>{Degrees(3, 0, 0), Degrees(4, 0, 0)}));
  EXPECT_EQ(BonesOf(t.KeyFrames[0]), (std::vector<uint16_t>{1, 4}));
  // Confirming empties the working copy along with its rotation arrays; the second ConfirmTag call
  // relies on this to store a tag without key frames.
  EXPECT_EQ(edited.KeyFrameCount, 0);
  EXPECT_TRUE(edited.KeyFrames[0].RotationAngles().empty());

  // a tag without key frames is stored with the range maximum, and reopening it
  // puts that length back into the duration field
  ConfirmTag(data, edited, 0, 0, 100, {1, 4});
  EXPECT_EQ(data.Tag(0, 0)->Duration, 100);
  EXPECT_EQ(data.Tag(0, 0)->KeyFrameCount, 0);
  TTagEditState state;
  const TOpenTagResult again = EditTag(state, data, 0, 0);
  EXPECT_TRUE(again.Opened);
  EXPECT_EQ(again.DurationText, "100");
}

TEST(SetFramePose, KeyFrameCopyAgainstInterpolation) {
  TAnimData data = MakeData(6, {}, 0);
  TRig& m = *data.SkinnedModel;
  TTag tag;
  AddKeyFrame(tag, KeyFrame(0, {1, 3, 60}, {{0.2f, 0, 0}, {0, 0.4f, 0}, {7, 7, 7}}));
  AddKeyFrame(tag, KeyFrame(1000, {1, 3, 60}, {{1.0f, 0, 0}, {0, 0, -0.4f}, {7, 7, 7}}));
  const TBoneAngles other{9, 9, 9};

  // no key frames: the pose is left as it is
  data.Pose.BoneAngles.assign(6, other);
  SetFramePose(m, data.Pose, TTag{}, 500, 1000);
  EXPECT_EQ(data.Pose.BoneAngles, std::vector<TBoneAngles>(6, other));

  // at a key frame: its bones take its angles, the rest keep theirs; bone 60 is skipped
  SetFramePose(m, data.Pose, tag, 1000, 1000);
  EXPECT_EQ(data.Pose.BoneAngles, (std::vector<TBoneAngles>{other, {1.0f, 0, 0}, other, {0, 0, -0.4f}, other, other}));

  // between key frames: every other bone is 0, the rotations interpolate unrounded
  data.Pose.BoneAngles.assign(6, other);
  SetFramePose(m, data.Pose, tag, 250, 1000);
  EXPECT_FLOAT_EQ(data.Pose.BoneAngles[1].Angle1, 0.4f);
  EXPECT_FLOAT_EQ(data.Pose.BoneAngles[3].Angle2, 0.3f);
  EXPECT_FLOAT_EQ(data.Pose.BoneAngles[3].Angle3, -0.1f);
  for (int b : {0, 2, 4, 5}) EXPECT_EQ(data.Pose.BoneAngles[b], TBoneAngles{}) << b;

  // past the last key frame: its angles, by interpolation (others 0)
  data.Pose.BoneAngles.assign(6, other);
  SetFramePose(m, data.Pose, tag, 1400, 2000);
  EXPECT_EQ(data.Pose.BoneAngles, (std::vector<TBoneAngles>{{}, {1.0f, 0, 0}, {}, {0, 0, -0.4f}, {}, {}}));
}

}  // namespace

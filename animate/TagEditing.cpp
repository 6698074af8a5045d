/*
 * Edits one tag, a list of timed key frames with one angle triple per listed bone, on a working
 * copy apart from the stored animation data. AddTag and EditTag lead to OpenTag, which fills the
 * edit state with the copy and the bone list; the store, paste, delete, insert, move and mirror
 * functions change the copy, and ConfirmTag turns it into the stored record and empties it.
 * Rotation i of a new key frame belongs to line i of that list, so the list must stay the opened
 * tag's own until it is confirmed. Key frames stand in the order they were added, not by time.
 */
#include "animate/TagEditing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "model/TextForms.h"
#include "platform/DecimalText.h"
#include "rig/MirrorPairs.h"

namespace {

// Control characters such as tab and line feed count as blanks too. The cast keeps bytes above 127
// from turning negative where char is signed, which would make them blanks as well.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole degrees of rotation j of a key frame; 0 0 0 where it has no rotation j.
TWholeDegrees WholeDegreesOf(const TKeyFrame& keyFrame, size_t rotation) {
  if (rotation >= keyFrame.RotationCount()) return {};
  const TBoneAngles& a = keyFrame.RotationAngles()[rotation];
  return {RadiansToWholeDegrees(a.Angle1), RadiansToWholeDegrees(a.Angle2),
          RadiansToWholeDegrees(a.Angle3)};
}

bool IsListedLine(int line, const std::vector<uint16_t>& listedBones) {
  return line >= 0 && static_cast<size_t>(line) < listedBones.size();
}

}  // namespace

// ---- field and label texts

namespace {

// Gives nullopt for a text that is no whole int, so that FieldTakesText can tell "abc" from a real
// 0, which WholeNumberOr0 cannot.
std::optional<int> WholeNumberOf(std::string_view text) {
  text = Trimmed(text);
  // from_chars reads a leading minus but refuses a plus, so the plus is taken off by hand.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-5" is no number
  }
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12.5" stops at the point and is refused, and a number past
  // the int range comes back as an error code.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int WholeNumberOr0(std::string_view text) { return WholeNumberOf(text).value_or(0); }

bool FieldTakesText(std::string_view text) {
  const std::string_view t = Trimmed(text);
  return t.empty() || t == "-" || t == "+" || WholeNumberOf(t).has_value();
}

// Compares the text, not the number: "00", "+0" and an empty field all read as 0 elsewhere but do
// not count as a zero duration here.
bool DurationIsZero(std::string_view durationText) { return Trimmed(durationText) == "0"; }

// minimum must not exceed maximum, since std::clamp is undefined otherwise.
int FieldNumberWithin(std::string_view text, int minimum, int maximum) {
  return std::clamp(WholeNumberOr0(text), minimum, maximum);
}

// The number is brought within the limits before the step is added: with limits 0 to 100, the text
// "500" and one step down give 99, not 100.
int SteppedFieldNumber(std::string_view text, int steps, int minimum, int maximum) {
  // widened, so that a step past the int range stops at its end
  const long long stepped =
      static_cast<long long>(FieldNumberWithin(text, minimum, maximum)) + steps;
  return static_cast<int>(std::clamp<long long>(stepped, minimum, maximum));
}

float DegreesToRadians(int degrees) {
  return static_cast<float>(double(degrees) * std::numbers::pi / 180.0);
}

int RoundHalfEven(double value) {
  // NaN would pass both range tests below, and casting it to int is undefined.
  if (std::isnan(value)) return 0;
  // the program never leaves round-to-nearest, under which nearbyint sends halves to even
  const double rounded = std::nearbyint(value);
  // The ends are tested before the cast because casting a double outside the int range is
  // undefined.
  if (rounded >= double(INT_MAX)) return INT_MAX;
  if (rounded <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

// The rounding absorbs the loss from storing a 32-bit float: 45 degrees is stored as about
// 0.7853982, which comes back as about 45.000001 and shows as 45.
int RadiansToWholeDegrees(float radians) {
  return RoundHalfEven(double(radians) * 180.0 / std::numbers::pi);
}

std::vector<std::string> TagListLines(std::string_view bodyPartName, int tagCount) {
  std::vector<std::string> lines;
  for (int t = 0; t < tagCount; ++t) lines.push_back(TagListLine(bodyPartName, t));
  return lines;
}


std::string PositionLabel(int32_t position) { return DecimalText(position) + " mc"; }

// The number shown is the key frame's index in the tag, which follows the order of adding; a key
// frame added last at an early time still gets the highest number.
std::string KeyFrameLabel(const TTag& editedTag, int32_t position) {
  const int k = KeyFrameAt(editedTag, position);
  return k < 0 ? std::string(kNoKeyFrameHere) : "Position " + DecimalText(k);
}

// ---- the angle fields at a position

std::optional<TWholeDegrees> BoneAnglesShown(const TTag& editedTag, int32_t position,
                                             int32_t scrollMax, int line) {
  if (line < 0) return std::nullopt;
  const size_t rotation = static_cast<size_t>(line);
  const int here = KeyFrameAt(editedTag, position);
  // A key frame standing exactly at the position is shown as it is, without interpolation.
  if (here >= 0) return WholeDegreesOf(editedTag.KeyFrames[here], rotation);
  if (UsedKeyFrames(editedTag) == 0) return TWholeDegrees{};

  const TBracket bracket = FindBracketingKeyFrames(editedTag, position, scrollMax);
  if (bracket.Previous < 0) return TWholeDegrees{};
  const TKeyFrame& prev = editedTag.KeyFrames[bracket.Previous];
  const TWholeDegrees from = WholeDegreesOf(prev, rotation);
  // With no key frame to head for, the previous one's angles hold.
  if (bracket.Next < 0) return from;
  const TKeyFrame& next = editedTag.KeyFrames[bracket.Next];
  // A next key frame without this rotation gives no angle to turn towards; WholeDegreesOf would
  // return 0 for it and pull the shown value to rest.
  if (rotation >= next.RotationCount()) return from;
  // whole degrees are interpolated, not radians: this is what the fields can show
  const TWholeDegrees to = WholeDegreesOf(next, rotation);
  // Both ends are already rounded here: 10.4 and 11.4 degrees enter as 10 and 11. The result is
  // rounded once more, so 12.5 shows as 12 and 13.5 as 14.
  const auto at = [&](int a, int b) {
    return RoundHalfEven(InterpolateValue(a, b, position, prev.Time, next.Time));
  };
  return TWholeDegrees{at(from.Angle1, to.Angle1), at(from.Angle2, to.Angle2),
                       at(from.Angle3, to.Angle3)};
}

TWholeDegrees AngleFieldDegrees(const TTag& editedTag, int32_t position, int32_t scrollMax,
                                int line, std::string_view xoy, std::string_view yoz,
                                std::string_view xoz) {
  const TWholeDegrees shown =
      BoneAnglesShown(editedTag, position, scrollMax, line).value_or(TWholeDegrees{});
  // The texts "30", "abc" and "" give 30, the shown Angle2 and 0: an empty field is taken as 0,
  // while an unreadable one keeps what is shown.
  const auto degrees = [](std::string_view text, int kept) {
    return FieldTakesText(text) ? WholeNumberOr0(text) : kept;
  };
  return {degrees(xoy, shown.Angle1), degrees(yoz, shown.Angle2), degrees(xoz, shown.Angle3)};
}

// ---- angle changes

namespace {

// The refusals of a key frame to be made at P, as the window shows them; none
// (kUpdated) when one may be made.
TStoreResult MayMakeKeyFrame(const TTag& editedTag, int32_t position) {
  TStoreResult result;
  const int used = UsedKeyFrames(editedTag);
  // The first key frame becomes entry 0, which must stand at time 0, so an empty tag accepts one
  // nowhere else.
  if (used == 0 && position != 0) {
    result.Outcome = TStoreOutcome::kNotInitialized;
    result.Message = kTagNotInitialized;
    result.MovePositionTo0 = true;
  } else if (used >= TTag::kMaxKeyFrames) {
    result.Outcome = TStoreOutcome::kTooManyKeyFrames;
    result.Message = kTooManyKeyFrames;
  }
  return result;
}

// A key frame appended at P listing `listedBones`, every rotation at the pose
// the tag shows at P without it (all 0 for the first key frame).
TKeyFrame& AppendKeyFrame(TTag& editedTag, int32_t position, int32_t scrollMax,
                          const std::vector<uint16_t>& listedBones) {
  // The limit is not checked here; callers must have asked MayMakeKeyFrame first.
  const int used = UsedKeyFrames(editedTag);
  // the bracket is taken before appending
  const TBracket bracket = FindBracketingKeyFrames(editedTag, position, scrollMax);
  TKeyFrame keyFrame(position, listedBones);
  const std::span<TBoneAngles> angles = keyFrame.RotationAngles();
  if (used > 0)
    for (size_t i = 0; i < angles.size(); ++i) angles[i] = InterpolatedAngles(editedTag, bracket, position, i);
  editedTag.KeyFrames[used] = std::move(keyFrame);
  editedTag.KeyFrameCount = static_cast<uint16_t>(used + 1);
  // The reference is to the entry inside the tag, so callers can overwrite single rotations of the
  // pose just filled in.
  return editedTag.KeyFrames[used];
}

}  // namespace

TStoreResult StoreBoneRotation(TTag& editedTag, int32_t position, int32_t scrollMax, int line,
                               const std::vector<uint16_t>& listedBones, int d1, int d2, int d3) {
  TStoreResult result;
  if (!IsListedLine(line, listedBones)) {
    result.Outcome = TStoreOutcome::kNoBone;
    result.Message = kSelectBoneFirst;
    return result;
  }
  const size_t rotation = static_cast<size_t>(line);
  const TBoneAngles typed{DegreesToRadians(d1), DegreesToRadians(d2), DegreesToRadians(d3)};

  const int here = KeyFrameAt(editedTag, position);
  if (here >= 0) {
    TKeyFrame& keyFrame = editedTag.KeyFrames[here];
    // A key frame may hold fewer rotations than the list has lines; without this test a later line
    // would write past its angles.
    if (rotation < keyFrame.RotationCount()) keyFrame.RotationAngles()[rotation] = typed;
    result.Outcome = TStoreOutcome::kUpdated;
    result.KeyFrame = here;
    return result;
  }

  // Read before the append, because it is both the index the new key frame gets and the sign of
  // whether it is the first.
  const int used = UsedKeyFrames(editedTag);
  if (TStoreResult refused = MayMakeKeyFrame(editedTag, position); refused.Outcome != TStoreOutcome::kUpdated)
    return refused;

  TKeyFrame& keyFrame = AppendKeyFrame(editedTag, position, scrollMax, listedBones);
  // Only this rotation takes the typed angles; the others keep the pose the tag already had at
  // this position, so adding a key frame does not make those bones jump there.
  keyFrame.RotationAngles()[rotation] = typed;
  result.Outcome = used == 0 ? TStoreOutcome::kCreatedFirst : TStoreOutcome::kCreated;
  result.KeyFrame = used;
  return result;
}

// Checks the duration and then the line, so with both wrong the duration message is given. Store
// stays empty when either check refuses.
TAngleChangeResult ChangeBoneAngle(TTag& editedTag, std::string_view durationText,
                                   int32_t position, int32_t scrollMax, int line,
                                   const std::vector<uint16_t>& listedBones, int d1, int d2,
                                   int d3) {
  TAngleChangeResult result;
  if (DurationIsZero(durationText)) {
    result.Message = kEnterDurationFirst;
    result.ResetChangedField = true;
    return result;
  }
  if (!IsListedLine(line, listedBones)) {
    result.Message = kSelectBoneFirst;
    result.ResetChangedField = true;
    return result;
  }
  // A refusal from the store itself, such as a full tag, passes on its message but leaves
  // ResetChangedField false.
  result.Store = StoreBoneRotation(editedTag, position, scrollMax, line, listedBones, d1, d2, d3);
  result.Message = result.Store->Message;
  result.MovePositionTo0 = result.Store->MovePositionTo0;
  return result;
}

// ---- opening and confirming tags

std::vector<uint16_t> BodyPartBones(const TAnimData& data, int bodyPart) {
  std::vector<uint16_t> bones;
  if (!data.SkinnedModel) return bones;
  const TSkeleton& skeleton = data.SkinnedModel->Skeleton;
  // Bounded by both the bone count and the table's size, so a shorter body part table is not read
  // past its end.
  const size_t count = std::min<size_t>(skeleton.BoneCount, skeleton.BoneBodyPart.size());
  for (size_t b = 0; b < count; ++b)
    if (skeleton.BoneBodyPart[b] == bodyPart + 1) bones.push_back(static_cast<uint16_t>(b));
  return bones;
}

void CopyTag(const TTag* stored, TTag& editedTag) {
  // Because the copy is cleared before anything is read, stored must not point at editedTag
  // itself.
  editedTag = TTag{};  // releases the arrays of every earlier key frame
  if (!stored) return;
  editedTag.Duration = stored->Duration;
  const int used = UsedKeyFrames(*stored);
  editedTag.KeyFrameCount = static_cast<uint16_t>(used);
  // The count can be larger than the number of entries: for a count of 5 over 3 entries, 3 are
  // copied and the Resize below adds 2 empty ones.
  editedTag.KeyFrames.CopyFirst(stored->KeyFrames, std::min<size_t>(used, stored->KeyFrames.Size()));
  editedTag.KeyFrames.Resize(used);  // a count above the entries made: the others are empty
}

TOpenTagResult OpenTag(TTagEditState& state, const TAnimData& data, uint8_t bodyPart,
                       uint8_t tag) {
  TOpenTagResult result;
  std::vector<uint16_t> bones = BodyPartBones(data, bodyPart);
  // Tested while the bones are still in a local list, so a refusal leaves the tag opened before
  // untouched.
  if (bones.size() > size_t(TAnimData::kMaxListedBones)) {
    result.Message = kTooManyBones;
    result.Focus = TFocus::kBodyPartChoice;
    return result;
  }
  state.CurrentBodyPart = bodyPart;
  state.CurrentTag = tag;
  const std::optional<TTag>& stored = data.Tag(bodyPart, tag);
  CopyTag(stored ? &*stored : nullptr, state.EditedTag);
  state.ListedBones = std::move(bones);

  result.Opened = true;
  result.Tag = tag;
  result.BoneLines.reserve(state.ListedBones.size());
  for (const uint16_t b : state.ListedBones) result.BoneLines.push_back(BoneLine(b));
  // Depends on whether a record exists, not on its duration: a stored duration of 0 still gives
  // the text "0", while a tag without a record gives none.
  if (data.Tag(bodyPart, tag)) result.DurationText = DecimalText(state.EditedTag.Duration);
  return result;
}

namespace {

bool IsBodyPart(const TAnimData& data, int bodyPart) {
  return bodyPart >= 0 && bodyPart < data.BodyPartCount();
}

TOpenTagResult Refusal(const char* message, TFocus focus) {
  TOpenTagResult result;
  result.Message = message;
  result.Focus = focus;
  return result;
}

}  // namespace

TOpenTagResult AddTag(TTagEditState& state, TAnimData& data, int bodyPart) {
  if (!IsBodyPart(data, bodyPart)) return Refusal(kChooseBodyPartFirst, TFocus::kBodyPartChoice);
  // the tag count is one byte
  if (data.TagCounts[bodyPart] >= TAnimData::kMaxTags) return Refusal(kTooManyTags, TFocus::kNone);
  // checked before the count grows, so a refused Add leaves no tag behind
  if (BodyPartBones(data, bodyPart).size() > size_t(TAnimData::kMaxListedBones))
    return Refusal(kTooManyBones, TFocus::kBodyPartChoice);
  // The old count is the new tag's index: with 3 tags the new one is 3 and the count becomes 4. No
  // record is made here; that waits for ConfirmTag. OpenTag cannot refuse any more, since its bone
  // check has just passed.
  const uint8_t tag = data.TagCounts[bodyPart]++;
  return OpenTag(state, data, static_cast<uint8_t>(bodyPart), tag);
}

TOpenTagResult EditTag(TTagEditState& state, const TAnimData& data, int bodyPart, int tagLine) {
  if (!IsBodyPart(data, bodyPart)) return Refusal(kChooseBodyPartFirst, TFocus::kBodyPartChoice);
  if (tagLine < 0 || tagLine >= data.TagCounts[bodyPart]) return Refusal(kChooseTagFirst, TFocus::kTagList);
  // The checks above keep both values within a byte: the tag line lies below a one-byte count.
  return OpenTag(state, data, static_cast<uint8_t>(bodyPart), static_cast<uint8_t>(tagLine));
}

TTag MakeStoredTag(const TTag& editedTag, int32_t scrollMax, const std::vector<uint16_t>& listedBones) {
  TTag stored;
  // The length comes from the scroll bar's maximum; editedTag.Duration is only what the tag had
  // when it was opened.
  stored.Duration = scrollMax;
  const int used = UsedKeyFrames(editedTag);
  stored.KeyFrameCount = static_cast<uint16_t>(used);
  stored.KeyFrames.CopyFirst(editedTag.KeyFrames, std::min<size_t>(used, editedTag.KeyFrames.Size()));
  stored.KeyFrames.Resize(used);  // a count above the entries made: the others are empty
  for (int k = 0; k < used; ++k) {
    const std::span<uint16_t> bones = stored.KeyFrames[k].RotationBones();
    // Copies as many bones as both sides have: with 3 rotations and 2 listed bones, the third
    // rotation keeps its own bone.
    std::copy_n(listedBones.begin(), std::min(bones.size(), listedBones.size()), bones.begin());
  }
  return stored;
}

void ConfirmTag(TAnimData& data, TTag& editedTag, uint8_t bodyPart, uint8_t tag,
                int32_t scrollMax, const std::vector<uint16_t>& listedBones) {
  // releases the record stored before
  data.Tag(bodyPart, tag) = MakeStoredTag(editedTag, scrollMax, listedBones);
  // An empty working copy is how the state shows that no tag is open, so confirming again without
  // opening one would store an empty tag.
  editedTag = TTag{};
}

// ---- the key frame commands

std::optional<TKeyFrameClip> CopyKeyFrame(const TTag& editedTag, int32_t position) {
  const int k = KeyFrameAt(editedTag, position);
  if (k < 0) return std::nullopt;
  const TKeyFrame& keyFrame = editedTag.KeyFrames[k];
  // The clip gets vectors of its own, so it stays usable after the key frame is changed or
  // removed.
  return TKeyFrameClip{{keyFrame.RotationBones().begin(), keyFrame.RotationBones().end()},
                       {keyFrame.RotationAngles().begin(), keyFrame.RotationAngles().end()}};
}

namespace {

// For every bone number, the first of `bones` that is that bone; -1 for none.
std::vector<int32_t> FirstOfEachBone(std::span<const uint16_t> bones) {
  // One entry for each 16-bit value, so any bone number can be used as an index without a range
  // test.
  std::vector<int32_t> first(size_t{UINT16_MAX} + 1, -1);
  // Runs from the back so that the earliest place is written last and wins: bones 7, 4, 7 give 0
  // for bone 7 and 1 for bone 4.
  for (size_t i = bones.size(); i-- > 0;) first[bones[i]] = int32_t(i);
  return first;
}

// The clip's angles for each bone: the first it holds.
class TClipAngles {
 public:
  // Only the places that have both a bone and an angle are indexed, so Of never reaches past the
  // shorter of the two lists.
  explicit TClipAngles(const TKeyFrameClip& clip)
      : clip_(clip), first_(FirstOfEachBone(std::span(clip.Bones).first(std::min(clip.Bones.size(), clip.Angles.size())))) {}
  const TBoneAngles* Of(uint16_t bone) const { return first_[bone] < 0 ? nullptr : &clip_.Angles[size_t(first_[bone])]; }
  bool TurnsAny(std::span<const uint16_t> bones) const {
    return std::ranges::any_of(bones, [&](uint16_t b) { return first_[b] >= 0; });
  }
  void PasteInto(TKeyFrame& keyFrame) const {
    const std::span<TBoneAngles> angles = keyFrame.RotationAngles();
    const std::span<const uint16_t> bones = keyFrame.RotationBones();
    for (size_t j = 0; j < angles.size(); ++j)
      if (const TBoneAngles* a = Of(bones[j])) angles[j] = *a;
  }

 private:
  // Held by reference: the clip must outlive this object.
  const TKeyFrameClip& clip_;
  std::vector<int32_t> first_;
};

}  // namespace

TStoreResult PasteKeyFrame(TTag& editedTag, int32_t position, int32_t scrollMax,
                           const std::vector<uint16_t>& listedBones, const TKeyFrameClip& clip) {
  TStoreResult result;
  const TClipAngles pasted(clip);
  if (const int here = KeyFrameAt(editedTag, position); here >= 0) {
    TKeyFrame& keyFrame = editedTag.KeyFrames[here];
    // Tested before anything is written, so a clip that shares no bone with the key frame changes
    // nothing.
    if (!pasted.TurnsAny(keyFrame.RotationBones())) {
      result.Outcome = TStoreOutcome::kNoBone;
      return result;
    }
    pasted.PasteInto(keyFrame);
    // Outcome keeps its default, kUpdated.
    result.KeyFrame = here;
    return result;
  }
  // Comes before the append, which would otherwise leave a new key frame with nothing from the
  // clip in it. It also comes before the other refusals, so a clip without a matching bone gives
  // kNoBone even in a full tag.
  if (!pasted.TurnsAny(listedBones)) {
    result.Outcome = TStoreOutcome::kNoBone;
    return result;
  }
  if (TStoreResult refused = MayMakeKeyFrame(editedTag, position); refused.Outcome != TStoreOutcome::kUpdated)
    return refused;
  const int used = UsedKeyFrames(editedTag);
  // The new key frame is filled with the interpolated pose first, then the clip's angles go over
  // it; bones the clip lacks keep that pose.
  pasted.PasteInto(AppendKeyFrame(editedTag, position, scrollMax, listedBones));
  result.Outcome = used == 0 ? TStoreOutcome::kCreatedFirst : TStoreOutcome::kCreated;
  result.KeyFrame = used;
  return result;
}

TDeleteResult DeleteKeyFrame(TTag& editedTag, int32_t position, TKeyFrame* removed) {
  const int k = KeyFrameAt(editedTag, position);
  if (k < 0) return {};
  if (k == 0) {
    for (TBoneAngles& a : editedTag.KeyFrames[0].RotationAngles()) a = TBoneAngles{};
    return {TDeleteOutcome::kRested, 0};
  }
  const int used = UsedKeyFrames(editedTag);
  // Copied before the shift below overwrites the entry. It is left alone when nothing is found or
  // entry 0 is only set to rest; with the returned index it is what InsertKeyFrame needs to put
  // the key frame back.
  if (removed) *removed = editedTag.KeyFrames[k];
  // Deleting entry 1 of 4 moves 2 to 1 and 3 to 2; entry 3 is then emptied and the count becomes
  // 3. For the last entry no move happens and the line after the loop does the removal.
  for (int i = k; i + 1 < used; ++i) editedTag.KeyFrames[i] = std::move(editedTag.KeyFrames[i + 1]);
  editedTag.KeyFrames[used - 1] = TKeyFrame{};
  editedTag.KeyFrameCount = static_cast<uint16_t>(used - 1);
  return {TDeleteOutcome::kRemoved, k};
}

void InsertKeyFrame(TTag& editedTag, int k, TKeyFrame keyFrame) {
  const int used = UsedKeyFrames(editedTag);
  // k may equal the count, which puts the key frame at the end. A call outside these bounds is a
  // caller's mistake, hence an exception and not a refusal.
  if (k < 0 || k > used || used >= TTag::kMaxKeyFrames) throw std::logic_error("no room for the key frame");
  // Works from the top down so that each entry is moved on before it is overwritten: with 3 key
  // frames and k = 1, 2 goes to 3, then 1 to 2.
  for (int i = used; i > k; --i) editedTag.KeyFrames[i] = std::move(editedTag.KeyFrames[i - 1]);
  editedTag.KeyFrames[k] = std::move(keyFrame);
  editedTag.KeyFrameCount = static_cast<uint16_t>(used + 1);
}

int MoveKeyFrame(TTag& editedTag, int32_t from, int32_t to, int32_t length) {
  const int k = KeyFrameAt(editedTag, from);
  // k <= 0 covers both no key frame at `from` and entry 0. The last test keeps times unique, which
  // finding a key frame by its position relies on.
  if (k <= 0 || to == from || to < 0 || to > length || KeyFrameAt(editedTag, to) >= 0) return -1;
  // Only the time changes; the key frame keeps its index even when it passes others in time.
  editedTag.KeyFrames[k].Time = to;
  return k;
}

TBoneAngles MirroredAngles(const TBoneAngles& angles) {
  // Negating +0 would give -0, which compares equal but has different bytes.
  const auto negated = [](float a) { return a == 0 ? a : -a; };
  return {angles.Angle1, negated(angles.Angle2), negated(angles.Angle3)};
}

int MirrorKeyFrame(TTag& editedTag, int32_t position, std::span<const int32_t> boneMirror) {
  const int k = KeyFrameAt(editedTag, position);
  if (k < 0) return -1;
  TKeyFrame& keyFrame = editedTag.KeyFrames[k];
  const std::span<const uint16_t> bones = keyFrame.RotationBones();
  const std::span<TBoneAngles> angles = keyFrame.RotationAngles();
  // Without this copy, the second bone of a pair would read angles its partner has already
  // overwritten.
  const std::vector<TBoneAngles> before(angles.begin(), angles.end());
  const std::vector<int32_t> rotationOf = FirstOfEachBone(bones);
  for (size_t j = 0; j < bones.size(); ++j) {
    // A bone beyond the end of the table counts as having no mirror.
    const int32_t mirror = bones[j] < boneMirror.size() ? boneMirror[bones[j]] : kNoMirror;
    // The order matters: the range tests must pass before mirror is used as an index into the
    // 65536 entries of rotationOf.
    if (mirror < 0 || mirror > UINT16_MAX || rotationOf[size_t(mirror)] < 0) continue;
    // If bones 3 and 8 mirror each other with angles 1, 2, 3 and 4, 5, 6, bone 3 gets 4, -5, -6
    // and bone 8 gets 1, -2, -3.
    angles[j] = MirroredAngles(before[size_t(rotationOf[size_t(mirror)])]);
  }
  return k;
}

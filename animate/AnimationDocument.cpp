/*
 * Keeps an animation being edited and turns each edit of its tag tables or its open tag into an
 * undo step. An edit fills a step and runs the Do overload of the step's type, or for angles the
 * rig's own change function; Record then pushes it, Undo hands it to the matching Take, and Redo
 * runs Do again. A tag is opened into tags_, changed there, and written into the table by the
 * confirm step, so the table's records stay untouched in between. The numbers of the history's
 * states, marked at each confirm and opening, tell whether the tables differ from the saved ones.
 */
#include "animate/AnimationDocument.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "animate/AnimationFiles.h"
#include "animate/PosedFrame.h"
#include "animate/PosedModel.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "rig/MirrorPairs.h"
#include "rig/Validate.h"

namespace {

// Debug builds check the tables after every load, edit, undo and redo, so that a
// step that breaks one of their rules stops at that step, not at a later save.
void CheckTables([[maybe_unused]] const TAnimData& anim) {
#ifndef NDEBUG
  if (std::string why = ValidateAnimData(anim); !why.empty())
    throw std::logic_error("the animation tables break a rule: " + why);
#endif
}

// Padding in the struct would hold unspecified bytes, and two equal rotations could then compare
// as different.
static_assert(sizeof(TBoneAngles) == 3 * sizeof(float), "angles are compared as their bytes");

// A float comparison would call a NaN different from itself and so record an edit for an unchanged
// angle, and would call -0 equal to 0 and so lose a change of sign.
bool SameBits(const TBoneAngles& a, const TBoneAngles& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit for bit, so that -0 and NaN angles come back as they were.
bool SameKeyFrame(const TKeyFrame& a, const TKeyFrame& b) {
  if (a.Time != b.Time || a.RotationCount() != b.RotationCount() ||
      !std::ranges::equal(a.RotationBones(), b.RotationBones()))
    return false;
  // With no rotations the spans may have null data, which memcmp must not be given even for zero
  // bytes, so the empty case is answered first.
  return a.RotationCount() == 0 ||
         std::memcmp(a.RotationAngles().data(), b.RotationAngles().data(),
                     a.RotationAngles().size_bytes()) == 0;
}

// Durations are not compared: the confirm step keeps the edited tag's duration apart, and only the
// key frames decide whether they can be copied back from the record.
bool SameKeyFrames(const TTag& a, const TTag& b) {
  if (a.KeyFrameCount != b.KeyFrameCount) return false;
  const int used = UsedKeyFrames(a);
  for (int k = 0; k < used; ++k)
    if (!SameKeyFrame(a.KeyFrames[k], b.KeyFrames[k])) return false;
  return true;
}

// Rotation `line` of the key frame at `position`, if there is one to update.
std::optional<TBoneAngles> AnglesAt(const TTag& tag, int32_t position, int line) {
  const int k = KeyFrameAt(tag, position);
  // The line comes from a list in the window and may be -1 or past the rotations this key frame
  // has; the sign is tested before the cast, which would turn -1 into a huge index.
  if (k < 0 || line < 0 || static_cast<size_t>(line) >= tag.KeyFrames[k].RotationCount())
    return std::nullopt;
  // The rotation is returned by value, so a copy taken before a store still holds the old angles
  // after it.
  return tag.KeyFrames[k].RotationAngles()[line];
}

// What a store did, as an angle step; false when it changed nothing.
bool Stored(TAngleStep& step, const TTag& tag, const TStoreResult& result,
            const std::optional<TBoneAngles>& before) {
  switch (result.Outcome) {
    case TStoreOutcome::kCreatedFirst:
    case TStoreOutcome::kCreated:
      step.Created = true;
      step.KeyFrame = result.KeyFrame;
      return true;
    case TStoreOutcome::kUpdated:
      // The rotation is read back after the store and compared with the copy taken before it.
      // Storing the same angles again is therefore no edit, and neither is an update for which no
      // earlier rotation was found.
      if (!before || SameBits(*before, tag.KeyFrames[result.KeyFrame].RotationAngles()[step.Line]))
        return false;
      step.Created = false;
      step.KeyFrame = result.KeyFrame;
      step.Before = *before;
      return true;
    default:
      return false;
  }
}

// A text's own allocation; none while it fits inside the string object.
size_t HeapBytes(const std::string& text) {
  // A short string keeps its characters within the object itself, which sizeof already counts, so
  // the data pointer is tested against the object's own address range.
  const char* inside = reinterpret_cast<const char*>(&text);
  const bool local = text.data() >= inside && text.data() < inside + sizeof text;
  // The extra byte is the terminator, which capacity leaves out: a capacity of 30 counts as 31
  // bytes.
  return local ? 0 : text.capacity() + 1;
}

size_t KeyFrameBytes(const TKeyFrame& frame) {
  return frame.RotationAngles().size_bytes() + frame.RotationBones().size_bytes();
}

size_t TagBytes(const TTag& tag) {
  size_t bytes = 0;
  const int used = UsedKeyFrames(tag);
  // Only the used key frames are counted, each as its object plus the angles and bones it holds.
  for (int k = 0; k < used; ++k) bytes += sizeof(TKeyFrame) + KeyFrameBytes(tag.KeyFrames[k]);
  return bytes;
}

// Joins lambdas into one visitor, each taking one kind of step. None of the visitors built with it
// here has a catch-all, so a new kind of step without its own lambda does not compile.
template <class... F>
struct TOverloaded : F... {
  using F::operator()...;
};
template <class... F>
TOverloaded(F...) -> TOverloaded<F...>;

}  // namespace

// ---- loading

void TAnimationDocument::Started() {
  tags_ = TTagEditState{};
  copied_.reset();  // its bones are another model's
  tagOpen_ = false;
  duration_ = TDurationState{};
  history_.Clear();
  confirmed_.States.clear();
  opened_.States.clear();
  // The order matters: with no confirm marked, TablesState returns startState_, so that must hold
  // the cleared history's state before savedTables_ is taken from it. Modified is then false right
  // after a load.
  startState_ = history_.State();
  savedTables_ = TablesState();
  CheckTables(anim_);
}

bool TAnimationDocument::OpenSkeleton(std::span<const uint8_t> bytes, const std::string& path) {
  // The names change only after the parse has succeeded, so a refused file leaves them alone along
  // with the history.
  if (!ParseSkinnedSkeleton(bytes, anim_)) return false;
  animSkeletonFileName_ = path;
  modelFileName_.clear();  // no RIG file yet: the first save asks for one
  Started();
  return true;
}

bool TAnimationDocument::OpenModel(std::span<const uint8_t> bytes, const std::string& path) {
  if (!ParseModelFile(bytes, anim_)) return false;
  modelFileName_ = path;
  animSkeletonFileName_.clear();
  Started();
  return true;
}

void TAnimationDocument::CarriedOver(TCarriedTags&& tags, std::string identifier, std::string modelFileName) {
  // The carried tags go in before Started, whose check then covers them on the new model.
  anim_.TagCounts = tags.TagCounts;
  anim_.TagTable = std::move(tags.TagTable);
  anim_.ScriptIdentifier = std::move(identifier);
  modelFileName_ = std::move(modelFileName);
  Started();
  // no state of the history has this number: modified until saved
  savedTables_ = UINT64_MAX;
}

void TAnimationDocument::SetScriptIdentifier(std::string latin1) {
  anim_.ScriptIdentifier = std::move(latin1);
}

uint64_t TAnimationDocument::TMarks::Last(uint64_t now, uint64_t none) const {
  // upper_bound finds the first mark past `now`, so the one before it is the answer. With marks 3,
  // 7 and 9, a state of 8 gives 7, a state of 9 gives 9, and a state of 2 gives `none`.
  const auto after = std::upper_bound(States.begin(), States.end(), now);
  return after == States.begin() ? none : *(after - 1);
}

void TAnimationDocument::TMarks::ForgetAfter(uint64_t now) {
  States.erase(std::upper_bound(States.begin(), States.end(), now), States.end());
}

void TAnimationDocument::TMarks::ForgetBefore(uint64_t start) {
  const auto kept = std::upper_bound(States.begin(), States.end(), start);
  // The last mark up to `start` stays because Last still needs it for the states after it. With
  // marks 3, 7 and 9 and a start of 8, only 3 goes; with a start of 3 nothing does.
  if (kept - States.begin() > 1) States.erase(States.begin(), kept - 1);
}

// Steps other than a confirm leave this number as it is. If the tables were opened at state 10 and
// the confirm made state 13, it is 10 at states 11 and 12 and 13 from there on; undoing the
// confirm gives 10 again, and the tables count as unchanged.
uint64_t TAnimationDocument::TablesState() const { return confirmed_.Last(history_.State(), startState_); }

void TAnimationDocument::ForgetUndone() {
  // a push or a drop ends the way to the undone steps
  confirmed_.ForgetAfter(history_.State());
  opened_.ForgetAfter(history_.State());
}

bool TAnimationDocument::Modified() const {
  if (TablesState() != savedTables_) return true;
  // An open tag holds the user's work once it was edited: while a tag is open the
  // steps after its opening are edits of that tag (a save leaves them unsaved).
  return tagOpen_ && opened_.Last(history_.State(), startState_) != history_.State();
}

// ---- edits

TAnimPlace TAnimationDocument::Clamped(TAnimPlace place) const {
  // The upper bound is kept at 0 or more because std::clamp is undefined when it lies below the
  // lower one. A position of 80 with a range of 50 becomes 50.
  place.Position = std::clamp(place.Position, 0, std::max(0, duration_.ScrollMax));
  return place;
}

void TAnimationDocument::Record(TAnimStep step, bool typing) {
  // This must run before the push, while the history's state is still the one undo went back to.
  // If a confirm marked 13 was undone to 12 and a new step made state 14, a mark left at 13 would
  // pass for a confirm that is still done.
  ForgetUndone();
  // The kind is read here because the step is moved into the history below.
  const bool confirm = std::holds_alternative<TConfirmStep>(step.Edit);
  const bool open = std::holds_alternative<TOpenTagStep>(step.Edit);
  history_.Push(std::move(step), typing);
  if (confirm) confirmed_.States.push_back(history_.State());
  if (open) opened_.States.push_back(history_.State());
  // of the marks the budget has dropped, only the last one still tells a state
  confirmed_.ForgetBefore(history_.StateAt(0));
  opened_.ForgetBefore(history_.StateAt(0));
  CheckTables(anim_);
}

bool TAnimationDocument::Do(TOpenTagStep& step, TOpenTagResult& result) {
  // OpenTag sets every field of the edit state: the one it replaces goes to the
  // step whole, with no copy
  TTagEditState before = std::move(tags_);
  // A moved-from object holds unspecified contents, so the open starts from a fresh one.
  tags_ = TTagEditState{};
  result = step.Added ? ::AddTag(tags_, anim_, step.BodyPart)
                      : ::EditTag(tags_, anim_, step.BodyPart, step.TagLine);
  if (!result.Opened) {
    tags_ = std::move(before);
    return false;
  }
  // The table chooses the index of an added tag; it is kept in the step once the open has
  // succeeded.
  if (step.Added) step.TagLine = result.Tag;
  step.Before = std::move(before);
  step.WasOpen = tagOpen_;
  step.DurationBefore = duration_;
  tagOpen_ = true;
  // Without a text from the open, the field and its range stay as they were; DurationBefore is
  // taken first so that undo restores both in either case.
  if (result.DurationText) {
    // a stored length is never negative: the range always follows it
    duration_.Text = *result.DurationText;
    duration_.ScrollMax = std::max(0, WholeNumberOr0(duration_.Text));
  }
  return true;
}

void TAnimationDocument::Take(TOpenTagStep& step) {
  // Lowering the count is enough: steps are undone in reverse order, so a confirm that stored a
  // record for this tag has already been taken back and its slot emptied.
  if (step.Added) --anim_.TagCounts[step.BodyPart];
  tags_ = std::move(step.Before);
  // An undone step needs only its inputs, so what the move may have left in it is let go; redo
  // fills it again.
  step.Before = TTagEditState{};
  tagOpen_ = step.WasOpen;
  duration_ = step.DurationBefore;
}

TOpenTagResult TAnimationDocument::AddTag(int bodyPart, const TAnimPlace& place) {
  if (tagOpen_) return {};
  TOpenTagStep step;
  step.Added = true;
  step.BodyPart = bodyPart;
  TOpenTagResult result;
  if (!Do(step, result)) return result;
  TAnimPlace after = Clamped(place);
  // Opening a tag changes which bones are listed, so a line chosen in the old list means nothing
  // any more.
  after.BoneLine = -1;
  after.TagLine = -1;  // the tag list is filled again
  Record({std::move(step), place, after}, false);
  return result;
}

TOpenTagResult TAnimationDocument::EditTag(int bodyPart, int tagLine, const TAnimPlace& place) {
  if (tagOpen_) return {};
  TOpenTagStep step;
  step.BodyPart = bodyPart;
  step.TagLine = tagLine;
  TOpenTagResult result;
  if (!Do(step, result)) return result;
  TAnimPlace after = Clamped(place);
  after.BoneLine = -1;
  after.TagLine = tagLine;
  Record({std::move(step), place, after}, false);
  return result;
}

// The same text may still need a redo. Say the field held a negative number with range 100, and a
// typing went to 50 and back to that same number: the range is now 50, so only JoinedRange shows
// that the step has something to do.
bool TAnimationDocument::Do(TDurationStep& step, std::string& message) {
  // the same text changes nothing, unless a joined typing's range comes with it
  if (step.Text == duration_.Text && (!step.JoinedRange || *step.JoinedRange == duration_.ScrollMax))
    return false;
  step.Before = duration_;
  duration_.Text = step.Text;
  const int duration = WholeNumberOr0(step.Text);
  if (duration < 0) {
    message = kNegativeDuration;
    // Suppose a typing starts at range 100, passes 500 and ends on a negative number. The range
    // was left at 500, but redo starts from 100 and never sees the 500, so the step supplies it.
    if (step.JoinedRange) duration_.ScrollMax = *step.JoinedRange;
  } else {
    duration_.ScrollMax = duration;
  }
  return true;
}

void TAnimationDocument::Take(TDurationStep& step) { duration_ = step.Before; }

std::string TAnimationDocument::SetDuration(std::string text, const TAnimPlace& place) {
  TDurationStep step;
  step.Text = std::move(text);
  std::string message;
  if (!Do(step, message)) return message;
  const TAnimPlace after = Clamped(place);

  // The new text is already in duration_ at this point. When a typing goes on, the step filled
  // above is dropped and the earlier one amended, because its Before reaches back further.
  TAnimStep* last = history_.Collating();
  if (TDurationStep* typed = last ? std::get_if<TDurationStep>(&last->Edit) : nullptr) {
    // the typing goes on: the step keeps the state from before the first key
    typed->Text = duration_.Text;
    typed->JoinedRange = duration_.ScrollMax;
    last->After = after;
    // Text and range must both match: the same text with another range is still a change that undo
    // has to take back.
    if (duration_ == typed->Before)
      history_.DropCollating();  // typed back to where it began: nothing to undo
    else
      history_.Amended();
    return message;
  }
  Record({std::move(step), place, after}, true);
  return message;
}

// Redo stores the angles through this method, while the first run goes through ChangeBoneAngle,
// which also reads the duration's text. Both leave it to Stored to fill the step, so Take need not
// know which one ran.
bool TAnimationDocument::Do(TAngleStep& step, TStoreResult& result) {
  const std::optional<TBoneAngles> before = AnglesAt(tags_.EditedTag, step.Position, step.Line);
  result = StoreBoneRotation(tags_.EditedTag, step.Position, duration_.ScrollMax, step.Line,
                             tags_.ListedBones, step.D1, step.D2, step.D3);
  return Stored(step, tags_.EditedTag, result, before);
}

void TAnimationDocument::Take(TAngleStep& step) {
  TTag& tag = tags_.EditedTag;
  if (step.Created) {
    // the key frame made is the last one; redo makes it again
    tag.KeyFrames[step.KeyFrame] = TKeyFrame{};
    // The new count is the index of the key frame removed: if the fourth one was made, at index 3,
    // the slot is emptied and the count goes back to 3.
    tag.KeyFrameCount = static_cast<uint16_t>(step.KeyFrame);
  } else {
    tag.KeyFrames[step.KeyFrame].RotationAngles()[step.Line] = step.Before;
  }
}

TAngleChangeResult TAnimationDocument::ChangeBoneAngle(const TAnimPlace& place, int d1, int d2,
                                                       int d3) {
  if (!tagOpen_) return {};
  TAngleStep step;
  step.Position = place.Position;
  step.Line = place.BoneLine;
  step.D1 = d1;
  step.D2 = d2;
  step.D3 = d3;
  // Taken before the call, which overwrites the rotation that undo must bring back.
  const std::optional<TBoneAngles> before = AnglesAt(tags_.EditedTag, place.Position, place.BoneLine);
  TAngleChangeResult result =
      ::ChangeBoneAngle(tags_.EditedTag, duration_.Text, place.Position, duration_.ScrollMax,
                        place.BoneLine, tags_.ListedBones, d1, d2, d3);
  if (!result.Store || !Stored(step, tags_.EditedTag, *result.Store, before)) return result;

  TAnimStep* last = history_.Collating();
  TAngleStep* typed = last ? std::get_if<TAngleStep>(&last->Edit) : nullptr;
  // A change that made a key frame never joins an earlier step. It may be the start of a typing,
  // though: later changes of the same rotation join it, and its Created stays true, so one undo
  // removes the key frame with all of them.
  if (typed && !step.Created && typed->Position == step.Position && typed->Line == step.Line &&
      typed->KeyFrame == step.KeyFrame) {
    // the same rotation once more: one step from before the first key
    typed->D1 = d1;
    typed->D2 = d2;
    typed->D3 = d3;
    last->After = place;
    // Angles typed back to their first value cancel the step only when the key frame was there
    // before; one that the step made is a change in itself.
    if (!typed->Created &&
        SameBits(typed->Before, tags_.EditedTag.KeyFrames[typed->KeyFrame].RotationAngles()[typed->Line]))
      history_.DropCollating();
    else
      history_.Amended();
    return result;
  }
  Record({std::move(step), place, place}, true);
  return result;
}

bool TAnimationDocument::Do(TConfirmStep& step) {
  if (!tagOpen_) return false;
  step.BodyPart = tags_.CurrentBodyPart;
  step.Tag = tags_.CurrentTag;
  // The record is built first, since the edited tag is moved away or emptied below. The listed
  // bones stay in tags_, where a later redo finds them again.
  TTag record = MakeStoredTag(tags_.EditedTag, duration_.ScrollMax, tags_.ListedBones);
  step.EditedDuration = tags_.EditedTag.Duration;
  if (SameKeyFrames(record, tags_.EditedTag))
    step.Edited.reset();  // undo copies them back from the record
  else
    step.Edited = std::move(tags_.EditedTag);
  tags_.EditedTag = TTag{};

  // The old record comes out in the same move that puts the new one in. It is empty when the tag
  // had not been stored before, and undo then empties the slot again.
  std::optional<TTag> old = std::exchange(anim_.Tag(step.BodyPart, step.Tag), std::move(record));
  const TTag& now = *anim_.Tag(step.BodyPart, step.Tag);
  step.HadRecord = old.has_value();
  step.RecordKeyFrames.clear();
  if (old) {
    step.RecordDuration = old->Duration;
    step.RecordKeyFrameCount = old->KeyFrameCount;
    // only the key frames the edit changed are kept; the rest are in the new record
    const int used = UsedKeyFrames(*old);
    // If a record of five key frames is replaced by one of four with only index 2 changed, the
    // step keeps indexes 2 and 4; undo finds the other three in the new record.
    for (int k = 0; k < used; ++k)
      if (k >= UsedKeyFrames(now) || !SameKeyFrame(old->KeyFrames[k], now.KeyFrames[k]))
        step.RecordKeyFrames.emplace_back(k, std::move(old->KeyFrames[k]));
  }

  step.DurationBefore = duration_;
  // the field set to "0": the range follows only when that changes its text
  if (duration_.Text != "0") duration_ = TDurationState{"0", 0};
  tagOpen_ = false;
  return true;
}

void TAnimationDocument::Take(TConfirmStep& step) {
  std::optional<TTag>& slot = anim_.Tag(step.BodyPart, step.Tag);
  // the open tag first, while the new record is still there to copy from
  if (step.Edited) {
    tags_.EditedTag = std::move(*step.Edited);
    step.Edited.reset();
  } else {
    // The record holds the same key frames but has the range as its duration, so the edited tag's
    // own duration is put back after the copy.
    CopyTag(slot ? &*slot : nullptr, tags_.EditedTag);
    tags_.EditedTag.Duration = step.EditedDuration;
  }
  if (!step.HadRecord) {
    slot.reset();
  } else {
    TTag& record = *slot;
    for (auto& [k, frame] : step.RecordKeyFrames) record.KeyFrames[k] = std::move(frame);
    step.RecordKeyFrames = std::vector<std::pair<int, TKeyFrame>>();  // releases the room too
    // The stored count may be greater than the number of slots, so it is capped for the loop and
    // restored as it was below.
    const int kept = std::min<int>(step.RecordKeyFrameCount, TTag::kMaxKeyFrames);
    // The loop still needs the new record's count, so the old one is written after it. Going back
    // from five key frames to three empties indexes 3 and 4.
    for (int k = kept; k < UsedKeyFrames(record); ++k) record.KeyFrames[k] = TKeyFrame{};
    record.KeyFrameCount = step.RecordKeyFrameCount;
    record.Duration = step.RecordDuration;
  }
  duration_ = step.DurationBefore;
  tagOpen_ = true;
}

bool TAnimationDocument::ConfirmTag(const TAnimPlace& place) {
  TConfirmStep step;
  if (!Do(step)) return false;
  // The place after is clamped to the range the confirm has just set, so with a range of 0 the
  // position shown is 0.
  Record({std::move(step), place, Clamped(place)}, false);
  return true;
}

// ---- the key frame commands

bool TAnimationDocument::CopyKeyFrame(int32_t position) {
  if (!tagOpen_) return false;
  std::optional<TKeyFrameClip> clip = ::CopyKeyFrame(tags_.EditedTag, position);
  // A position with no key frame leaves the earlier copy in place for the next paste.
  if (!clip) return false;
  copied_ = std::move(clip);
  return true;
}

bool TAnimationDocument::Do(TKeyFrameStep& step, TStoreResult* pasted) {
  TTag& tag = tags_.EditedTag;
  // The index is looked up before the command runs, because a paste may add a key frame and a
  // delete may take one away.
  const int here = KeyFrameAt(tag, step.Position);
  // a change of the key frame there must change its bits to be an edit
  const auto changed = [&](TKeyFrame before, int k) {
    // An unchanged key frame makes the command return false, and no step is recorded. Otherwise
    // the copy from before it moves into the step for undo.
    if (SameKeyFrame(before, tag.KeyFrames[k])) return false;
    step.KeyFrame = k;
    step.Before = std::move(before);
    return true;
  };
  switch (step.Command) {
    case TKeyFrameCommand::kPaste: {
      TKeyFrame before = here >= 0 ? tag.KeyFrames[here] : TKeyFrame{};
      TStoreResult result = ::PasteKeyFrame(tag, step.Position, duration_.ScrollMax, tags_.ListedBones, step.Clip);
      // Read before the result is moved out to the caller. Redo passes no place for it, and the
      // outcome is needed either way.
      const TStoreOutcome outcome = result.Outcome;
      if (pasted) *pasted = std::move(result);
      if (outcome == TStoreOutcome::kCreated || outcome == TStoreOutcome::kCreatedFirst) {
        step.Created = true;
        step.KeyFrame = UsedKeyFrames(tag) - 1;
        return true;
      }
      step.Created = false;
      return outcome == TStoreOutcome::kUpdated && changed(std::move(before), here);
    }
    case TKeyFrameCommand::kDelete: {
      if (here < 0) return false;
      TKeyFrame before = tag.KeyFrames[here];
      const TDeleteResult result = ::DeleteKeyFrame(tag, step.Position);
      // A delete that only set the key frame to the rest is an edit like any other change and
      // counts only if its bits differ; a removal always counts.
      step.Removed = result.Outcome == TDeleteOutcome::kRemoved;
      if (!step.Removed) return changed(std::move(before), here);
      step.KeyFrame = here;
      step.Before = std::move(before);
      return true;
    }
    // A move needs no copy of the key frame: its index and old time are enough for undo.
    case TKeyFrameCommand::kMove:
      step.KeyFrame = ::MoveKeyFrame(tag, step.Position, step.To, duration_.ScrollMax);
      return step.KeyFrame >= 0;
    case TKeyFrameCommand::kMirror: {
      if (here < 0 || !anim_.SkinnedModel) return false;
      const TRig& rig = *anim_.SkinnedModel;
      // The pairs are worked out from the skeleton on each run and not kept in the step, so redo
      // finds them again from the same model.
      const std::span<const TVec3> skel = rig.Skeleton.UsedSkelVertices();
      const std::vector<int32_t> pairs =
          MirrorBonePairs(skel, rig.Skeleton.UsedBones(), MirrorTolerance(rig.Mesh.UsedVertices(), skel));
      TKeyFrame before = tag.KeyFrames[here];
      ::MirrorKeyFrame(tag, step.Position, pairs);
      return changed(std::move(before), here);
    }
  }
  return false;
}

void TAnimationDocument::Take(TKeyFrameStep& step) {
  TTag& tag = tags_.EditedTag;
  switch (step.Command) {
    case TKeyFrameCommand::kMove:
      // The step's position is the time the key frame had before the move, and the key frame is
      // still at the same index.
      tag.KeyFrames[step.KeyFrame].Time = step.Position;
      return;
    case TKeyFrameCommand::kPaste:
      if (step.Created) {
        // the key frame made is the last one; redo makes it again
        tag.KeyFrames[step.KeyFrame] = TKeyFrame{};
        tag.KeyFrameCount = static_cast<uint16_t>(step.KeyFrame);
        return;
      }
      break;
    case TKeyFrameCommand::kDelete:
      if (step.Removed) {
        // The key frame goes back in at the index it had. The exchange leaves an empty frame in
        // the step, so an undone step does not hold on to its rotations.
        InsertKeyFrame(tag, step.KeyFrame, std::exchange(step.Before, TKeyFrame{}));
        return;
      }
      break;
    case TKeyFrameCommand::kMirror:
      break;
  }
  // Reached by a paste over an existing key frame, a delete that set it to the rest, and a mirror:
  // each changed one key frame in place, so putting back its old contents is the whole undo.
  tag.KeyFrames[step.KeyFrame] = std::exchange(step.Before, TKeyFrame{});
}

bool TAnimationDocument::KeyFrameCommand(TKeyFrameStep step, const TAnimPlace& place, TStoreResult* pasted) {
  if (!tagOpen_) return false;
  step.Position = place.Position;
  if (!Do(step, pasted)) return false;
  TAnimPlace after = Clamped(place);
  // The position follows the key frame moved, so redo shows its new time; undo shows the place
  // before.
  if (step.Command == TKeyFrameCommand::kMove) after.Position = step.To;
  Record({std::move(step), place, after}, false);
  return true;
}

TStoreResult TAnimationDocument::PasteKeyFrame(const TAnimPlace& place) {
  TStoreResult result;
  // The answer when nothing is copied or no tag is open, since the command then returns without
  // writing to the result.
  result.Outcome = TStoreOutcome::kNoBone;
  if (!copied_) return result;
  TKeyFrameStep step;
  step.Command = TKeyFrameCommand::kPaste;
  step.Clip = *copied_;
  KeyFrameCommand(std::move(step), place, &result);
  return result;
}

TDeleteResult TAnimationDocument::DeleteKeyFrame(const TAnimPlace& place) {
  TKeyFrameStep step;
  step.Command = TKeyFrameCommand::kDelete;
  if (!KeyFrameCommand(std::move(step), place)) return {};
  // The step was moved away by the call, so its outcome is read from the copy the history now
  // holds as the next one to undo.
  const TKeyFrameStep& done = std::get<TKeyFrameStep>(history_.NextUndo()->Edit);
  return {done.Removed ? TDeleteOutcome::kRemoved : TDeleteOutcome::kRested, done.KeyFrame};
}

bool TAnimationDocument::MoveKeyFrame(const TAnimPlace& place, int32_t to) {
  TKeyFrameStep step;
  step.Command = TKeyFrameCommand::kMove;
  step.To = to;
  return KeyFrameCommand(std::move(step), place);
}

bool TAnimationDocument::MirrorKeyFrame(const TAnimPlace& place) {
  TKeyFrameStep step;
  step.Command = TKeyFrameCommand::kMirror;
  return KeyFrameCommand(std::move(step), place);
}

// ---- not edits

bool TAnimationDocument::Save(Dialogs& dialogs) {
  if (!SaveModel(dialogs, anim_, modelFileName_)) return false;
  MarkSaved();
  return true;
}

void TAnimationDocument::PoseFrame(int32_t position) {
  if (anim_.SkinnedModel)
    SetFramePose(*anim_.SkinnedModel, anim_.Pose, tags_.EditedTag, position, duration_.ScrollMax);
}

void TAnimationDocument::DrawPosedModel(const TViewState& camera, TPosedModelCache& kept,
                                        const TPerspectiveExtras& extras) {
  if (anim_.SkinnedModel)
    ::DrawPosedModel(camera, anim_.AnimMaxHeight, *anim_.SkinnedModel, anim_.Pose, kept, extras);
}

void TAnimationDocument::DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view,
                                             std::vector<uint8_t>& highlighted, int chosenBone,
                                             TPosedSkeleton& keptSkeleton) {
  if (anim_.SkinnedModel)
    ::DrawPosedOrthoFrame(canvas, view, *anim_.SkinnedModel, anim_.Pose, highlighted, chosenBone, keptSkeleton);
}

void TAnimationDocument::SetZoom(float scale) {
  if (anim_.SkinnedModel) anim_.SkinnedModel->Mesh.Scale = scale;
}

void TAnimationDocument::ViewButton(TViewButton button, int view, TViewState& state) {
  if (anim_.SkinnedModel) ApplyViewButton(button, view, anim_.SkinnedModel->Mesh.Scale, state);
}

// ---- undo and redo

TChangeNotice TAnimationDocument::Changed(const TAnimStep& step) {
  TChangeNotice changed;
  std::visit(TOverloaded{[&](const TOpenTagStep& s) {
                           changed.Add(TChangeNotice::kTags, s.BodyPart)
                               .Add(TChangeNotice::kTagBones)
                               .Add(TChangeNotice::kKeyFrames);
                         },
                         [](const TDurationStep&) {},
                         [&](const TAngleStep& s) { changed.Add(TChangeNotice::kKeyFrames, s.KeyFrame); },
                         [&](const TConfirmStep& s) {
                           changed.Add(TChangeNotice::kTags, s.BodyPart).Add(TChangeNotice::kKeyFrames);
                         },
                         [&](const TKeyFrameStep& s) {
                           const bool gone = s.Command == TKeyFrameCommand::kDelete && s.Removed;
                           // After a removal the index may belong to the key frame that followed,
                           // so no entry is named. The undo of a removal gives the same notice, as
                           // it is built from the same step.
                           changed.Add(TChangeNotice::kKeyFrames, gone ? TChangeNotice::kNoEntry : s.KeyFrame);
                         }},
             step.Edit);
  return changed.Add(TChangeNotice::kPose);
}

TAnimShown TAnimationDocument::Shown(const TAnimStep& step, const TAnimPlace& place) const {
  return {true, place, Changed(step)};
}

TAnimShown TAnimationDocument::Undo() {
  TAnimStep* step = history_.Undo();
  if (!step) return {};
  // The alternative held by the step picks the Take overload. Each one relies on the state its
  // edit left, which undoing in reverse order brings back.
  std::visit([this](auto& s) { Take(s); }, step->Edit);
  CheckTables(anim_);
  return Shown(*step, step->Before);
}

TAnimShown TAnimationDocument::Redo() {
  TAnimStep* step = history_.Redo();
  if (!step) return {};
  // the state is the one the edit first ran on, so it runs as it did then
  const bool done = std::visit(
      TOverloaded{[this](TOpenTagStep& s) {
                    TOpenTagResult result;
                    return Do(s, result);
                  },
                  [this](TDurationStep& s) {
                    std::string message;
                    return Do(s, message);
                  },
                  [this](TAngleStep& s) {
                    TStoreResult result;
                    return Do(s, result);
                  },
                  [this](TConfirmStep& s) { return Do(s); },
                  [this](TKeyFrameStep& s) { return Do(s); }},
      step->Edit);
  // A false from Do means that the edit was refused or changed nothing, though it was recorded
  // because it changed something. Going on would leave the history and the tables apart.
  if (!done) throw std::logic_error("a redone edit found another state than the one it was made on");
  CheckTables(anim_);
  return Shown(*step, step->After);
}

std::size_t StepBytes(const TAnimStep& step) {
  return sizeof(TAnimStep) +
         std::visit(TOverloaded{[](const TOpenTagStep& s) {
                                  return s.Before.ListedBones.capacity() * sizeof(uint16_t) +
                                         TagBytes(s.Before.EditedTag) +
                                         HeapBytes(s.DurationBefore.Text);
                                },
                                [](const TDurationStep& s) {
                                  return HeapBytes(s.Text) + HeapBytes(s.Before.Text);
                                },
                                [](const TAngleStep&) { return size_t{0}; },
                                [](const TConfirmStep& s) {
                                  // The vector's capacity covers the frame objects themselves,
                                  // used or spare; the loop adds the angles and bones that each
                                  // kept frame holds.
                                  size_t bytes = s.RecordKeyFrames.capacity() *
                                                 sizeof(std::pair<int, TKeyFrame>);
                                  for (const auto& [k, frame] : s.RecordKeyFrames)
                                    bytes += KeyFrameBytes(frame);
                                  if (s.Edited) bytes += TagBytes(*s.Edited);
                                  return bytes + HeapBytes(s.DurationBefore.Text);
                                },
                                [](const TKeyFrameStep& s) {
                                  return s.Clip.Bones.capacity() * sizeof(uint16_t) +
                                         s.Clip.Angles.capacity() * sizeof(TBoneAngles) + KeyFrameBytes(s.Before);
                                }},
                    step.Edit);
}

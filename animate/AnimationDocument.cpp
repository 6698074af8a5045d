#include "animate/AnimationDocument.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "files/RigFile.h"
#include "files/SksFile.h"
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

static_assert(sizeof(TBoneAngles) == 3 * sizeof(float), "angles are compared as their bytes");

bool SameBits(const TBoneAngles& a, const TBoneAngles& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit for bit, so that -0 and NaN angles come back as they were.
bool SameKeyFrame(const TKeyFrame& a, const TKeyFrame& b) {
  if (a.Time != b.Time || a.RotationCount() != b.RotationCount() ||
      !std::ranges::equal(a.RotationBones(), b.RotationBones()))
    return false;
  return a.RotationCount() == 0 ||
         std::memcmp(a.RotationAngles().data(), b.RotationAngles().data(),
                     a.RotationAngles().size_bytes()) == 0;
}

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
  if (k < 0 || line < 0 || static_cast<size_t>(line) >= tag.KeyFrames[k].RotationCount())
    return std::nullopt;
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
  const char* inside = reinterpret_cast<const char*>(&text);
  const bool local = text.data() >= inside && text.data() < inside + sizeof text;
  return local ? 0 : text.capacity() + 1;
}

size_t KeyFrameBytes(const TKeyFrame& frame) {
  return frame.RotationAngles().size_bytes() + frame.RotationBones().size_bytes();
}

size_t TagBytes(const TTag& tag) {
  size_t bytes = 0;
  const int used = UsedKeyFrames(tag);
  for (int k = 0; k < used; ++k) bytes += sizeof(TKeyFrame) + KeyFrameBytes(tag.KeyFrames[k]);
  return bytes;
}

template <class... F>
struct TOverloaded : F... {
  using F::operator()...;
};
template <class... F>
TOverloaded(F...) -> TOverloaded<F...>;

}  // namespace

// ---- loading

void TAnimationDocument::Started() {
  Tags = TTagEditState{};
  TagOpen = false;
  Duration = TDurationState{};
  History.Clear();
  confirmed_.States.clear();
  opened_.States.clear();
  startState_ = History.State();
  savedTables_ = TablesState();
  CheckTables(Anim);
}

bool TAnimationDocument::OpenSkeleton(std::span<const uint8_t> bytes, const std::string& path) {
  if (!ParseSkinnedSkeleton(bytes, Anim)) return false;
  AnimSkeletonFileName = path;
  ModelFileName.clear();  // no RIG file yet: the first save asks for one
  Started();
  return true;
}

bool TAnimationDocument::OpenModel(std::span<const uint8_t> bytes, const std::string& path) {
  if (!ParseModelFile(bytes, Anim)) return false;
  ModelFileName = path;
  AnimSkeletonFileName.clear();
  Started();
  return true;
}

void TAnimationDocument::CarriedOver(TCarriedTags&& tags, std::string identifier, std::string modelFileName) {
  Anim.TagCounts = tags.TagCounts;
  Anim.TagTable = std::move(tags.TagTable);
  Anim.ScriptIdentifier = std::move(identifier);
  ModelFileName = std::move(modelFileName);
  Started();
  // no state of the history has this number: modified until saved
  savedTables_ = UINT64_MAX;
}

void TAnimationDocument::SetScriptIdentifier(std::string latin1) {
  Anim.ScriptIdentifier = std::move(latin1);
}

uint64_t TAnimationDocument::TMarks::Last(uint64_t now, uint64_t none) const {
  const auto after = std::upper_bound(States.begin(), States.end(), now);
  return after == States.begin() ? none : *(after - 1);
}

void TAnimationDocument::TMarks::ForgetAfter(uint64_t now) {
  States.erase(std::upper_bound(States.begin(), States.end(), now), States.end());
}

void TAnimationDocument::TMarks::ForgetBefore(uint64_t start) {
  const auto kept = std::upper_bound(States.begin(), States.end(), start);
  if (kept - States.begin() > 1) States.erase(States.begin(), kept - 1);
}

uint64_t TAnimationDocument::TablesState() const { return confirmed_.Last(History.State(), startState_); }

void TAnimationDocument::ForgetUndone() {
  // a push or a drop ends the way to the undone steps
  confirmed_.ForgetAfter(History.State());
  opened_.ForgetAfter(History.State());
}

bool TAnimationDocument::Modified() const {
  if (TablesState() != savedTables_) return true;
  // An open tag holds the user's work once it was edited: while a tag is open the
  // steps after its opening are edits of that tag (a save leaves them unsaved).
  return TagOpen && opened_.Last(History.State(), startState_) != History.State();
}

// ---- edits

TAnimPlace TAnimationDocument::Clamped(TAnimPlace place) const {
  place.Position = std::clamp(place.Position, 0, std::max(0, Duration.ScrollMax));
  return place;
}

void TAnimationDocument::Record(TAnimStep step, bool typing) {
  ForgetUndone();
  const bool confirm = std::holds_alternative<TConfirmStep>(step.Edit);
  const bool open = std::holds_alternative<TOpenTagStep>(step.Edit);
  History.Push(std::move(step), typing);
  if (confirm) confirmed_.States.push_back(History.State());
  if (open) opened_.States.push_back(History.State());
  // of the marks the budget has dropped, only the last one still tells a state
  confirmed_.ForgetBefore(History.StateAt(0));
  opened_.ForgetBefore(History.StateAt(0));
  CheckTables(Anim);
}

bool TAnimationDocument::Do(TOpenTagStep& step, TOpenTagResult& result) {
  // OpenTag sets every field of the edit state: the one it replaces goes to the
  // step whole, with no copy
  TTagEditState before = std::move(Tags);
  Tags = TTagEditState{};
  result = step.Added ? ::AddTag(Tags, Anim, step.BodyPart)
                      : ::EditTag(Tags, Anim, step.BodyPart, step.TagLine);
  if (!result.Opened) {
    Tags = std::move(before);
    return false;
  }
  if (step.Added) step.TagLine = result.Tag;
  step.Before = std::move(before);
  step.WasOpen = TagOpen;
  step.DurationBefore = Duration;
  TagOpen = true;
  if (result.DurationText) {
    // a stored length is never negative: the range always follows it
    Duration.Text = *result.DurationText;
    Duration.ScrollMax = std::max(0, WholeNumberOr0(Duration.Text));
  }
  return true;
}

void TAnimationDocument::Take(TOpenTagStep& step) {
  if (step.Added) --Anim.TagCounts[step.BodyPart];
  Tags = std::move(step.Before);
  step.Before = TTagEditState{};
  TagOpen = step.WasOpen;
  Duration = step.DurationBefore;
}

TOpenTagResult TAnimationDocument::AddTag(int bodyPart, const TAnimPlace& place) {
  if (TagOpen) return {};
  TOpenTagStep step;
  step.Added = true;
  step.BodyPart = bodyPart;
  TOpenTagResult result;
  if (!Do(step, result)) return result;
  TAnimPlace after = Clamped(place);
  after.BoneLine = -1;
  after.TagLine = -1;  // the tag list is filled again
  Record({std::move(step), place, after}, false);
  return result;
}

TOpenTagResult TAnimationDocument::EditTag(int bodyPart, int tagLine, const TAnimPlace& place) {
  if (TagOpen) return {};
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

bool TAnimationDocument::Do(TDurationStep& step, std::string& message) {
  // the same text changes nothing, unless a joined typing's range comes with it
  if (step.Text == Duration.Text && (!step.JoinedRange || *step.JoinedRange == Duration.ScrollMax))
    return false;
  step.Before = Duration;
  Duration.Text = step.Text;
  const int duration = WholeNumberOr0(step.Text);
  if (duration < 0) {
    message = kNegativeDuration;
    if (step.JoinedRange) Duration.ScrollMax = *step.JoinedRange;
  } else {
    Duration.ScrollMax = duration;
  }
  return true;
}

void TAnimationDocument::Take(TDurationStep& step) { Duration = step.Before; }

std::string TAnimationDocument::SetDuration(std::string text, const TAnimPlace& place) {
  TDurationStep step;
  step.Text = std::move(text);
  std::string message;
  if (!Do(step, message)) return message;
  const TAnimPlace after = Clamped(place);

  TAnimStep* last = History.Collating();
  if (TDurationStep* typed = last ? std::get_if<TDurationStep>(&last->Edit) : nullptr) {
    // the typing goes on: the step keeps the state from before the first key
    typed->Text = Duration.Text;
    typed->JoinedRange = Duration.ScrollMax;
    last->After = after;
    if (Duration == typed->Before)
      History.DropCollating();  // typed back to where it began: nothing to undo
    else
      History.Amended();
    return message;
  }
  Record({std::move(step), place, after}, true);
  return message;
}

bool TAnimationDocument::Do(TAngleStep& step, TStoreResult& result) {
  const std::optional<TBoneAngles> before = AnglesAt(Tags.EditedTag, step.Position, step.Line);
  result = StoreBoneRotation(Tags.EditedTag, step.Position, Duration.ScrollMax, step.Line,
                             Tags.ListedBones, step.D1, step.D2, step.D3);
  return Stored(step, Tags.EditedTag, result, before);
}

void TAnimationDocument::Take(TAngleStep& step) {
  TTag& tag = Tags.EditedTag;
  if (step.Created) {
    // the key frame made is the last one; redo makes it again
    tag.KeyFrames[step.KeyFrame] = TKeyFrame{};
    tag.KeyFrameCount = static_cast<uint16_t>(step.KeyFrame);
  } else {
    tag.KeyFrames[step.KeyFrame].RotationAngles()[step.Line] = step.Before;
  }
}

TAngleChangeResult TAnimationDocument::ChangeBoneAngle(const TAnimPlace& place, int d1, int d2,
                                                       int d3) {
  if (!TagOpen) return {};
  TAngleStep step;
  step.Position = place.Position;
  step.Line = place.BoneLine;
  step.D1 = d1;
  step.D2 = d2;
  step.D3 = d3;
  const std::optional<TBoneAngles> before = AnglesAt(Tags.EditedTag, place.Position, place.BoneLine);
  TAngleChangeResult result =
      ::ChangeBoneAngle(Tags.EditedTag, Duration.Text, place.Position, Duration.ScrollMax,
                        place.BoneLine, Tags.ListedBones, d1, d2, d3);
  if (!result.Store || !Stored(step, Tags.EditedTag, *result.Store, before)) return result;

  TAnimStep* last = History.Collating();
  TAngleStep* typed = last ? std::get_if<TAngleStep>(&last->Edit) : nullptr;
  if (typed && !step.Created && typed->Position == step.Position && typed->Line == step.Line &&
      typed->KeyFrame == step.KeyFrame) {
    // the same rotation once more: one step from before the first key
    typed->D1 = d1;
    typed->D2 = d2;
    typed->D3 = d3;
    last->After = place;
    if (!typed->Created &&
        SameBits(typed->Before, Tags.EditedTag.KeyFrames[typed->KeyFrame].RotationAngles()[typed->Line]))
      History.DropCollating();
    else
      History.Amended();
    return result;
  }
  Record({std::move(step), place, place}, true);
  return result;
}

bool TAnimationDocument::Do(TConfirmStep& step) {
  if (!TagOpen) return false;
  step.BodyPart = Tags.CurrentBodyPart;
  step.Tag = Tags.CurrentTag;
  TTag record = MakeStoredTag(Tags.EditedTag, Duration.ScrollMax, Tags.ListedBones);
  step.EditedDuration = Tags.EditedTag.Duration;
  if (SameKeyFrames(record, Tags.EditedTag))
    step.Edited.reset();  // undo copies them back from the record
  else
    step.Edited = std::move(Tags.EditedTag);
  Tags.EditedTag = TTag{};

  std::optional<TTag> old = std::exchange(Anim.Tag(step.BodyPart, step.Tag), std::move(record));
  const TTag& now = *Anim.Tag(step.BodyPart, step.Tag);
  step.HadRecord = old.has_value();
  step.RecordKeyFrames.clear();
  if (old) {
    step.RecordDuration = old->Duration;
    step.RecordKeyFrameCount = old->KeyFrameCount;
    // only the key frames the edit changed are kept; the rest are in the new record
    const int used = UsedKeyFrames(*old);
    for (int k = 0; k < used; ++k)
      if (k >= UsedKeyFrames(now) || !SameKeyFrame(old->KeyFrames[k], now.KeyFrames[k]))
        step.RecordKeyFrames.emplace_back(k, std::move(old->KeyFrames[k]));
  }

  step.DurationBefore = Duration;
  // the field set to "0": the range follows only when that changes its text
  if (Duration.Text != "0") Duration = TDurationState{"0", 0};
  TagOpen = false;
  return true;
}

void TAnimationDocument::Take(TConfirmStep& step) {
  std::optional<TTag>& slot = Anim.Tag(step.BodyPart, step.Tag);
  // the open tag first, while the new record is still there to copy from
  if (step.Edited) {
    Tags.EditedTag = std::move(*step.Edited);
    step.Edited.reset();
  } else {
    CopyTag(slot ? &*slot : nullptr, Tags.EditedTag);
    Tags.EditedTag.Duration = step.EditedDuration;
  }
  if (!step.HadRecord) {
    slot.reset();
  } else {
    TTag& record = *slot;
    for (auto& [k, frame] : step.RecordKeyFrames) record.KeyFrames[k] = std::move(frame);
    step.RecordKeyFrames = std::vector<std::pair<int, TKeyFrame>>();  // releases the room too
    const int kept = std::min<int>(step.RecordKeyFrameCount, TTag::kMaxKeyFrames);
    for (int k = kept; k < UsedKeyFrames(record); ++k) record.KeyFrames[k] = TKeyFrame{};
    record.KeyFrameCount = step.RecordKeyFrameCount;
    record.Duration = step.RecordDuration;
  }
  Duration = step.DurationBefore;
  TagOpen = true;
}

bool TAnimationDocument::ConfirmTag(const TAnimPlace& place) {
  TConfirmStep step;
  if (!Do(step)) return false;
  Record({std::move(step), place, Clamped(place)}, false);
  return true;
}

// ---- not edits

void TAnimationDocument::PoseFrame(int32_t position) {
  if (Anim.SkinnedModel)
    SetFramePose(*Anim.SkinnedModel, Anim.Pose, Tags.EditedTag, position, Duration.ScrollMax);
}

void TAnimationDocument::SetZoom(float scale) {
  if (Anim.SkinnedModel) Anim.SkinnedModel->Mesh.Scale = scale;
}

void TAnimationDocument::ViewButton(TViewButton button, int view, TViewState& state) {
  if (Anim.SkinnedModel) ApplyViewButton(button, view, Anim.SkinnedModel->Mesh.Scale, state);
}

// ---- undo and redo

TAnimShown TAnimationDocument::Shown(const TAnimStep& step, const TAnimPlace& place) const {
  TAnimShown shown;
  shown.Applied = true;
  shown.Place = place;
  if (const auto* open = std::get_if<TOpenTagStep>(&step.Edit)) {
    shown.BodyPart = open->BodyPart;
    shown.BoneListChanged = true;
  } else if (const auto* ok = std::get_if<TConfirmStep>(&step.Edit)) {
    shown.BodyPart = ok->BodyPart;
  }
  return shown;
}

TAnimShown TAnimationDocument::Undo() {
  TAnimStep* step = History.Undo();
  if (!step) return {};
  std::visit([this](auto& s) { Take(s); }, step->Edit);
  CheckTables(Anim);
  return Shown(*step, step->Before);
}

TAnimShown TAnimationDocument::Redo() {
  TAnimStep* step = History.Redo();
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
                  [this](TConfirmStep& s) { return Do(s); }},
      step->Edit);
  if (!done) throw std::logic_error("a redone edit found another state than the one it was made on");
  CheckTables(Anim);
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
                                  size_t bytes = s.RecordKeyFrames.capacity() *
                                                 sizeof(std::pair<int, TKeyFrame>);
                                  for (const auto& [k, frame] : s.RecordKeyFrames)
                                    bytes += KeyFrameBytes(frame);
                                  if (s.Edited) bytes += TagBytes(*s.Edited);
                                  return bytes + HeapBytes(s.DurationBefore.Text);
                                }},
                    step.Edit);
}

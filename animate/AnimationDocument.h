#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "animate/TagCarry.h"
#include "animate/PosedModel.h"
#include "animate/TagEditing.h"
#include "model/AnimData.h"
#include "model/ChangeNotice.h"
#include "model/UndoHistory.h"
#include "views/Projection.h"

class Canvas;
class Dialogs;
struct TPosedModelCache;
class TPosedSkeleton;

// The refusal of a negative duration; the position keeps its range.
inline constexpr const char* kNegativeDuration = "The duration cannot be negative!";

// Where the window stands when an edit is made: the position bar (whole
// milliseconds), the chosen line of the bone list and of the tag list (-1 for
// none). Moving or choosing them is no edit; a step keeps the place before and
// after its edit so that undo and redo show where the change was made.
struct TAnimPlace {
  int32_t Position = 0;
  int BoneLine = -1;
  int TagLine = -1;
  friend bool operator==(const TAnimPlace&, const TAnimPlace&) = default;
};

// The duration field's text and the position range it gave: the edits read
// both (the angle check reads the text, key frames and OK the range).
struct TDurationState {
  std::string Text = "0";
  int32_t ScrollMax = 100;  // the position runs from 0 to this
  friend bool operator==(const TDurationState&, const TDurationState&) = default;
};

// ---- the undo steps
// A step holds the inputs that make its edit again (redo runs the edit once
// more on the state that undo brought back, which is the state it first ran on)
// and, while done, what undo needs and the tables no longer hold. Never a copy
// of the tag table, and only the parts of a tag that the edit replaced.

// Add (Added) or Edit.
struct TOpenTagStep {
  bool Added = false;
  int BodyPart = 0;             // as chosen: the operation refuses one that is none
  int TagLine = 0;              // the tag opened
  TTagEditState Before;         // the edit state that the open replaced, while done
  bool WasOpen = false;
  TDurationState DurationBefore;
};
// A change of the duration field's text.
struct TDurationStep {
  std::string Text;
  TDurationState Before;
  // A typing joined into one step that ends on a negative number keeps the range
  // an earlier key of it gave, which the state before the typing does not hold.
  std::optional<int32_t> JoinedRange;
};
// An angle change that stored something.
struct TAngleStep {
  int32_t Position = 0;
  int Line = 0;
  int D1 = 0, D2 = 0, D3 = 0;  // degrees
  bool Created = false;  // a key frame was made (it is the last one); otherwise one was updated
  int KeyFrame = 0;
  TBoneAngles Before;  // rotation Line of KeyFrame before an update
};
// OK.
struct TConfirmStep {
  uint8_t BodyPart = 0;
  uint8_t Tag = 0;
  // The record stored before, while done: none, or its length and count and
  // the key frames that the new record does not hold bit for bit (index, frame).
  bool HadRecord = false;
  int32_t RecordDuration = 0;
  uint16_t RecordKeyFrameCount = 0;
  std::vector<std::pair<int, TKeyFrame>> RecordKeyFrames;
  // The open tag before, while done: its length alone when the new record holds
  // its key frames bit for bit (the usual case), else the whole tag.
  int32_t EditedDuration = 0;
  std::optional<TTag> Edited;
  TDurationState DurationBefore;
};
// A key frame command on the open tag, at the key frame at Position.
enum class TKeyFrameCommand : uint8_t { kPaste, kDelete, kMove, kMirror };
struct TKeyFrameStep {
  TKeyFrameCommand Command = TKeyFrameCommand::kPaste;
  int32_t Position = 0;
  int32_t To = 0;       // kMove: the key frame's new time
  TKeyFrameClip Clip;   // kPaste: what is pasted
  int KeyFrame = 0;     // the key frame changed, made, removed or moved
  bool Created = false;  // kPaste: the key frame was made (it is the last one)
  bool Removed = false;  // kDelete: the key frame was removed, not set to the rest
  // The key frame before a change or its removal, while done.
  TKeyFrame Before;
};
struct TAnimStep {
  std::variant<TOpenTagStep, TDurationStep, TAngleStep, TConfirmStep, TKeyFrameStep> Edit;
  TAnimPlace Before, After;
};

// What an undo or redo changed, for the window to show.
struct TAnimShown {
  bool Applied = false;  // false when there was nothing to undo or redo
  TAnimPlace Place;      // the place to show
  TChangeNotice Changed;  // what the step changed (TAnimationDocument::Changed)
};

// What one step holds: the step itself and everything it owns, in bytes.
std::size_t StepBytes(const TAnimStep& step);

// The animation editor's state: the skinned model with its tag tables, the tag
// open for editing, the duration field's text with the range it gave, and the
// file names, all read through the const accessors. Every change of the tables
// goes through one method below, and every edit that changes something records
// one undo step; a refused edit records nothing. The frame's pose and the view
// buttons are no edits, and saving (which may name the RIG file) changes no table.
//
// Typing in a field is one edit: a change of the duration, or of an angle at
// the same position and bone line, joins the step of the change just before it
// when nothing else came between; EndTyping (the field left) ends that.
//
// What a step changed (its notice, the same for the edit, its undo and its redo):
//   kTags      the tag table or which tag is open, by opening a tag (Add, Edit)
//              or OK; the entry is the body part (index) whose tags to list;
//   kTagBones  the bones the open tag lists: opening a tag;
//   kKeyFrames the open tag's key frames; the entry is the key frame an angle
//              change or a key frame command made, updated or moved, none when
//              a tag was opened, OK moved them into the record or a key frame
//              was removed;
//   kPose      the pose a frame shows, which follows the open tag and the
//              range: every step.
class TAnimationDocument {
 public:
  const TAnimData& Anim() const { return anim_; }
  const TTagEditState& Tags() const { return tags_; }
  bool TagOpen() const { return tagOpen_; }  // between Add or Edit and OK
  const TDurationState& Duration() const { return duration_; }
  const std::string& AnimSkeletonFileName() const { return animSkeletonFileName_; }
  const std::string& ModelFileName() const { return modelFileName_; }
  const TUndoHistory<TAnimStep>& History() const { return history_; }
  // What the undo steps may hold together (kUndoBudgetBytes unless set).
  void SetUndoBudget(std::size_t bytes) { history_.SetBudget(bytes); }

  // ---- loading: each starts an empty history ----

  // Opens the bytes of the SKS file (ParseSkinnedSkeleton) or the RIG file
  // (ParseModelFile) at `path` and keeps the path as AnimSkeletonFileName or
  // ModelFileName, the other name empty; false, with nothing changed, when they
  // are not of that kind.
  // Throws what the reader throws, changing nothing either.
  bool OpenSkeleton(std::span<const uint8_t> bytes, const std::string& path);
  bool OpenModel(std::span<const uint8_t> bytes, const std::string& path);
  // The answer to the identifier question that follows OpenSkeleton, 8-bit
  // characters; part of the start, not an edit.
  void SetScriptIdentifier(std::string latin1);
  // The tags carried over from before a skeleton edit (TagCarry), with the
  // identifier and the RIG file's name they had, put onto the model that
  // OpenSkeleton just opened; part of the start, not an edit. The tables count as
  // unsaved until MarkSaved: the RIG file may hold another skeleton.
  void CarriedOver(TCarriedTags&& tags, std::string identifier, std::string modelFileName);
  // "Edit skeleton": the tables go to the caller whole, and the document holds no
  // model until the next load.
  TAnimData TakeAnim() { return std::move(anim_); }

  // ---- edits ----

  // "Add" with the body part chosen (-1 for none), "Edit" with the tag line
  // chosen too. Refused while a tag is open (empty message).
  TOpenTagResult AddTag(int bodyPart, const TAnimPlace& place);
  TOpenTagResult EditTag(int bodyPart, int tagLine, const TAnimPlace& place);
  // The duration field now reads `text`: the range becomes its number; a negative
  // one keeps the range and returns kNegativeDuration (the text is kept all the
  // same, as the field keeps it). Empty when accepted.
  std::string SetDuration(std::string text, const TAnimPlace& place);
  // The user changed an angle field at place.Position on place.BoneLine; d1..d3
  // are the three fields' numbers. Nothing while no tag is open.
  TAngleChangeResult ChangeBoneAngle(const TAnimPlace& place, int d1, int d2, int d3);
  // "OK": stores the open tag with the range as its length and closes it; the
  // duration field reads "0" afterwards (the range becomes 0 to 0 when that was a
  // change). False while no tag is open.
  bool ConfirmTag(const TAnimPlace& place);

  // The key frame commands, each on the key frame at place.Position of the open
  // tag (TagEditing.h has their rules) and each one step; nothing while no tag is
  // open. Ctrl+C keeps the rotations of the key frame there for Ctrl+V, which is
  // no edit (false when there is none); the document keeps them until the next
  // load.
  bool CopyKeyFrame(int32_t position);
  const std::optional<TKeyFrameClip>& CopiedKeyFrame() const { return copied_; }
  // Ctrl+V: the copied rotations pasted there, or a key frame made with them.
  TStoreResult PasteKeyFrame(const TAnimPlace& place);
  // Delete: the key frame removed (KeyFrames[0] set to the rest instead).
  TDeleteResult DeleteKeyFrame(const TAnimPlace& place);
  // A mark dragged: the key frame moves to `to`, and the position with it.
  bool MoveKeyFrame(const TAnimPlace& place, int32_t to);
  // "Mirror key frame": the pairs of bones are those of the skeleton's
  // geometry (MirrorBonePairs, with the rig's MirrorTolerance).
  bool MirrorKeyFrame(const TAnimPlace& place);

  // The field being typed into was left: the next change is an edit of its own.
  void EndTyping() { history_.EndCollation(); }

  // ---- not edits ----

  // The frame's pose at `position` (the timer's step).
  void PoseFrame(int32_t position);
  // The frame drawn with the pose shown: the perspective one (DrawPosedModel,
  // with what `kept` holds from the frames before) and the orthographic one
  // (DrawPosedOrthoFrame). Each computes the pose's vertices afresh from the
  // frame's angles, which changes no table.
  void DrawPosedModel(const TViewState& camera, TPosedModelCache& kept, const TPerspectiveExtras& extras = {});
  void DrawPosedOrthoFrame(Canvas& canvas, const TViewTransform& view, std::vector<uint8_t>& highlighted,
                           int chosenBone, TPosedSkeleton& keptSkeleton);
  // A view button; in views 0 to 5 the zoom changes the model's Scale, which the
  // RIG file keeps, but a view is not undone.
  void ViewButton(TViewButton button, int view, TViewState& state);
  // The zoom of the orthographic views (the wheel, "Fit"): the model's Scale,
  // as the view buttons change it; nothing without a model.
  void SetZoom(float scale);

  // ---- saved or not ----

  // "Save model": the tables to the RIG file (SaveModel, which asks for a name
  // when there is none yet and keeps the one chosen even when the write then
  // fails); true when the file was written, and the tables are then saved.
  // Throws what the save throws.
  bool Save(Dialogs& dialogs);
  // The tables were just written to ModelFileName (an open tag is not: OK has
  // not stored it).
  void MarkSaved() { savedTables_ = TablesState(); }
  // True when the tables differ from what was last opened or saved, or a tag is
  // open with an edit since it was opened (OK would store it). The zoom is a view
  // and counts as no change, as it counts as no edit.
  bool Modified() const;

  // ---- undo and redo ----

  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  TAnimShown Undo();
  TAnimShown Redo();
  // What `step` changed: what its edit, its undo and its redo each tell.
  static TChangeNotice Changed(const TAnimStep& step);

 private:
  // The debug check's test breaks the tables beside the document, which no
  // method does.
  friend struct TAnimationDocumentTablesForTest;

  TAnimData anim_;
  TTagEditState tags_;
  bool tagOpen_ = false;
  TDurationState duration_;
  std::string animSkeletonFileName_;
  std::string modelFileName_;
  std::optional<TKeyFrameClip> copied_;
  TUndoHistory<TAnimStep> history_{&StepBytes};

  void Started();
  // Each makes its edit on the current state and fills the step's undo part;
  // false, with nothing changed, when the edit is refused or changes nothing.
  bool Do(TOpenTagStep& step, TOpenTagResult& result);
  bool Do(TDurationStep& step, std::string& message);
  bool Do(TAngleStep& step, TStoreResult& result);
  bool Do(TConfirmStep& step);
  bool Do(TKeyFrameStep& step, TStoreResult* pasted = nullptr);
  void Take(TOpenTagStep& step);
  void Take(TDurationStep& step);
  void Take(TAngleStep& step);
  void Take(TConfirmStep& step);
  void Take(TKeyFrameStep& step);
  // Records a key frame command made at `place`; false when it changed nothing.
  bool KeyFrameCommand(TKeyFrameStep step, const TAnimPlace& place, TStoreResult* pasted = nullptr);
  // The place after an edit made at `before`, as the window then shows it.
  TAnimPlace Clamped(TAnimPlace place) const;
  TAnimShown Shown(const TAnimStep& step, const TAnimPlace& place) const;
  void Record(TAnimStep step, bool typing);

  // The history's state after the last OK done: only OK changes the tables the
  // file holds (the other steps edit the open tag or the position's range).
  uint64_t TablesState() const;

  // After a push or a drop: forgets the marks past the cursor.
  void ForgetUndone();

  // The states after the steps of one kind recorded, in order: those done,
  // those undone, and the last one the budget dropped. The states along the
  // way the history went are numbered upwards, so the last such step done is
  // the greatest number up to the state now, wherever the history begins.
  struct TMarks {
    std::vector<uint64_t> States;
    // The last mark up to `now`, or `none`.
    uint64_t Last(uint64_t now, uint64_t none) const;
    // Forgets the marks past `now`.
    void ForgetAfter(uint64_t now);
    // Forgets the marks up to `start` but the last one.
    void ForgetBefore(uint64_t start);
  };
  TMarks confirmed_;  // the OKs
  TMarks opened_;     // the openings of a tag
  uint64_t startState_ = 0;  // the state of the tables opened
  uint64_t savedTables_ = 0;  // TablesState() when last opened or saved
};


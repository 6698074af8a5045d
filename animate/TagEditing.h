#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/AnimData.h"
#include "model/TextForms.h"
#include "rig/TagSampling.h"

// The animation editor's tag and key-frame operations. The document
// (animate/AnimationDocument.h) calls these with the values the window read from
// its controls and records the undo step; the window shows what comes back:
// position P is the scroll bar's position (whole milliseconds), scrollMax its
// maximum, line the chosen line of the bone list (-1 for none) and listedBones
// the bone shown on every line of that list.

// Texts the window shows for these operations.
inline constexpr const char* kChooseBodyPartFirst = "Choose a bodypart first!";
inline constexpr const char* kChooseTagFirst = "Choose a tag first!";
inline constexpr const char* kEnterDurationFirst = "Enter the duration first!";
inline constexpr const char* kSelectBoneFirst = "Select a bone first!";
inline constexpr const char* kTagNotInitialized =
    "Tag is not initialized. Enter the zero position first!).";
inline constexpr const char* kTooManyKeyFrames = "Too many key frames in this tag!";
inline constexpr const char* kTooManyTags = "Too many tags!";
inline constexpr const char* kTooManyBones = "Too many bones in this body part!";
inline constexpr const char* kNoKeyFrameHere = "(Nothing)";

// The tag open for editing. EditedTag.KeyFrameCount is 0 while no tag is open.
// The window keeps SuppressAngleEdit itself: it is about its own writes to the fields.
struct TTagEditState {
  uint8_t CurrentBodyPart = 0;  // body part index (number - 1)
  uint8_t CurrentTag = 0;
  TTag EditedTag;
  std::vector<uint16_t> ListedBones;  // entry j is the bone on line j of the bone list
};

// ---- field and label texts

// A field's text read as a whole number: blanks around it are allowed, one sign,
// decimal digits; anything else (empty, a fraction, out of 32-bit range) counts as 0.
int WholeNumberOr0(std::string_view text);
// Whether a number field takes its text: a whole number as WholeNumberOr0 reads it,
// or a text that is none yet while one is typed (empty, blanks, a lone sign), which
// counts as 0. A field showing any other text ("12.5", "12,5", "abc", a number
// beyond the 32-bit range) stores nothing.
bool FieldTakesText(std::string_view text);
// The duration check of the angle fields: the text, blanks removed at both ends, is "0".
bool DurationIsZero(std::string_view durationText);

// The up/down arrows of a number field whose limits are minimum..maximum (the text
// itself may hold any number): they act on the number the text reads as, brought
// within the limits, and stay within them.
int FieldNumberWithin(std::string_view text, int minimum, int maximum);
int SteppedFieldNumber(std::string_view text, int steps, int minimum, int maximum);

// d * pi / 180 as a 32-bit float.
float DegreesToRadians(int degrees);
// Nearest whole number, halfway cases to the even one. NaN gives 0; values beyond
// the int range give its ends.
int RoundHalfEven(double value);
// a * 180 / pi rounded half to even: how a stored angle is shown.
int RadiansToWholeDegrees(float radians);

// the lines for tags 0 .. tagCount-1
std::vector<std::string> TagListLines(std::string_view bodyPartName, int tagCount);
// "<P> mc"
std::string PositionLabel(int32_t position);
// "Position <k>" for the key frame at P, "(Nothing)" when there is none.
std::string KeyFrameLabel(const TTag& editedTag, int32_t position);

// ---- the angle fields at a position (the pose there: rig/TagSampling.h)

// What the three angle fields show for bone line `line` (ListBox2Click): the whole
// degrees of the key frame at P; else the whole degrees of both bracketing key frames
// interpolated, then rounded half to even; 0 0 0 for a tag without key frames.
// nullopt when no line is chosen: the fields are left alone.
struct TWholeDegrees {
  int Angle1 = 0, Angle2 = 0, Angle3 = 0;
  friend bool operator==(const TWholeDegrees&, const TWholeDegrees&) = default;
};
std::optional<TWholeDegrees> BoneAnglesShown(const TTag& editedTag, int32_t position,
                                             int32_t scrollMax, int line);

// The degrees an angle change stores from the texts of "XOY:", "YOZ:" and "XOZ:" at P
// for bone line `line`: each field's whole number; a field that does not take its
// text (FieldTakesText) stores what the program shows in it there (BoneAnglesShown,
// 0 without a line), as it would had the user left it alone.
TWholeDegrees AngleFieldDegrees(const TTag& editedTag, int32_t position, int32_t scrollMax,
                                int line, std::string_view xoy, std::string_view yoz,
                                std::string_view xoz);

// ---- angle changes

enum class TStoreOutcome {
  kUpdated,           // the key frame at P took the three values
  kCreatedFirst,      // key frame 0 was made at position 0
  kCreated,           // a key frame was appended at P
  kNotInitialized,    // no key frame yet and P is not 0: show the text, move to 0
  kTooManyKeyFrames,  // the tag is full: show the text, nothing changed
  kNoBone,            // the line is not on the bone list: show the text, nothing changed
};
struct TStoreResult {
  TStoreOutcome Outcome = TStoreOutcome::kUpdated;
  std::string Message;           // empty unless the window must show it
  bool MovePositionTo0 = false;  // set the scroll bar's position to 0
  int KeyFrame = -1;             // the key frame that took the values
};

// Stores the three field values (degrees) of bone line `line` at P:
//  1. a key frame at P takes them into rotation `line`;
//  2. a tag without key frames gets key frame 0 (every rotation 0) at P = 0 only,
//     which then takes them;
//  3. otherwise a key frame is appended at P with every rotation interpolated between
//     the key frames bracketing P before it existed; rotation `line` then takes the
//     values as well, so what was typed is kept.
TStoreResult StoreBoneRotation(TTag& editedTag, int32_t position, int32_t scrollMax, int line,
                               const std::vector<uint16_t>& listedBones, int d1, int d2, int d3);

// An angle field changed by the user (not by the program's own write):
// refuses while the duration reads "0" or no bone line is chosen (the window then
// sets the changed field back to "0"), otherwise runs StoreBoneRotation.
struct TAngleChangeResult {
  std::string Message;           // empty unless the window must show it
  bool ResetChangedField = false;  // write "0" into the changed field
  bool MovePositionTo0 = false;
  std::optional<TStoreResult> Store;  // set when StoreBoneRotation ran
};
TAngleChangeResult ChangeBoneAngle(TTag& editedTag, std::string_view durationText,
                                   int32_t position, int32_t scrollMax, int line,
                                   const std::vector<uint16_t>& listedBones, int d1, int d2,
                                   int d3);

// ---- opening and confirming tags

// The bones of body part index p: ascending index, Skeleton.BoneBodyPart == p + 1.
std::vector<uint16_t> BodyPartBones(const TAnimData& data, int bodyPart);

// The working copy of a stored tag, with arrays of its own; no stored tag gives
// Duration 0 and no key frames.
void CopyTag(const TTag* stored, TTag& editedTag);

enum class TFocus { kNone, kBodyPartChoice, kTagList };
struct TOpenTagResult {
  bool Opened = false;
  std::string Message;          // the refusal, empty when opened
  TFocus Focus = TFocus::kNone;  // where a refusal puts the focus
  int Tag = -1;                 // the tag opened
  std::vector<std::string> BoneLines;       // the new bone list, no line chosen
  // When set, the duration field shows it and the scroll bar's range is set from it,
  // even when the field shows that text already.
  std::optional<std::string> DurationText;
};

// OpenTag: sets CurrentBodyPart, CurrentTag, EditedTag (copy of the stored tag) and
// ListedBones. A body part with more bones than the bone list holds is refused and
// nothing changes. A stored tag gives its duration text, with or without key frames,
// so that OK stores the same length again; a tag with no record yet (a new one)
// leaves the duration field as it is.
TOpenTagResult OpenTag(TTagEditState& state, const TAnimData& data, uint8_t bodyPart,
                       uint8_t tag);

// Add: bodyPart is the chosen body part index, -1 for none. Adds a tag to the body
// part and opens it. Refused, changing nothing, with no body part, with 255 tags
// already, or when the body part has too many bones to list.
TOpenTagResult AddTag(TTagEditState& state, TAnimData& data, int bodyPart);

// Edit: opens the tag on line tagLine (-1 for none) of the chosen body part.
TOpenTagResult EditTag(TTagEditState& state, const TAnimData& data, int bodyPart, int tagLine);

// The record OK stores for editedTag: Duration = scrollMax, the key frames of
// editedTag with rotation i's bone = listedBones[i] (the tag's own bone where the
// list is shorter).
TTag MakeStoredTag(const TTag& editedTag, int32_t scrollMax, const std::vector<uint16_t>& listedBones);

// OK: replaces the stored tag [bodyPart][tag] by MakeStoredTag's record. Then
// editedTag is cleared (no key frames, arrays released).
void ConfirmTag(TAnimData& data, TTag& editedTag, uint8_t bodyPart, uint8_t tag,
                int32_t scrollMax, const std::vector<uint16_t>& listedBones);

// ---- the key frame commands: copy, paste, delete, move, mirror
//
// Each acts on the key frame at the position. The key frame at 0 is the tag's
// first (KeyFrames[0]): interpolation always starts from it, so it is never
// removed and never moved.

// A key frame's rotations, copied to be pasted: bone Bones[j] turned by Angles[j].
struct TKeyFrameClip {
  std::vector<uint16_t> Bones;
  std::vector<TBoneAngles> Angles;
  friend bool operator==(const TKeyFrameClip&, const TKeyFrameClip&) = default;
};

// The rotations of the key frame at P; nullopt when there is none.
std::optional<TKeyFrameClip> CopyKeyFrame(const TTag& editedTag, int32_t position);

// Pastes the clip at P, by bone: every rotation of the key frame at P whose bone
// the clip turns takes the clip's angles (the first the clip has for that bone),
// the others keep theirs (kUpdated). Without a key frame at P one is made as an
// angle change makes one: key frame 0 at P = 0 in a tag without key frames
// (kCreatedFirst), otherwise one appended at P with every rotation interpolated
// there (kCreated); the clip's bones then take their angles. Refused as an angle
// change is (kNotInitialized, kTooManyKeyFrames), and with kNoBone and no
// message, changing nothing, when the clip turns none of the bones the key frame
// (or listedBones, for a new one) lists.
TStoreResult PasteKeyFrame(TTag& editedTag, int32_t position, int32_t scrollMax,
                           const std::vector<uint16_t>& listedBones, const TKeyFrameClip& clip);

// Deleting the key frame at P: any but KeyFrames[0] is removed, the ones made
// after it move down one place (they keep their order); KeyFrames[0] stays, at
// the rest (every angle +0), since a tag with key frames starts with one at 0
// and a tag without any is one the rig check reports.
enum class TDeleteOutcome {
  kNone,     // no key frame at P
  kRemoved,  // KeyFrame was removed
  kRested,   // KeyFrames[0] was set to the rest
};
struct TDeleteResult {
  TDeleteOutcome Outcome = TDeleteOutcome::kNone;
  int KeyFrame = -1;
};
TDeleteResult DeleteKeyFrame(TTag& editedTag, int32_t position, TKeyFrame* removed = nullptr);
// The way back from kRemoved: `keyFrame` is put in at index k again, the ones
// from k on move up one place.
void InsertKeyFrame(TTag& editedTag, int k, TKeyFrame keyFrame);

// The key frame at `from` moves to `to`; its index, or -1 when refused, changing
// nothing: no key frame at `from`, it is KeyFrames[0], `to` is `from`, lies
// outside 0 .. length, or another key frame stands there.
int MoveKeyFrame(TTag& editedTag, int32_t from, int32_t to, int32_t length);

// A bone's angles seen in the mirror x = 0. A point turned in the y-z plane, then
// x-z, then x-y and then mirrored lies where its mirror lands turned about the
// mirrored pivot by the same y-z angle and the negated x-z and x-y angles:
// negating x keeps the y-z plane as it is and reverses the sense of the two
// planes that hold x. The negation
// keeps a zero as it is, so that a key frame at rest mirrors to the same bytes.
TBoneAngles MirroredAngles(const TBoneAngles& angles);

// "Mirror key frame": every rotation of the key frame at P whose bone has a
// mirror (boneMirror[bone], rig/MirrorPairs.h) that the key frame also turns
// takes that mirror's angles, mirrored (MirroredAngles), all read before any is
// written; so the two bones of a pair swap their turns and a bone that is its own
// mirror takes its own angles mirrored. A bone without a mirror, or whose mirror
// the key frame does not turn, keeps its angles. The key frame's index, -1 when
// there is none at P.
int MirrorKeyFrame(TTag& editedTag, int32_t position, std::span<const int32_t> boneMirror);

#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/AnimData.h"

// The angles a tag gives its bones at a moment: one rule for the animation
// window, the playback, the posed views and the glTF export. A moment P is in
// milliseconds, possibly between two whole ones; `length` is the tag's length
// (the position scroll bar's maximum in the window).

// Key frames in use: KeyFrameCount, never more than the array holds.
int UsedKeyFrames(const TTag& tag);
// Index of the first key frame (in creation order) whose Time is P, or -1.
int KeyFrameAt(const TTag& tag, double position);

// Which pose of a moment. kAt: the pose there. kAbove: the limit of the poses just
// after it, the interpolation from the key frames at or before P even where a key
// frame stands at P. kBelow: the limit just before it, from the key frames before P.
// They differ at a key frame that lists other bones than the first, or fewer:
// between key frames the bones of KeyFrames[0] are interpolated rotation by
// rotation, while a key frame's own moment shows its own rotations.
enum class TMomentSide { kBelow, kAt, kAbove };

// Previous: the key frame with the greatest Time not above P (below P for kBelow),
// the first made on equal times; the key frame at 0 always qualifies. Next: the one
// with the smallest Time above P (at or above for kBelow) among the times not above
// `length`. -1 where there is none.
struct TBracket {
  int Previous = -1;
  int Next = -1;
};
TBracket FindBracketingKeyFrames(const TTag& tag, double position, int32_t length,
                                 TMomentSide side = TMomentSide::kAt);

// prev + (next - prev)(P - tPrev)/(tNext - tPrev), in doubles
double InterpolateValue(double prev, double next, double position, int32_t tPrev, int32_t tNext);

// Rotation j's angles at P, radians, not rounded: the previous key frame's alone
// when there is no next one or the next lacks rotation j; all 0 when there is no
// previous one or it lacks rotation j.
TBoneAngles InterpolatedAngles(const TTag& tag, const TBracket& bracket, double position,
                               size_t rotation);

// What a moment's pose is made of.
enum class TMomentPose {
  kRest,      // no previous key frame: every bone at rest, nothing was set
  kKeyFrame,  // the key frame at P gave its rotations; other bones were not set
  kBetween,   // the bones of KeyFrames[0] got their interpolated angles
};

// The rule itself: calls set(bone, angles) for every bone the moment poses, in the
// order of the rotations (a bone listed twice ends with its later rotation). A key
// frame at P (kAt only) gives its own rotations; elsewhere every rotation j of
// KeyFrames[0] gets InterpolatedAngles. Bones at or past `posable` are skipped.
template <class Set>
TMomentPose AnglesAt(const TTag& tag, double position, int32_t length, size_t posable,
                     TMomentSide side, Set&& set) {
  if (side == TMomentSide::kAt) {
    if (const int here = KeyFrameAt(tag, position); here >= 0) {
      const TKeyFrame& keyFrame = tag.KeyFrames[here];
      for (size_t j = 0; j < keyFrame.RotationCount(); ++j)
        if (keyFrame.RotationBones()[j] < posable) set(keyFrame.RotationBones()[j], keyFrame.RotationAngles()[j]);
      return TMomentPose::kKeyFrame;
    }
  }
  const TBracket bracket = FindBracketingKeyFrames(tag, position, length, side);
  if (bracket.Previous < 0) return TMomentPose::kRest;
  // every key frame lists the bones of KeyFrames[0]; rotations pair by position
  const TKeyFrame& first = tag.KeyFrames[0];
  for (size_t j = 0; j < first.RotationCount(); ++j)
    if (first.RotationBones()[j] < posable)
      set(first.RotationBones()[j], InterpolatedAngles(tag, bracket, position, j));
  return TMomentPose::kBetween;
}

// Bones the pose tables can take: below BoneCount and inside BoneAngles.
inline size_t PosableBones(const TRig& rig, const TRigPose& pose) {
  return std::min<size_t>(rig.Skeleton.BoneCount, pose.BoneAngles.size());
}

// All angles 0, then the bones of KeyFrames[0] get their interpolated angles at P
// (kAbove: a key frame at P is interpolated from, not copied).
void InterpolatePose(const TRig& rig, TRigPose& pose, const TTag& editedTag, int32_t position,
                     int32_t scrollMax);

// The frame timer's pose step: nothing for a tag without key frames; the key frame
// at P copies its rotations into BoneAngles (other bones keep theirs); otherwise
// InterpolatePose.
void SetFramePose(const TRig& rig, TRigPose& pose, const TTag& editedTag, int32_t position,
                  int32_t scrollMax);

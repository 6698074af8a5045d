/*
 * Finds the key frames around a moment, blends their angles linearly and writes the result into a
 * pose's BoneAngles. Key frames stand in creation order, not by time, so each search scans all
 * those in use. Both pose functions hand the work to AnglesAt, which sets only the bones a key
 * frame lists; that is why they clear the angles first where the others must be at rest.
 */
#include "rig/TagSampling.h"

int UsedKeyFrames(const TTag& tag) {
  return std::min<int>(tag.KeyFrameCount, TTag::kMaxKeyFrames);
}

int KeyFrameAt(const TTag& tag, double position) {
  const int used = UsedKeyFrames(tag);
  for (int k = 0; k < used; ++k)
    if (double(tag.KeyFrames[k].Time) == position) return k;
  return -1;
}

TBracket FindBracketingKeyFrames(const TTag& tag, double position, int32_t length, TMomentSide side) {
  TBracket bracket;
  const int used = UsedKeyFrames(tag);
  for (int k = 0; k < used; ++k) {
    const int32_t time = tag.KeyFrames[k].Time;
    // Key frames made at 0, 1000 and 500, with P 500 and length 1000: kAt gives Previous 2 and
    // Next 1, kBelow gives Previous 0 and Next 2. With length 800, kAt has no Next.
    if (side == TMomentSide::kBelow ? double(time) < position : double(time) <= position) {
      if (bracket.Previous < 0 || time > tag.KeyFrames[bracket.Previous].Time) bracket.Previous = k;
    } else if (time <= length) {
      if (bracket.Next < 0 || time < tag.KeyFrames[bracket.Next].Time) bracket.Next = k;
    }
  }
  return bracket;
}

double InterpolateValue(double prev, double next, double position, int32_t tPrev, int32_t tNext) {
  // Needs tPrev and tNext to differ, which a bracket ensures: its two times lie on different sides
  // of P. From 10 to 20 at 250 between 0 and 1000 gives 12.5.
  return prev + (next - prev) * (position - tPrev) / (double(tNext) - tPrev);
}

TBoneAngles InterpolatedAngles(const TTag& tag, const TBracket& bracket, double position,
                               size_t rotation) {
  if (bracket.Previous < 0) return {};
  const TKeyFrame& prev = tag.KeyFrames[bracket.Previous];
  if (rotation >= prev.RotationCount()) return {};
  const TBoneAngles& a = prev.RotationAngles()[rotation];
  if (bracket.Next < 0) return a;
  const TKeyFrame& next = tag.KeyFrames[bracket.Next];
  if (rotation >= next.RotationCount()) return a;
  const TBoneAngles& b = next.RotationAngles()[rotation];
  // Each angle is blended as a plain number, with no wrap: 3 to -3 radians passes through 0.
  const auto at = [&](float from, float to) {
    return static_cast<float>(InterpolateValue(from, to, position, prev.Time, next.Time));
  };
  return {at(a.Angle1, b.Angle1), at(a.Angle2, b.Angle2), at(a.Angle3, b.Angle3)};
}

void InterpolatePose(const TRig& rig, TRigPose& pose, const TTag& editedTag, int32_t position,
                     int32_t scrollMax) {
  std::fill(pose.BoneAngles.begin(), pose.BoneAngles.end(), TBoneAngles{});
  AnglesAt(editedTag, position, scrollMax, PosableBones(rig, pose), TMomentSide::kAbove,
           [&](uint16_t bone, const TBoneAngles& angles) { pose.BoneAngles[bone] = angles; });
}

void SetFramePose(const TRig& rig, TRigPose& pose, const TTag& editedTag, int32_t position,
                  int32_t scrollMax) {
  // Returns before the fill, so a tag without key frames leaves the pose as it was.
  if (UsedKeyFrames(editedTag) == 0) return;
  // only a key frame's own moment keeps the bones it does not list
  if (KeyFrameAt(editedTag, position) < 0)
    std::fill(pose.BoneAngles.begin(), pose.BoneAngles.end(), TBoneAngles{});
  AnglesAt(editedTag, position, scrollMax, PosableBones(rig, pose), TMomentSide::kAt,
           [&](uint16_t bone, const TBoneAngles& angles) { pose.BoneAngles[bone] = angles; });
}

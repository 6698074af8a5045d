#include "files/GltfSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/Errors.h"

int KeyFramesInUse(const TTag& tag) { return std::min<int>(tag.KeyFrameCount, TTag::kMaxKeyFrames); }

float AngleOf(const TBoneAngles& a, int axis) { return axis == 0 ? a.Angle1 : axis == 1 ? a.Angle2 : a.Angle3; }

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Which pose of a moment: the pose there, or the limit of the poses just before or
// just after it. They differ at a key frame that lists other bones than the first,
// or fewer: the window interpolates the first one's bones rotation by rotation, and
// a key frame's own moment shows its own rotations.
enum class TSide { kBelow, kAt, kAbove };

// The angles of every bone of `bones` at position P (milliseconds, possibly between
// two whole ones) of a tag of the given length, from the rest pose: a key frame at P
// (the first one in creation order) gives its rotations; elsewhere the previous key
// frame (greatest Time not above P, the first on equal times) and the next one
// (smallest Time above P up to the length) are interpolated rotation by rotation
// for the bones of KeyFrames[0]; with no previous key frame all stays at rest.
// kBelow and kAbove interpolate at P itself as if P were just below or just above.
void AnglesAt(const TTag& tag, const TTagBones& bones, size_t posable, double position,
              int32_t length, std::vector<TBoneAngles>& out, TSide side = TSide::kAt) {
  out.assign(bones.Bones.size(), TBoneAngles{});
  const int used = KeyFramesInUse(tag);
  const auto set = [&](uint16_t bone, const TBoneAngles& angles) {
    if (bone >= posable) return;
    const auto it = bones.Column.find(bone);
    if (it != bones.Column.end()) out[it->second] = angles;
  };
  for (int k = 0; k < used && side == TSide::kAt; ++k) {
    const TKeyFrame& keyFrame = tag.KeyFrames[k];
    if (double(keyFrame.Time) != position) continue;
    for (size_t j = 0; j < keyFrame.RotationCount(); ++j) set(keyFrame.RotationBones()[j], keyFrame.RotationAngles()[j]);
    return;
  }
  int previous = -1, next = -1;
  for (int k = 0; k < used; ++k) {
    const int32_t time = tag.KeyFrames[k].Time;
    if (side == TSide::kBelow ? double(time) < position : double(time) <= position) {
      if (previous < 0 || time > tag.KeyFrames[previous].Time) previous = k;
    } else if (time <= length) {
      if (next < 0 || time < tag.KeyFrames[next].Time) next = k;
    }
  }
  if (previous < 0) return;
  const TKeyFrame& first = tag.KeyFrames[0];
  const TKeyFrame& prev = tag.KeyFrames[previous];
  for (size_t j = 0; j < first.RotationCount(); ++j) {
    if (j >= prev.RotationCount()) {
      set(first.RotationBones()[j], TBoneAngles{});
      continue;
    }
    const TBoneAngles& a = prev.RotationAngles()[j];
    if (next < 0 || j >= tag.KeyFrames[next].RotationCount()) {
      set(first.RotationBones()[j], a);
      continue;
    }
    const TKeyFrame& nextFrame = tag.KeyFrames[next];
    const TBoneAngles& b = nextFrame.RotationAngles()[j];
    const auto at = [&](float from, float to) {
      return static_cast<float>(from + (double(to) - from) * (position - prev.Time) /
                                           (double(nextFrame.Time) - prev.Time));
    };
    set(first.RotationBones()[j], {at(a.Angle1, b.Angle1), at(a.Angle2, b.Angle2), at(a.Angle3, b.Angle3)});
  }
}


// Milliseconds as seconds, the float at or below: a viewer asked for the very
// moment of a key frame is then at or past its sample, never just before it,
// which matters where the pose jumps (the first key frame after the rest pose).
float Seconds(double milliseconds) {
  const double exact = milliseconds / 1000;
  float seconds = static_cast<float>(exact);
  if (double(seconds) > exact) seconds = std::nextafter(seconds, -1.0f);
  return seconds;
}

}  // namespace

TSampled SampleTag(const TTag& tag, size_t posable, double pieceDegrees, const TTurnMeasure& turn,
                   std::string name) {
  TSampled sampled;
  sampled.Name = std::move(name);
  const int used = KeyFramesInUse(tag);
  for (int k = 0; k < used; ++k) {
    const TKeyFrame& keyFrame = tag.KeyFrames[k];
    for (size_t j = 0; j < keyFrame.RotationCount(); ++j)
      if (keyFrame.RotationBones()[j] < posable) sampled.Bones.Bones.push_back(keyFrame.RotationBones()[j]);
  }
  std::sort(sampled.Bones.Bones.begin(), sampled.Bones.Bones.end());
  sampled.Bones.Bones.erase(std::unique(sampled.Bones.Bones.begin(), sampled.Bones.Bones.end()),
                            sampled.Bones.Bones.end());
  for (uint32_t i = 0; i < sampled.Bones.Bones.size(); ++i) sampled.Bones.Column[sampled.Bones.Bones[i]] = i;

  const int32_t length = std::max<int32_t>(tag.Duration, 0);
  std::vector<double> times{0};
  for (int k = 0; k < used; ++k) {
    const int32_t time = tag.KeyFrames[k].Time;
    if (time > 0 && time <= length) times.push_back(time);
  }
  times.push_back(length);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  // Where the pose jumps at a moment, the pose just below it stands one float step
  // below its sample, and the pose just above it two steps above (one step above
  // still holds the moment's pose, so that a viewer asked for the very moment in
  // any precision shows it). The first key frame after the rest pose is one such.
  struct TPoint {
    double Time;
    TSide Side;
    std::vector<TBoneAngles> Angles;
    bool Hold = false;  // the moment's pose, one step above its sample
  };
  std::vector<TPoint> points;
  for (const double time : times) {
    TPoint at{time, TSide::kAt, {}};
    AnglesAt(tag, sampled.Bones, posable, time, length, at.Angles);
    if (time > 0) {
      TPoint below{time, TSide::kBelow, {}};
      AnglesAt(tag, sampled.Bones, posable, time, length, below.Angles, TSide::kBelow);
      if (below.Angles != at.Angles) points.push_back(std::move(below));
    }
    points.push_back(at);
    if (time < length) {
      TPoint above{time, TSide::kAbove, {}};
      AnglesAt(tag, sampled.Bones, posable, time, length, above.Angles, TSide::kAbove);
      if (above.Angles != at.Angles) {
        at.Hold = true;
        points.push_back(std::move(at));
        points.push_back(std::move(above));
      }
    }
  }

  const auto add = [&](float seconds, std::vector<TBoneAngles> angles) {
    if (!sampled.Seconds.empty() && !(seconds > sampled.Seconds.back()))
      throw TFormatError("The tag \"" + sampled.Name + "\" turns too far to be sampled.");
    if (sampled.Seconds.size() >= kMaxSamples)
      throw TFormatError("The tag \"" + sampled.Name + "\" turns too far to be sampled.");
    sampled.Seconds.push_back(seconds);
    sampled.Angles.push_back(std::move(angles));
  };
  const auto secondsOf = [](const TPoint& point) {
    const float seconds = Seconds(point.Time);
    if (point.Side == TSide::kBelow) return std::nextafter(seconds, 0.0f);
    if (point.Side == TSide::kAt && !point.Hold) return seconds;
    // a step above, but a normal float: a viewer may read the smallest ones as 0
    const float hold = std::max(std::nextafter(seconds, INFINITY), std::numeric_limits<float>::min());
    return point.Side == TSide::kAbove ? std::nextafter(hold, INFINITY) : hold;
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const std::vector<TBoneAngles>& here = points[i].Angles;
    for (const TBoneAngles& a : here)
      if (!std::isfinite(a.Angle1) || !std::isfinite(a.Angle2) || !std::isfinite(a.Angle3))
        throw TFormatError("The tag \"" + sampled.Name + "\" has an angle that is not a number.");
    if (i > 0 && points[i - 1].Time < points[i].Time) {
      // the interval from the moment before, where every angle is linear in time:
      // cut where a turn is too long
      const double largest = turn(sampled.Bones, points[i - 1].Angles, here);
      // a turn of exactly n pieces, up to the rounding of its angles, takes n
      const double pieces = std::ceil(largest / (pieceDegrees * kDegree) * (1 - 1e-6));
      if (pieces > double(kMaxSamples))
        throw TFormatError("The tag \"" + sampled.Name + "\" turns too far to be sampled.");
      const double from = points[i - 1].Time, to = points[i].Time;
      for (int64_t k = 1; k < int64_t(pieces); ++k) {
        std::vector<TBoneAngles> between;
        const double time = from + (to - from) * double(k) / pieces;
        AnglesAt(tag, sampled.Bones, posable, time, length, between);
        add(Seconds(time), std::move(between));
      }
    }
    add(secondsOf(points[i]), here);
  }
  return sampled;
}


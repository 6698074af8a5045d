#include "files/GltfSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/Errors.h"
#include "rig/TagSampling.h"

float AngleOf(const TBoneAngles& a, int axis) { return axis == 0 ? a.Angle1 : axis == 1 ? a.Angle2 : a.Angle3; }

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The angles of every bone of `bones` at position P of a tag of the given length,
// by the tag sampling rule, from the rest pose.
void ColumnAnglesAt(const TTag& tag, const TTagBones& bones, size_t posable, double position,
                    int32_t length, std::vector<TBoneAngles>& out, TMomentSide side = TMomentSide::kAt) {
  out.assign(bones.Bones.size(), TBoneAngles{});
  AnglesAt(tag, position, length, posable, side, [&](uint16_t bone, const TBoneAngles& angles) {
    const auto it = bones.Column.find(bone);
    if (it != bones.Column.end()) out[it->second] = angles;
  });
}

}  // namespace

float TTagSamples::SecondsAtOrBelow(double milliseconds) {
  const double exact = milliseconds / 1000;
  float seconds = static_cast<float>(exact);
  if (double(seconds) > exact) seconds = std::nextafter(seconds, -1.0f);
  return seconds;
}

TTagSamples SampleTag(const TTag& tag, size_t posable, double pieceDegrees, const TTurnMeasure& turn,
                      std::string name) {
  TTagSamples sampled;
  sampled.Name = std::move(name);
  const int used = UsedKeyFrames(tag);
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

  const auto tooFar = [&] { return TFormatError("The tag \"" + sampled.Name + "\" turns too far to be sampled."); };
  std::vector<TBoneAngles> here, side;
  // a point at `ms` with the angles of `here`; a jump (or a hold) is not cut
  const auto addPoint = [&](double ms, float seconds, bool cut) {
    for (const TBoneAngles& a : here)
      if (!std::isfinite(a.Angle1) || !std::isfinite(a.Angle2) || !std::isfinite(a.Angle3))
        throw TFormatError("The tag \"" + sampled.Name + "\" has an angle that is not a number.");
    uint32_t pieces = 1;
    if (!sampled.Points.empty()) {
      const TTagSamples::TPoint& before = sampled.Points.back();
      if (!(seconds > before.Seconds)) throw tooFar();
      if (cut && ms > before.Milliseconds) {
        // every angle is linear in time here: cut where a turn is too long; a turn
        // of exactly n pieces, up to the rounding of its angles, takes n
        const double largest =
            turn(sampled.Bones, sampled.At(sampled.Points.size() - 1), std::span<const TBoneAngles>(here));
        const double count = std::ceil(largest / (pieceDegrees * kDegree) * (1 - 1e-6));
        if (count > double(kMaxSamples)) throw tooFar();
        if (count > 1) {
          // evenly spaced times at least a float step of the later one apart stay
          // strictly ascending when each is rounded down
          const float later = TTagSamples::SecondsAtOrBelow(ms);
          const double step = double(std::nextafter(later, INFINITY)) - double(later);
          if ((ms - before.Milliseconds) / 1000 / count < step) throw tooFar();
          pieces = static_cast<uint32_t>(count);
        }
      }
    }
    sampled.Count += pieces;
    if (sampled.Count > kMaxSamples) throw tooFar();
    sampled.Points.push_back({ms, seconds, pieces});
    sampled.Angles.insert(sampled.Angles.end(), here.begin(), here.end());
  };
  for (const double time : times) {
    const float seconds = TTagSamples::SecondsAtOrBelow(time);
    ColumnAnglesAt(tag, sampled.Bones, posable, time, length, here);
    bool cut = true;
    if (time > 0) {
      ColumnAnglesAt(tag, sampled.Bones, posable, time, length, side, TMomentSide::kBelow);
      if (side != here) {
        // half a millisecond before, on the way to the pose just below the moment
        // (no key frame lies between); two moments a millisecond apart share it
        const double before = time - 0.5;
        if (sampled.Points.back().Milliseconds != before) {
          std::swap(here, side);
          ColumnAnglesAt(tag, sampled.Bones, posable, before, length, here);
          addPoint(before, TTagSamples::SecondsAtOrBelow(before), true);
          std::swap(here, side);
        }
        cut = false;
      }
    }
    addPoint(time, seconds, cut);
    if (time < length) {
      ColumnAnglesAt(tag, sampled.Bones, posable, time, length, side, TMomentSide::kAbove);
      if (side != here) {
        // the moment's pose held one step on (a normal float: a viewer may read
        // the smallest ones as 0), then half a millisecond after it
        addPoint(time, std::max(std::nextafter(seconds, INFINITY), std::numeric_limits<float>::min()), false);
        const double after = time + 0.5;
        ColumnAnglesAt(tag, sampled.Bones, posable, after, length, here);
        addPoint(after, TTagSamples::SecondsAtOrBelow(after), false);
      }
    }
  }
  return sampled;
}

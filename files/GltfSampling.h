#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/AnimData.h"

// The samples of one tag for the glTF export: the moments at which the angles are
// written, and every bone's angles there, as the animation window poses the tag
// when it is open and the position scroll bar stands at that moment
// (rig/TagSampling.h).

// Angle1 (axis 0), Angle2 (1) or Angle3 (2).
float AngleOf(const TBoneAngles& angles, int axis);

// The bones one tag turns: every bone some key frame names, below the posable count.
struct TTagBones {
  std::vector<uint16_t> Bones;                    // ascending
  std::unordered_map<uint16_t, uint32_t> Column;  // bone -> its index in Bones
};

// How far the pose turns between two moments (the angles of Bones at both), in
// radians: the export cuts an interval until this is at most the piece.
using TTurnMeasure = std::function<double(const TTagBones&, std::span<const TBoneAngles>,
                                          std::span<const TBoneAngles>)>;

// The most samples one animation may have: a turn of a whole RIG file's worth of
// circles stays far below, an angle of 1e30 radians does not.
inline constexpr size_t kMaxSamples = size_t(1) << 20;

// The samples of a tag, as points where the angles are held and equal cuts of the
// intervals between them. Between two points every angle is linear in time, but
// across a jump, where no whole millisecond lies and no cut is made.
struct TTagSamples {
  struct TPoint {
    double Milliseconds;
    float Seconds;    // of its sample
    uint32_t Pieces;  // equal parts of the interval from the point before: Pieces - 1 samples between
  };
  std::string Name;
  TTagBones Bones;
  std::vector<TPoint> Points;       // the first one at 0 with Pieces 1
  std::vector<TBoneAngles> Angles;  // per point, one per entry of Bones
  size_t Count = 0;                 // samples in all, strictly ascending in time

  std::span<const TBoneAngles> At(size_t point) const {
    return std::span(Angles).subspan(point * Bones.Bones.size(), Bones.Bones.size());
  }

  // Every sample in time order: f(seconds, point, fraction), its angles those of
  // point `point - 1` and of `point` mixed by `fraction` (Mix; 1: the point itself).
  template <typename F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < Points.size(); ++i) {
      const TPoint& to = Points[i];
      for (uint32_t k = 1; k < to.Pieces; ++k) {
        const double fraction = double(k) / to.Pieces;
        const double from = Points[i - 1].Milliseconds;
        f(SecondsAtOrBelow(from + (to.Milliseconds - from) * fraction), i, fraction);
      }
      f(to.Seconds, i, 1.0);
    }
  }

  // Milliseconds as seconds, the float at or below: a viewer asked for the very
  // moment of a key frame is then at or past its sample, never just before it.
  static float SecondsAtOrBelow(double milliseconds);
};

// An angle between two points, as ForEach gives them.
inline float Mix(float from, float to, double fraction) {
  return fraction == 1 ? to : static_cast<float>(from + (double(to) - from) * fraction);
}

// Points at 0, at the distinct key frame times within the tag's length and at the
// length. Where the pose jumps at one of these moments (the rest pose until a first
// key frame later than 0, a key frame listing other bones than the first), the
// pose half a millisecond before it and half a millisecond after it stand beside
// its own, so that no two samples that differ are closer than importers that
// merge close keys take apart; every whole millisecond keeps its pose, and a hold
// sample one float step after a moment keeps that moment's pose for a viewer
// asked for it in any precision. Each interval that is not a jump is cut into
// equal parts until `turn` is at most `pieceDegrees` in each. A key frame at a
// moment (the first made, on equal times) gives its rotations; between key frames
// the previous (greatest time not above, the first made on equal times) and the
// next (smallest time above, up to the length) are interpolated rotation by
// rotation for the bones of KeyFrames[0]; before every key frame all is at rest;
// bones at or past `posable` are left out. An angle that is not a finite number,
// or a turn that needs more than kMaxSamples or samples closer than float seconds
// tell apart, throws TFormatError naming the tag.
TTagSamples SampleTag(const TTag& tag, size_t posable, double pieceDegrees, const TTurnMeasure& turn,
                      std::string name);

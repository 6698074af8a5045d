#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/AnimData.h"

// The samples of one tag for the glTF export: the moments at which the angles are
// written, and every bone's angles there, as the animation window poses the tag
// when it is open and the position scroll bar stands at that moment.

// Key frames in use (a count above the table ignored).
int KeyFramesInUse(const TTag& tag);

// Angle1 (axis 0), Angle2 (1) or Angle3 (2).
float AngleOf(const TBoneAngles& angles, int axis);

// The bones one tag turns: every bone some key frame names, below the posable count.
struct TTagBones {
  std::vector<uint16_t> Bones;                    // ascending
  std::unordered_map<uint16_t, uint32_t> Column;  // bone -> its index in Bones
};

struct TSampled {
  std::string Name;
  TTagBones Bones;
  std::vector<float> Seconds;                    // strictly ascending
  std::vector<std::vector<TBoneAngles>> Angles;  // per sample, per entry of Bones
};

// How far the pose turns between two samples (the angles of Bones at both), in
// radians: the export cuts an interval until this is at most the piece.
using TTurnMeasure = std::function<double(const TTagBones&, const std::vector<TBoneAngles>&,
                                          const std::vector<TBoneAngles>&)>;

// The most samples one animation may have: a turn of a whole RIG file's worth of
// circles stays far below, an angle of 1e30 radians does not.
inline constexpr size_t kMaxSamples = size_t(1) << 20;

// Samples at 0, at the distinct key frame times within the tag's length and at the
// length; where the pose jumps at one of these moments (the rest pose until a first
// key frame later than 0, a key frame listing other bones than the first), the pose
// just below it one float step below and the pose just above it two steps above;
// each interval cut into equal parts until `turn` is at most `pieceDegrees` in each.
// Between two samples every angle is linear in time. A key frame at a moment (the
// first made, on equal times) gives its rotations; between key frames the
// previous (greatest time not above, the first made on equal times) and the next
// (smallest time above, up to the length) are interpolated rotation by rotation
// for the bones of KeyFrames[0]; before every key frame all is at rest; bones at
// or past `posable` are left out. An angle that is not a finite number, or a turn
// that needs more than kMaxSamples, throws TFormatError naming the tag.
TSampled SampleTag(const TTag& tag, size_t posable, double pieceDegrees, const TTurnMeasure& turn,
                   std::string name);

#pragma once
// A key frame's rotation arrays as vectors, for comparisons that print what differs.
#include <cstdint>
#include <vector>

#include "model/AnimData.h"

inline std::vector<uint16_t> BonesOf(const TKeyFrame& frame) {
  return {frame.RotationBones().begin(), frame.RotationBones().end()};
}
inline std::vector<TBoneAngles> AnglesOf(const TKeyFrame& frame) {
  return {frame.RotationAngles().begin(), frame.RotationAngles().end()};
}

#pragma once
// Bones for tests, written as their ends and links and put into a table with its
// link pool; and a bone's links read back as a vector, to compare.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/AnimData.h"
#include "model/Skeleton.h"

struct TTestBone {
  uint16_t Start = 0;
  uint16_t End = 0;
  std::vector<uint16_t> Links;
};

// The model's bones become exactly `bones`, with a new pool; BoneCount follows.
inline void SetBones(SkinnedMesh& m, const std::vector<TTestBone>& bones) {
  m.Bones.assign(bones.size(), TBone{});
  m.LinkPool.Clear();
  for (size_t b = 0; b < bones.size(); ++b) {
    m.Bones[b].StartVertex = bones[b].Start;
    m.Bones[b].EndVertex = bones[b].End;
    m.SetLinks(b, bones[b].Links);
  }
  m.BoneCount = static_cast<uint16_t>(bones.size());
}

// Bone b of the skeleton becomes `bone`; BoneCount is left to the caller.
inline void SetBone(TSkeleton& s, int b, const TTestBone& bone) {
  s.Bones[b].StartVertex = bone.Start;
  s.Bones[b].EndVertex = bone.End;
  s.SetLinks(b, bone.Links);
}

inline std::vector<uint16_t> LinksOf(const TSkeleton& s, int b) {
  const auto links = s.Bones[b].Links(s.LinkPool);
  return {links.begin(), links.end()};
}
inline std::vector<uint16_t> LinksOf(const SkinnedMesh& m, int b) {
  const auto links = m.Bones[b].Links(m.LinkPool);
  return {links.begin(), links.end()};
}

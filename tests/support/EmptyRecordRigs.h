#pragma once
// RIG files made of the smallest records the format has, for the load memory test
// and benchmark: the small model (support/SampleModels.h) with `parts` body parts
// named by their numbers, each with `tags` tags of 65535 ms, each with `keyFrames`
// key frames (times 0, 1, 2, ...) that turn no bone. A tag takes one cell then, and
// so does a key frame.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/CellFile.h"
#include "files/RigFile.h"
#include "support/SampleModels.h"

inline std::vector<uint8_t> RigOfEmptyRecords(int parts, int tags, int keyFrames) {
  TAnimData anim;
  anim = SmallAnim();
  anim.SkinnedModel->Skeleton.BodyPartCount = static_cast<uint8_t>(parts);
  for (int p = 0; p < parts; ++p) anim.SkinnedModel->Skeleton.BodyPartNames[p + 1] = std::to_string(p);
  anim.TagCounts.fill(0);
  anim.Tag(0, 0).reset();
  anim.Tag(0, 1).reset();
  std::vector<uint8_t> head = EncodeRig(anim);
  // without tags the file ends in one zero count cell a body part: written below
  head.resize(head.size() - 4 * static_cast<size_t>(parts));

  TCellWriter w;
  const uint64_t tagCells = uint64_t(parts) * (1 + uint64_t(tags) * (1 + uint64_t(keyFrames)));
  w.ReserveCells(head.size() / 4 + tagCells);
  w.WriteCells(head.data(), head.size() / 4);
  for (int p = 0; p < parts; ++p) {
    w.WriteByteCount(static_cast<uint8_t>(tags));
    for (int t = 0; t < tags; ++t) {
      w.WritePair(65535, static_cast<uint16_t>(keyFrames));
      for (int k = 0; k < keyFrames; ++k) w.WritePair(static_cast<uint16_t>(k), 0);
    }
  }
  return w.TakeBytes();
}

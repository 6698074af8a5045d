/*
 * Edits the skeleton's body part names together with the bone numbers that refer to them. Used
 * names fill slots 1 to BodyPartCount without gaps, which is why a deletion has to shift both
 * tables.
 */
#include "modeller/BodyParts.h"

#include <algorithm>
#include <utility>

bool CanAddBodyPart(const TSkeleton& skel) { return skel.BodyPartCount < TSkeleton::kMaxBodyParts; }

std::optional<std::string> AddBodyPart(TSkeleton& skel, std::string name) {
  if (!CanAddBodyPart(skel)) return "Too many body parts!";
  if (name.empty()) return std::nullopt;
  ++skel.BodyPartCount;
  skel.BodyPartNames[skel.BodyPartCount] = std::move(name);
  return std::nullopt;
}

std::optional<std::string> DeleteBodyPart(TSkeleton& skel, int k) {
  const int count = skel.BodyPartCount;
  if (k < 1 || k > count) return std::nullopt;
  uint8_t* parts = skel.BoneBodyPart.data();
  const int bones = skel.BoneCount;
  // Searched before anything is changed, so a refusal leaves the tables intact; past this point no
  // bone holds k.
  if (std::find(parts, parts + bones, uint8_t(k)) != parts + bones)
    return "Unable to delete the bodypart! The bones do already belong to it!";

  auto names = skel.BodyPartNames.begin();
  // Deleting 2 of 4 moves names 3 and 4 to slots 2 and 3; below, bones numbered 3 and 4 become 2
  // and 3.
  std::move(names + k + 1, names + count + 1, names + k);
  skel.BodyPartNames[count].clear();
  for (int i = 0; i < bones; ++i)
    if (parts[i] > k) --parts[i];
  --skel.BodyPartCount;
  return std::nullopt;
}

void AssignBodyPart(TSkeleton& skel, int bone, int line) {
  if (bone < 0 || bone >= skel.BoneCount) return;
  if (line < 0 || line > skel.BodyPartCount) return;
  skel.BoneBodyPart[bone] = static_cast<uint8_t>(line);
}

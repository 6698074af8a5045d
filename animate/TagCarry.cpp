/*
 * Carries animation tags over to an edited skeleton. CarryTags turns the edited skeleton's origin
 * tables round into old-to-new numbers, then finds for each surviving body part the bones that
 * joined it. TCarrier rewrites the part's key frames with these: rotations are renumbered, dropped
 * when their bone was deleted or left the part, and added with default angles for joined bones.
 * The drops are counted in the result, which DroppedText turns into a sentence.
 */
#include "animate/TagCarry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "animate/TagEditing.h"
#include "files/CellFile.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/DecimalText.h"

namespace {

// For each bone of the old skeleton, the bone of the edited one it became; -1
// when it was deleted.
std::vector<int32_t> NewBones(size_t oldBones, const TSkeletonIdentity& after) {
  // Inverts BoneOrigin: {1, -1, 0} with three old bones gives {2, 0, -1}, so old bone 2 was
  // deleted. If two edited bones name one origin, the higher index wins.
  std::vector<int32_t> newBone(oldBones, -1);
  for (size_t b = 0; b < after.BoneOrigin.size(); ++b) {
    const int32_t origin = after.BoneOrigin[b];
    if (origin >= 0 && size_t(origin) < oldBones) newBone[origin] = static_cast<int32_t>(b);
  }
  return newBone;
}

// How the tags of one body part come over: its number before and after, the
// bones it holds now that it did not hold before.
struct TPartCarry {
  // Body part numbers count from 1; the tag tables are indexed by the number minus 1.
  int OldNumber = 0;
  int NewNumber = 0;
  std::vector<uint16_t> Joined;  // ascending
};

// Holds references to the old data, the new skeleton and the result, so these must outlive it. The
// scratch vectors are reused for each key frame, so one carrier must not serve two threads at
// once.
class TCarrier {
 public:
  TCarrier(const TAnimData& before, const TSkeletonIdentity& after, TCarriedTags& out)
      : before_(before),
        after_(after),
        out_(out),
        newBone_(NewBones(before.SkinnedModel ? before.SkinnedModel->Skeleton.BoneCount : 0, after)) {}

  TTag Carry(const TTag& tag, const TPartCarry& part) {
    TTag carried;
    carried.Duration = tag.Duration;
    carried.KeyFrameCount = tag.KeyFrameCount;
    carried.KeyFrames.Resize(UsedKeyFrames(tag));
    for (int k = 0; k < UsedKeyFrames(tag); ++k) carried.KeyFrames[k] = Carry(tag.KeyFrames[k], part);
    return carried;
  }

  // Whether bone oldBone of the old skeleton belonged to body part oldNumber.
  bool WasIn(int32_t oldBone, int oldNumber) const {
    return oldBone >= 0 && size_t(oldBone) < newBone_.size() && before_.BoneBodyPart(size_t(oldBone)) == oldNumber;
  }
  bool IsIn(int32_t newBone, int newNumber) const {
    // A negative bone becomes a huge size_t and fails the bound check.
    return size_t(newBone) < after_.BoneBodyPart.size() && after_.BoneBodyPart[newBone] == newNumber;
  }
 private:
  int32_t NewBone(uint16_t oldBone) const { return oldBone < newBone_.size() ? newBone_[oldBone] : -1; }

  TKeyFrame Carry(const TKeyFrame& frame, const TPartCarry& part) {
    bones_.clear();
    angles_.clear();
    const std::span<const uint16_t> oldBones = frame.RotationBones();
    const std::span<const TBoneAngles> oldAngles = frame.RotationAngles();
    // Stays empty when no bone joined, which makes the bound check below skip the marking.
    // Otherwise it covers every index Joined can hold.
    named_.assign(part.Joined.empty() ? 0 : after_.BoneBodyPart.size(), 0);
    for (size_t j = 0; j < oldBones.size(); ++j) {
      const int32_t bone = NewBone(oldBones[j]);
      if (bone < 0) {
        ++out_.DeletedBoneRotations;
        continue;
      }
      // Only a bone that left this part is dropped. A rotation of a bone that was outside the part
      // already is kept, wherever that bone is now.
      if (WasIn(oldBones[j], part.OldNumber) && !IsIn(bone, part.NewNumber)) {
        ++out_.MovedBoneRotations;
        continue;
      }
      bones_.push_back(static_cast<uint16_t>(bone));
      angles_.push_back(oldAngles[j]);
      if (size_t(bone) < named_.size()) named_[bone] = 1;
    }
    if (part.Joined.empty()) return TKeyFrame(frame.Time, bones_, angles_);

    // the joined bones merged in by index; one the key frame names already keeps its angles
    std::vector<uint16_t> bones;
    std::vector<TBoneAngles> angles;
    bones.reserve(bones_.size() + part.Joined.size());
    angles.reserve(bones.capacity());
    // Both lists are walked once, with next never going back: kept bones 2, 7 and joined bones 4,
    // 9 give 2, 4, 7, 9. Kept bones stay in the key frame's order even if renumbering left it
    // unsorted; 7, 2 would give 4, 7, 2, 9.
    size_t next = 0;
    auto joinBelow = [&](uint32_t limit) {
      for (; next < part.Joined.size() && part.Joined[next] < limit; ++next) {
        if (named_[part.Joined[next]]) continue;
        bones.push_back(part.Joined[next]);
        angles.push_back(TBoneAngles{});
      }
    };
    for (size_t j = 0; j < bones_.size(); ++j) {
      joinBelow(bones_[j]);
      bones.push_back(bones_[j]);
      angles.push_back(angles_[j]);
    }
    // Bone indices have 16 bits, so this limit lets through all joined bones still waiting.
    joinBelow(UINT32_MAX);
    return TKeyFrame(frame.Time, bones, angles);
  }

  const TAnimData& before_;
  const TSkeletonIdentity& after_;
  TCarriedTags& out_;
  std::vector<int32_t> newBone_;
  // one key frame's kept rotations, and which new bones it names
  std::vector<uint16_t> bones_;
  std::vector<TBoneAngles> angles_;
  std::vector<uint8_t> named_;
};

}  // namespace

std::vector<uint8_t> SkeletonFileOf(const TAnimData& anim) {
  if (!anim.SkinnedModel) throw std::logic_error("no model");
  return EncodeSks(*anim.SkinnedModel);
}

TCarriedTags CarryTags(const TAnimData& before, const TSkeletonIdentity& after) {
  TCarriedTags out;
  TCarrier carrier(before, after, out);
  // the new number of every old body part, 0 for one deleted
  std::array<int, 256> newNumber{};
  // Starts at 1 because 0 in newNumber means deleted.
  for (size_t k = 1; k < after.BodyPartOrigin.size(); ++k) {
    const int32_t origin = after.BodyPartOrigin[k];
    if (origin >= 1 && origin <= before.BodyPartCount()) newNumber[origin] = static_cast<int>(k);
  }
  for (int p = 0; p < before.BodyPartCount(); ++p) {
    const int oldNumber = p + 1;
    const int count = before.TagCounts[p];
    if (newNumber[oldNumber] == 0) {
      out.DeletedBodyPartTags += count;
      continue;
    }
    TPartCarry part{oldNumber, newNumber[oldNumber], {}};
    for (size_t b = 0; b < after.BoneBodyPart.size(); ++b) {
      if (after.BoneBodyPart[b] != part.NewNumber) continue;
      // A newly made bone has no origin and counts as joined, just like one that came from another
      // part. Ascending b keeps Joined sorted, as the merge needs.
      const int32_t origin = b < after.BoneOrigin.size() ? after.BoneOrigin[b] : -1;
      if (!carrier.WasIn(origin, oldNumber)) part.Joined.push_back(static_cast<uint16_t>(b));
    }
    const int q = part.NewNumber - 1;
    out.TagCounts[q] = static_cast<uint8_t>(count);
    // A tag keeps its index t within the part, and an empty slot stays empty. Each part has 256
    // slots, so tag 5 of part number 3 lands at 2 * 256 + 5 = 517.
    for (int t = 0; t < count; ++t)
      if (const std::optional<TTag>& tag = before.Tag(p, t)) out.TagTable[q * 256 + t] = carrier.Carry(*tag, part);
  }
  return out;
}

namespace {

std::string Counted(uint64_t n, const char* one, const char* many) {
  return DecimalText(static_cast<int64_t>(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string DroppedText(const TCarriedTags& carried) {
  std::vector<std::string> parts;
  if (carried.DeletedBoneRotations > 0)
    parts.push_back(Counted(carried.DeletedBoneRotations, "rotation of a deleted bone", "rotations of deleted bones"));
  if (carried.MovedBoneRotations > 0)
    parts.push_back(Counted(carried.MovedBoneRotations, "rotation of a bone moved to another body part",
                            "rotations of bones moved to other body parts"));
  if (carried.DeletedBodyPartTags > 0)
    parts.push_back(Counted(carried.DeletedBodyPartTags, "tag of a deleted body part", "tags of deleted body parts"));
  if (parts.empty()) return {};
  std::string text = parts[0];
  // The last part is joined with "and", earlier ones with commas: "a, b and c".
  for (size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  // The verb is singular only for a single drop in total; one deleted rotation and one deleted tag
  // take "were".
  const bool one = parts.size() == 1 && carried.DeletedBoneRotations + carried.MovedBoneRotations +
                                                carried.DeletedBodyPartTags == 1;
  return text + (one ? " was dropped." : " were dropped.");
}

#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/AnimData.h"

// The way back from the animation window to the modeller and on again: the
// model goes to the modeller as the bytes of its SKS file, and the tags made on
// it come back onto the skeleton the modeller's edits left.

// The bytes of the SKS file of the animation window's mesh and skeleton, as the
// modeller's "Save mesh and skeleton" would write the same tables. Throws
// TFormatError for a model the format cannot hold (never one a file gave).
std::vector<uint8_t> SkeletonFileOf(const TAnimData& anim);

// What the modeller's edits made of the skeleton the tags were made on. A
// negative origin is none: a bone or body part added in the modeller.
struct TSkeletonIdentity {
  std::span<const int32_t> BoneOrigin;      // per bone of the edited skeleton: the bone it was
  std::span<const uint8_t> BoneBodyPart;    // per bone: its body part number, 0 for none
  std::span<const int32_t> BodyPartOrigin;  // per body part number k (entry 0 unused): the number it had
};

// The tag tables for the edited skeleton and what had to be dropped.
struct TCarriedTags {
  std::array<uint8_t, 256> TagCounts{};
  std::vector<std::optional<TTag>> TagTable = std::vector<std::optional<TTag>>(256 * 256);
  uint64_t DeletedBoneRotations = 0;  // rotations of bones the edit deleted
  uint64_t MovedBoneRotations = 0;    // rotations of bones the edit put in another body part
  uint64_t DeletedBodyPartTags = 0;   // tags of body parts the edit deleted
};

// The tags of `before` (its tables and the bones' body parts as the tags were
// made) carried onto the edited skeleton. A body part keeps its tags, in their
// order, under its new number; the tags of a deleted body part are dropped. In
// every key frame each rotation follows its bone to the bone's new index; a
// rotation of a deleted bone is dropped, and so is one of a bone that belonged
// to the tag's body part and now belongs to another, since the tag's key frames
// list the bones of its body part. A bone that joined the body part (added, or
// moved in from another) gets a rotation of 0 in every key frame, placed before
// the first rotation of a higher bone, so that the key frames still list the
// body part's bones as its bone list shows them. Key frames keep their times
// and their places, also when no rotation is left in them; lengths stay.
// Rotations of other bones (which a file may list) follow their bones and stay.
TCarriedTags CarryTags(const TAnimData& before, const TSkeletonIdentity& after);

// The one message that tells what was dropped ("2 rotations of deleted bones
// were dropped."), empty when nothing was.
std::string DroppedText(const TCarriedTags& carried);

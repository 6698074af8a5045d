#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/Rig.h"
#include "model/Vec.h"
#include "modeller/AutoLinks.h"
#include "modeller/BoneEditing.h"

// "Mirror skeleton": one side of the skeleton is copied onto the other, x
// negated. Left is where x < 0, right where x > 0. The tolerance is the rig's
// (MirrorTolerance: a thousandth of the mesh's size), and these are the rules:
//  - a skeleton vertex within the tolerance of x = 0 is its own mirror; every
//    other vertex on the source side is mirrored: its mirror is the skeleton
//    vertex nearest to its mirrored position and within the tolerance of it (so
//    a vertex already there is reused, not doubled), otherwise a new vertex at
//    exactly the mirrored position, added after the last one;
//  - a bone is mirrored when both its ends lie on the source side or on x = 0
//    and one at least on the source side; its mirror joins the mirrors of its
//    ends. A bone that was there before with those ends is reused (the lowest
//    one a lower bone has not taken): it keeps its body part and gets the
//    mirrored links; otherwise a new bone is added after the last one;
//  - the mirrored links of a bone are the mirrors of its links: the mesh vertex
//    nearest to each one's mirrored position within the tolerance (a vertex on
//    x = 0 is its own), ascending; a link without a mirror is left out and
//    reported;
//  - a body part whose bones all are mirrored bones has its mirror: the body
//    part named as SwappedSideName names it, the first one of that name when
//    there is one, otherwise a new one after the last; the new bones of its
//    bones go there. A new bone of any other bone keeps that bone's body part.
enum class TMirrorDirection { kLeftToRight, kRightToLeft };

// The window's question, and its two answers in the order of the directions.
inline constexpr const char* kMirrorCaption = "Mirror skeleton";
inline constexpr const char* kMirrorQuestion =
    "Which side of the skeleton is mirrored onto the other? Left is where x < 0, right where x > 0.";
inline constexpr const char* kMirrorLeftToRight = "from left to right";
inline constexpr const char* kMirrorRightToLeft = "from right to left";

// What the mirror adds and changes, worked out on the tables as they are.
struct TMirrorPlan {
  std::optional<std::string> Refusal;  // the tables' limits; then the plan is empty
  std::vector<TVec3> Vertices;         // the new skeleton vertices, in order
  std::vector<TBoneRecord> Bones;      // the new bones, in order
  std::vector<uint8_t> BodyParts;      // the new bones' body parts
  std::vector<std::string> PartNames;  // the new body parts, in order
  TBoneLinks Relinked;                 // bones reused as mirrors: their new links
  std::vector<uint16_t> Unmirrored;    // mesh vertices linked to a mirrored bone without a mirror, ascending

  bool Empty() const { return Vertices.empty() && Bones.empty() && PartNames.empty() && Relinked.Bones.empty(); }
};

// The plan of the mirror from one side. It refuses "Too many skeleton
// vertices!", "Too many bones!" or "Too many body parts!" (in that order) when
// the tables cannot hold what it would add. Reused bones whose links would not
// change are left out of Relinked.
TMirrorPlan PlanMirror(const TRig& rig, TMirrorDirection direction);

// The name of the mirror of a body part: every "Left" becomes "Right" and every
// "Right" "Left", the same for "links" and "rechts", in any case, each letter
// keeping the case of the letter it replaces (the last one's for a longer
// word); such a word counts where no letter comes before it, or a lower-case
// letter before an upper-case start ("upperLeft"). "L" and "R" swap where they
// stand alone as a word (a word: a run of letters and digits). A name with none
// of these becomes the name with " (mirrored)" after it.
std::string SwappedSideName(const std::string& name);

// The message that names the mesh vertices without a mirror (at most ten of them).
std::string UnmirroredText(std::span<const uint16_t> vertices);

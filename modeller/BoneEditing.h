#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Skeleton.h"
#include "modeller/EditState.h"

// The bone table's editing operations. A returned text is a refusal to show in a
// message box; the tables and flags are then exactly as they were.
// Bone numbers are table indices counted from 0; a number outside the table
// (for example -1, no line selected) is ignored and changes nothing.

// False when the table is full: the 16-bit count cannot go past kMaxBones.
bool CanAddBone(const TSkeleton& skel);

// What the Edit panel shows when a bone is opened for editing.
struct TBoneForEdit {
  int StartLine = 0;            // the line to choose in the start box (the vertex number)
  int EndLine = 0;              // the line to choose in the end box
  std::vector<uint16_t> Links;  // the connect list, in the bone's stored order
};

// A bone as the form makes it and a step keeps it: its ends and its own copy
// of its links (the skeleton's link pool holds only the bones of the table).
struct TBoneRecord {
  uint16_t StartVertex = 0;
  uint16_t EndVertex = 0;
  std::vector<uint16_t> Links;
};

// Sets MeshVertexChosen for exactly the links of bone b (every other flag is
// cleared) and returns what the panel shows; nullopt, changing nothing, when b
// is not a bone.
std::optional<TBoneForEdit> OpenBoneForEdit(const TSkeleton& skel, TSelectionFlags& flags, int b);

// OK on the bone form of the Edit panel. mode is the edit mode: kAddBone adds a new
// last bone with no body part, kEditBone replaces bone editedBone and keeps its body part.
// startLine and endLine are the chosen lines of the start and end boxes, -1 when
// none is chosen; a line is a skeleton vertex number. The links are the mesh
// vertices below meshVertexCount whose MeshVertexChosen flag is set, ascending.
// Refusals, checked in this order: "A bone must have start and end!",
// "Mesh vertices are supposed to be connected to the skeleton bones!",
// "Too many bones!" (kAddBone only). On success every MeshVertexChosen flag is
// cleared. Any other mode, or an editedBone that is not a bone, changes nothing.
std::optional<std::string> AcceptBone(TSkeleton& skel, TSelectionFlags& flags, TEditMode mode,
                                      int editedBone, int startLine, int endLine,
                                      int meshVertexCount);

// The bone OK on the bone form makes, without storing it: the refusals of
// AcceptBone, in its order; nullopt with no refusal when the mode is no bone
// form or editedBone is no bone.
struct TBoneForm {
  TEditMode Mode = TEditMode::kIdle;
  int EditedBone = 0;
  int StartLine = -1;
  int EndLine = -1;
  int MeshVertexCount = 0;
};
struct TFormedBone {
  std::optional<std::string> Refusal;
  std::optional<TBoneRecord> Bone;  // set when the form is accepted
};
TFormedBone FormBone(const TSkeleton& skel, const TSelectionFlags& flags, const TBoneForm& form);

// Deletes bone b with its links. Later bones move one place down taking their
// body parts with them; the freed body part entry becomes 0.
void DeleteBone(TSkeleton& skel, int b);

#pragma once
#include <optional>
#include <string>

#include "model/Skeleton.h"

// The body part table's editing operations. A body part is named by its number
// k, 1 to BodyPartCount; 0 is "(Nothing)". A returned text is a refusal to show
// in a message box; the tables are then exactly as they were.

// False at kMaxBodyParts: the window refuses "Too many body parts!" before it
// asks for a name.
bool CanAddBodyPart(const TSkeleton& skel);

// Adds the body part `name` as the new last one. Refuses "Too many body parts!"
// when the table is full; an empty name (the prompt cancelled) adds nothing.
// Names are not checked further: duplicates and any characters are accepted.
std::optional<std::string> AddBodyPart(TSkeleton& skel, std::string name);

// Deletes body part k, refusing while a bone belongs to it. Later names move one
// place down and the bones' numbers follow them, so every bone keeps its body
// part. A k outside 1 to BodyPartCount changes nothing.
std::optional<std::string> DeleteBodyPart(TSkeleton& skel, int k);

// The body part box changed: bone `bone` gets the body part of line `line`
// (line 0 "(Nothing)", line k body part k). A line outside 0 to BodyPartCount,
// as when typed text leaves no line chosen, stores nothing: the bone keeps its
// body part. So does a bone number outside the table.
void AssignBodyPart(TSkeleton& skel, int bone, int line);

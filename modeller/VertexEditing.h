#pragma once
#include <optional>
#include <string>

#include "model/Skeleton.h"
#include "model/Vec.h"

// The skeleton vertex table's editing operations. A returned text is a refusal to
// show in a message box; the tables are then exactly as they were.
// Vertex numbers are table indices counted from 0; a number outside the table
// (for example -1, no line selected) is ignored and changes nothing.

// False when the table is full: the 16-bit count cannot go past kMaxSkelVertices.
bool CanAddSkelVertex(const TSkeleton& skel);

// Appends p as the new last vertex, or refuses with "Too many skeleton vertices!".
std::optional<std::string> AddSkelVertex(TSkeleton& skel, TVec3 p);

// Stores p as vertex v.
void EditSkelVertex(TSkeleton& skel, int v, TVec3 p);

// Deletes vertex v, refusing while a bone starts or ends there. Later vertices
// move one place down and every bone is renumbered, so each bone still joins the
// same two points.
std::optional<std::string> DeleteSkelVertex(TSkeleton& skel, int v);

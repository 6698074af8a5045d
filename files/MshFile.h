#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/Mesh.h"


// The MSH text format, one record a line, anything after a record's numbers
// ignored:
//   header            VertexCount FaceCount TexVertexCount   (integers; note the order)
//   VertexCount lines  x y z                                  (reals)
//   FaceCount lines    a b c     1-based vertex indices       (integers)
//   TexVertexCount     u v w                                  (reals)
//   FaceCount lines    a b c     1-based texture vertex indices, corner by corner
// Numbers follow TMshTokenizer (model/NumberGrammar.h): a file that ends early
// reads its missing numbers as 0.

// Parses an MSH file into `mesh`, replacing it. An index k of the file is kept as
// (k mod 65536) - 1 mod 65536, so 1-based k becomes k - 1. Throws TIoError
// ("Invalid numeric input") for a token that does not convert, and TFormatError
// for a count below 0 or above 65535, an index outside its table (a truncated
// file's indices read as 0 and land here) or a coordinate too large for a 32-bit
// float. A refused file leaves `mesh` untouched. Scale is left 0.
void ParseMsh(std::span<const uint8_t> bytes, TMesh& mesh);

// Where a mesh stands: the mean of its vertices' x and y and the range of their z,
// summed in the vertices' order as the import always has (the order is part of the
// floats it gives).
struct TMeshPlacement {
  float MeanX = 0, MeanY = 0, MinZ = 0, MaxZ = 0;
  // v moved so that the mean lies at x = y = 0 and the lowest point at z = 0
  TVec3 Placed(TVec3 v) const { return {v.x - MeanX, v.y - MeanY, v.z - MinZ}; }
};
TMeshPlacement PlacementOf(std::span<const TVec3> vertices);

// Moves the mesh so that it stands on z = 0 with the mean of its vertices' x and
// y on the z axis. The mean is the sum of x / VertexCount over the vertices in
// order, added into a 32-bit float, so it matches the program's files bit for
// bit. Returns the mesh's height (max z - min z), 0 for a mesh without vertices.
float NormaliseMesh(TMesh& mesh);

// The height prompt's test: a number by the grammar whose 32-bit value is finite
// and above 0.
bool IsValidHeightText(std::string_view text);

// A mesh whose height is 0, not finite, or so small that even a height of 1 would
// overflow the scale factor is flat: the import leaves its size as it is.
bool IsFlatHeight(float currentHeight);

// The height the prompt takes for a mesh of currentHeight drawn in an image of
// imageHeight pixels: a valid height text whose Scale (imageHeight / height) and,
// for a mesh that is not flat, whose scale factor (height / currentHeight) are
// finite and above 0 as 32-bit floats. nullopt asks again, as for "12abc".
std::optional<float> AcceptedHeight(std::string_view text, float currentHeight, int imageHeight);

// The import's last step, once the height is known (the window asks for it, see
// AcceptedHeight): Scale = imageHeight / height, and a mesh that is not flat
// (all vertices at one z, none, or a z range too small to scale) is scaled from
// currentHeight, the height NormaliseMesh gave, to `height`.
void ScaleImportedMesh(TMesh& mesh, float currentHeight, float height, int imageHeight);

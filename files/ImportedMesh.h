#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Mesh.h"

// What the readers of other programs' mesh files (OBJ, glTF) give: the mesh as
// an MSH file of the same geometry gives it, and the texture the file's
// material names, so that the start-up can offer it first.
struct TImportedMesh {
  TMesh Mesh;  // Scale is left 0, as ParseMsh leaves it
  // The texture file as the mesh file names it, relative to the mesh file's
  // folder (the path readers join it to that folder). Empty when the material
  // names none, or names one that IsNameInFolder refuses.
  std::string TextureName;
  // When the material's texture is an image the mesh file holds itself (a GLB's,
  // or a data URI's) rather than a file: its bytes as stored, PNG or JPEG, and
  // the file ending of that kind ("png", "jpg"). Empty otherwise.
  std::vector<uint8_t> EmbeddedTexture;
  std::string EmbeddedTextureEnding;
  // What the user should know about the import (one texture for several
  // materials); empty when nothing.
  std::string Note;
};

// The refusal of a mesh file that gives no triangle to edit.
inline constexpr const char* kNoTrianglesText = "The file holds no triangles";

// Reads a file that a mesh file names (an OBJ's material library, a glTF's
// buffer), by that name. Throws TIoError as ReadWholeFile does. The readers ask
// only for names that IsNameInFolder accepts.
using TNamedFileReader = std::function<std::vector<uint8_t>(const std::string& name)>;

// A name that stays in the mesh file's folder: not empty, relative, without a
// ".." component, without a NUL, and without a URI scheme (no ':' before the
// first '/'), so "data:", "file:" and "http:" names are never files.
bool IsNameInFolder(const std::string& name);

// The file `name` in the folder of the file at `path`.
std::string PathBeside(const std::string& path, const std::string& name);

// The regular file (or a link to one) that `name`, a name IsNameInFolder
// accepts, names beside the file at `path`, each folder and the file matched
// without regard to ASCII case where no entry has the very name (the first
// such entry in byte order); empty when there is none. Files that Windows
// programs name come right this way.
std::string FindFileBeside(const std::string& path, const std::string& name);

// Reads the files that the mesh file at `path` names, from its folder; a name
// IsNameInFolder refuses is refused with TFormatError.
TNamedFileReader FilesBeside(const std::string& path);

// Refuses a mesh over the 16-bit limits with the MSH reader's words, counts
// checked in the MSH header's order: "The mesh file has 65536 vertices, more
// than 65535".
void CheckMeshCounts(int64_t vertices, int64_t triangles, int64_t texVertices);

// A corner of a texture triangle without texture coordinates. All such corners
// share one texture vertex (0, 0, 0), added after the file's own texture
// vertices, and only when some corner needs it.
inline constexpr int32_t kNoTexVertex = -1;

// Builds the mesh from tables whose indices are checked against their tables
// (texFaces may hold kNoTexVertex). Throws TFormatError by CheckMeshCounts,
// counting the shared texture vertex.
TMesh AssembleMesh(std::vector<TVec3> vertices, std::vector<TVec3> texVertices,
                   const std::vector<std::array<int32_t, 3>>& faces,
                   const std::vector<std::array<int32_t, 3>>& texFaces);

// The same from triangles already in the mesh's 16-bit form, taken as they are;
// a texture corner of kNoTexCorner takes the shared texture vertex. (Indices
// below counts of at most 65535 are at most 65534: kNoTexCorner is none of them.)
inline constexpr uint16_t kNoTexCorner = 0xFFFF;
TMesh AssembleMesh(std::vector<TVec3> vertices, std::vector<TVec3> texVertices, std::vector<TFace> faces,
                   std::vector<TFace> texFaces);
// The same, told whether some texture corner is kNoTexCorner by a reader that
// knows it from how it made the corners, so that they are not searched.
TMesh AssembleMesh(std::vector<TVec3> vertices, std::vector<TVec3> texVertices, std::vector<TFace> faces,
                   std::vector<TFace> texFaces, bool needsShared);

// "1 vertex", "3 vertices"
std::string Counted(int64_t n, const char* one, const char* many);

/*
 * Turns the tables a mesh reader has collected into a TMesh, and finds or reads the files that a
 * mesh file names. The AssembleMesh overloads differ only in how they learn whether a corner lacks
 * texture coordinates; each hands 16-bit tables to Assemble, which checks the counts before it
 * changes or moves anything. FindFileBeside and FilesBeside both put a name through IsNameInFolder
 * before touching the disk, but only FindFileBeside tolerates a difference in case.
 */
#include "files/ImportedMesh.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/Errors.h"
#include "platform/FileIo.h"

// Only exactly 1 takes the singular, so 0 gives "0 vertices".
std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool IsNameInFolder(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
  const size_t colon = name.find(':');
  // Without a '/', find gives npos, so a colon anywhere refuses the name: "data:x" is refused,
  // "a/b:c" passes this test.
  if (colon != std::string::npos && colon < name.find('/')) return false;
  size_t start = 0;
  // Whole components are compared, so "a/../b" is refused and "a..b" is not. With <= a trailing
  // '/' yields one last empty component, and the loop still ends because start becomes size + 1.
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string PathBeside(const std::string& path, const std::string& name) {
  return (std::filesystem::path(path).parent_path() / name).string();
}

namespace {

// Only A to Z are folded, whatever the locale; other bytes, such as those of UTF-8 accented
// letters, must be equal. The size test comes first because std::equal takes b's length on trust.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

}  // namespace

// Walks the name one component at a time. A folder once chosen is kept: if the rest is not found
// in it, no other spelling of that folder is tried.
std::string FindFileBeside(const std::string& path, const std::string& name) {
  namespace fs = std::filesystem;
  if (!IsNameInFolder(name)) return {};
  std::error_code error;
  fs::path found = fs::path(path).parent_path();
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // An empty path stands for the current folder; "." is used just for the lookups, so the result
    // gets no "./" in front.
    const fs::path exact = (found.empty() ? fs::path(".") : found) / part;
    // The status is that of a link itself, so a dangling link counts as present here and fails the
    // regular file test at the end.
    if (fs::symlink_status(exact, error).type() != fs::file_type::not_found && !error) {
      found = found / part;
      continue;
    }
    std::string match;
    for (fs::directory_iterator it(found.empty() ? fs::path(".") : found, error), stop; !error && it != stop;
         it.increment(error)) {
      const std::string entry = it->path().filename().string();
      // The directory order is unspecified, so the smallest name wins: for "Tex", "TEX" is taken
      // before "tex".
      if (SameIgnoringCase(entry, part) && (match.empty() || entry < match)) match = entry;
    }
    if (match.empty()) return {};
    found = found / match;
  }
  if (!fs::is_regular_file(found, error)) return {};
  return found.string();
}

TNamedFileReader FilesBeside(const std::string& path) {
  // The path is captured by value, since the reader may be called after the argument is gone.
  return [path](const std::string& name) {
    if (!IsNameInFolder(name))
      throw TFormatError("The mesh file names " + name + ", which is not a file in its folder");
    return ReadWholeFile(PathBeside(path, name));
  };
}

namespace {

void CheckCount(int64_t count, const char* one, const char* many) {
  if (count > TMesh::kMaxMeshCount)
    throw TFormatError("The mesh file has " + Counted(count, one, many) + ", more than " +
                       std::to_string(TMesh::kMaxMeshCount));
}

}  // namespace

void CheckMeshCounts(int64_t vertices, int64_t triangles, int64_t texVertices) {
  CheckCount(vertices, "vertex", "vertices");
  CheckCount(triangles, "triangle", "triangles");
  CheckCount(texVertices, "texture vertex", "texture vertices");
}

namespace {

// Both forms of the tables end here, in the 16-bit form with kNoTexCorner for a
// corner without texture coordinates. needsShared is told by the caller, from
// its own tables: the 16-bit form of a table over the limits may hold
// kNoTexCorner as a real index, and the refusal counts the shared vertex only
// when some corner needs it.
TMesh Assemble(std::vector<TVec3> vertices, std::vector<TVec3> texVertices, std::vector<TFace> faces,
               std::vector<TFace> texFaces, bool needsShared) {
  // Must precede the cast below: with 65535 texture vertices and a shared one needed, the count is
  // 65536 and is refused, so the shared index always fits and stays below kNoTexCorner.
  CheckMeshCounts(static_cast<int64_t>(vertices.size()), static_cast<int64_t>(faces.size()),
                  static_cast<int64_t>(texVertices.size()) + (needsShared ? 1 : 0));
  if (needsShared) {
    // The index is taken before the push: after 3 texture vertices the shared one is index 3.
    const auto shared = static_cast<uint16_t>(texVertices.size());
    texVertices.push_back({0, 0, 0});
    for (TFace& face : texFaces)
      for (uint16_t* corner : {&face.a, &face.b, &face.c})
        if (*corner == kNoTexCorner) *corner = shared;
  }

  TMesh mesh;
  // The counts are read before the moves below empty the tables.
  mesh.VertexCount = static_cast<int32_t>(vertices.size());
  mesh.TexVertexCount = static_cast<int32_t>(texVertices.size());
  mesh.FaceCount = static_cast<int32_t>(faces.size());
  mesh.Vertices = std::move(vertices);
  mesh.TexVertices = std::move(texVertices);
  mesh.Faces = std::move(faces);
  mesh.TexFaces = std::move(texFaces);
  return mesh;
}

}  // namespace

TMesh AssembleMesh(std::vector<TVec3> vertices, std::vector<TVec3> texVertices,
                   const std::vector<std::array<int32_t, 3>>& faces,
                   const std::vector<std::array<int32_t, 3>>& texFaces) {
  bool needsShared = false;
  for (const auto& face : texFaces)
    for (const int32_t index : face) needsShared = needsShared || index == kNoTexVertex;
  // indices below the counts the check lets through fit 16 bits and are never kNoTexCorner
  const auto corner = [](int32_t index) {
    return index == kNoTexVertex ? kNoTexCorner : static_cast<uint16_t>(index);
  };
  const auto toFaces = [&corner](const std::vector<std::array<int32_t, 3>>& from) {
    std::vector<TFace> to;
    to.reserve(from.size());
    for (const auto& f : from) to.push_back(TFace{corner(f[0]), corner(f[1]), corner(f[2])});
    return to;
  };
  // An index too large for 16 bits is cut short here (70000 becomes 4464), but its table then has
  // over 65535 entries, so Assemble throws.
  return Assemble(std::move(vertices), std::move(texVertices), toFaces(faces), toFaces(texFaces), needsShared);
}

TMesh AssembleMesh(std::vector<TVec3> vertices, std::vector<TVec3> texVertices, std::vector<TFace> faces,
                   std::vector<TFace> texFaces) {
  bool needsShared = false;
  for (const TFace& face : texFaces)
    needsShared = needsShared || face.a == kNoTexCorner || face.b == kNoTexCorner || face.c == kNoTexCorner;
  return Assemble(std::move(vertices), std::move(texVertices), std::move(faces), std::move(texFaces), needsShared);
}

// needsShared is taken on trust: if it is false while a corner holds kNoTexCorner, that corner
// keeps 65535, an index past the last texture vertex.
TMesh AssembleMesh(std::vector<TVec3> vertices, std::vector<TVec3> texVertices, std::vector<TFace> faces,
                   std::vector<TFace> texFaces, bool needsShared) {
  return Assemble(std::move(vertices), std::move(texVertices), std::move(faces), std::move(texFaces), needsShared);
}

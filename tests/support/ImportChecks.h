#pragma once
// Checks shared by the OBJ and glTF fuzzers and the corpus test: a file is either
// refused with one of the readers' errors, or read to a mesh that keeps every
// invariant of TMesh, after the reader asked only for names inside the folder.
// Every name reads as the file's own bytes, so one input also feeds the
// material library or buffer parser. An OBJ mesh written back as OBJ text
// reads back with the same tables, and an OBJ input is read from the disk too,
// with the names it asks for made the folders, pipes, links and missing files
// it chooses.
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "files/GltfMeshFile.h"
#include "files/ObjFile.h"
#include "platform/Errors.h"
#include "tests/support/GltfFuzzAnswers.h"

namespace importchecks {

struct TCheckResult {
  bool Accepted = false;
  std::string Fault;  // "" when the reader behaved
};

inline std::string MeshFault(const TImportedMesh& imported) {
  const TMesh& m = imported.Mesh;
  const auto fits = [](int32_t count, size_t size) {
    return count >= 0 && count <= TMesh::kMaxMeshCount && size == static_cast<size_t>(count);
  };
  if (!fits(m.VertexCount, m.Vertices.size()) || !fits(m.TexVertexCount, m.TexVertices.size()) ||
      !fits(m.FaceCount, m.Faces.size()) || !fits(m.FaceCount, m.TexFaces.size()))
    return "counts and tables disagree";
  for (int32_t i = 0; i < m.FaceCount; ++i)
    for (int k = 0; k < 3; ++k)
      if (m.Faces[i][k] >= m.VertexCount || m.TexFaces[i][k] >= m.TexVertexCount)
        return "triangle " + std::to_string(i) + " has an index outside its table";
  for (const auto* table : {&m.Vertices, &m.TexVertices})
    for (const TVec3& p : *table)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return "a coordinate is not finite";
  if (m.Scale != 0) return "Scale is set";
  if (!imported.TextureName.empty() && !IsNameInFolder(imported.TextureName))
    return "the texture " + imported.TextureName + " is outside the folder";
  return "";
}

// Reads every name as `bytes`, noting a name outside the folder.
inline TNamedFileReader SelfReader(std::span<const uint8_t> bytes, std::string& fault) {
  return [bytes, &fault](const std::string& name) {
    if (!IsNameInFolder(name)) fault = "asked for " + name;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
}

template <class Parse, class MakeReader = decltype(&SelfReader)>
TCheckResult Check(std::span<const uint8_t> bytes, Parse parse, TImportedMesh& imported,
                   MakeReader makeReader = &SelfReader) {
  TCheckResult result;
  try {
    imported = parse(bytes, makeReader(bytes, result.Fault));
  } catch (const TIoError&) {
    return result;
  } catch (const TFormatError&) {
    return result;
  }
  result.Accepted = true;
  if (result.Fault.empty()) result.Fault = MeshFault(imported);
  return result;
}

inline void AppendNumber(std::string& text, float value) {
  char digits[32];
  text += ' ';
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The mesh as OBJ text, y-up as the reader takes it: every vertex and texture
// vertex, and each triangle with 1-based indices.
inline std::string ObjText(const TMesh& mesh) {
  std::string text;
  for (const TVec3& v : mesh.Vertices) {
    text += "v";
    AppendNumber(text, v.x);
    AppendNumber(text, v.z);
    AppendNumber(text, -v.y);
    text += '\n';
  }
  for (const TVec3& t : mesh.TexVertices) {
    text += "vt";
    AppendNumber(text, t.x);
    AppendNumber(text, t.y);
    text += '\n';
  }
  for (int32_t i = 0; i < mesh.FaceCount; ++i) {
    text += "f";
    for (int k = 0; k < 3; ++k)
      text += ' ' + std::to_string(mesh.Faces[i][k] + 1) + '/' + std::to_string(mesh.TexFaces[i][k] + 1);
    text += '\n';
  }
  return text;
}

inline bool SameFloats(const std::vector<TVec3>& a, const std::vector<TVec3>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TVec3)) == 0);
}

inline bool SameMesh(const TMesh& a, const TMesh& b) {
  return a.Faces == b.Faces && a.TexFaces == b.TexFaces && SameFloats(a.Vertices, b.Vertices) &&
         SameFloats(a.TexVertices, b.TexVertices);
}

inline TCheckResult CheckObjBytes(std::span<const uint8_t> bytes) {
  TImportedMesh imported;
  TCheckResult result = Check(bytes, ParseObj, imported);
  if (!result.Accepted || !result.Fault.empty()) return result;
  const std::string text = ObjText(imported.Mesh);
  TImportedMesh again;
  try {
    again = ParseObj({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                     [](const std::string&) -> std::vector<uint8_t> { throw TIoError("File not found"); });
  } catch (const std::exception& e) {
    result.Fault = std::string("the mesh written back is refused: ") + e.what();
    return result;
  }
  // numbers are read correctly rounded, and the shortest form of a float reads
  // back as that float: the very same bits
  if (!SameMesh(imported.Mesh, again.Mesh)) result.Fault = "the mesh written back reads as another mesh";
  return result;
}

// ---- the same input read from the disk ----
//
// The input is written as in.obj into a folder of its own, and each name the
// file asks for becomes, when it is first asked for, what the input chooses:
// the k-th name asked for takes the k-th character after the first "#fs " in
// the input ('0' + kind, modulo the kinds), and a regular file with the input's
// own bytes when there is none. The file read from the disk must give what the
// reader gives from memory when every name that is a regular file (or a link
// to one) reads as its bytes and every other is refused.

enum class TEntryKind { kFile, kMissing, kFolder, kPipe, kLinkToInput, kDanglingLink, kLinkToFolder, kCount };

inline TEntryKind ChosenKind(std::span<const uint8_t> bytes, size_t asked) {
  static constexpr char kMarker[] = "#fs ";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t at = text.find(kMarker);
  if (at == std::string_view::npos) return TEntryKind::kFile;
  const size_t pick = at + sizeof kMarker - 1 + asked;
  if (pick >= text.size() || text[pick] == '\n' || text[pick] == '\r') return TEntryKind::kFile;
  return static_cast<TEntryKind>(static_cast<uint8_t>(text[pick] - '0') % static_cast<uint8_t>(TEntryKind::kCount));
}

// A folder under the system's temporary folder for one process, emptied for
// every input and removed at the end.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlo-obj-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code error;
    if (!root_.empty()) std::filesystem::remove_all(root_, error);
  }
  const std::filesystem::path& Root() const { return root_; }
  void Empty() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root_, error))
      std::filesystem::remove_all(entry.path(), error);
  }

 private:
  std::filesystem::path root_;
};

inline void MakeEntry(const std::filesystem::path& root, const std::string& name, TEntryKind kind,
                      std::span<const uint8_t> bytes) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path entry = root / name;
  if (fs::symlink_status(entry, error).type() != fs::file_type::not_found && !error) return;  // asked before
  fs::create_directories(entry.parent_path(), error);
  switch (kind) {
    case TEntryKind::kFile: {
      FILE* file = std::fopen(entry.c_str(), "wb");
      if (!file) return;
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      break;
    }
    case TEntryKind::kMissing: break;
    case TEntryKind::kFolder: fs::create_directory(entry, error); break;
    case TEntryKind::kPipe: ::mkfifo(entry.c_str(), 0600); break;
    case TEntryKind::kLinkToInput: fs::create_symlink(root / "in.obj", entry, error); break;
    case TEntryKind::kDanglingLink: fs::create_symlink(root / "nowhere", entry, error); break;
    case TEntryKind::kLinkToFolder: fs::create_directory_symlink(root, entry, error); break;
    case TEntryKind::kCount: break;
  }
}

inline TCheckResult CheckObjOnDisk(std::span<const uint8_t> bytes) {
  namespace fs = std::filesystem;
  static const TScratchFolder folder;
  TCheckResult result;
  if (folder.Root().empty()) return result;
  folder.Empty();
  MakeEntry(folder.Root(), "in.obj", TEntryKind::kFile, bytes);
  const std::string path = (folder.Root() / "in.obj").string();

  size_t asked = 0;
  const TNamedFileReader fromDisk = FilesBeside(path);
  std::string fault;
  const auto onDisk = [&](const std::string& name) {
    if (!IsNameInFolder(name)) fault = "asked for " + name;
    MakeEntry(folder.Root(), name, ChosenKind(bytes, asked++), bytes);
    return fromDisk(name);
  };
  const auto inMemory = [&](const std::string& name) -> std::vector<uint8_t> {
    std::error_code error;
    if (fs::is_regular_file(folder.Root() / name, error)) return std::vector<uint8_t>(bytes.begin(), bytes.end());
    throw TIoError("File not found");
  };
  std::string diskError;
  TImportedMesh disk;
  try {
    disk = ReadObjFile(path, onDisk);
  } catch (const TIoError& e) {
    diskError = e.what();
  } catch (const TFormatError& e) {
    diskError = e.what();
  }
  // the memory read runs after the disk read, on the folder as the disk read left it
  std::string memoryError;
  TImportedMesh memory;
  try {
    memory = ParseObj(bytes, inMemory);
  } catch (const TIoError& e) {
    memoryError = e.what();
  } catch (const TFormatError& e) {
    memoryError = e.what();
  }
  result.Accepted = diskError.empty();
  if (!fault.empty()) result.Fault = fault;
  else if (diskError != memoryError) result.Fault = "from the disk: '" + diskError + "', from memory: '" + memoryError + "'";
  else if (result.Accepted && !SameMesh(disk.Mesh, memory.Mesh)) result.Fault = "the disk gives another mesh";
  else if (!disk.TextureName.empty()) {
    std::error_code error;
    const fs::path texture = disk.TextureName;
    if (texture.parent_path().string().rfind(folder.Root().string(), 0) != 0 || !fs::is_regular_file(texture, error))
      result.Fault = "the texture " + disk.TextureName + " is not a file in the folder";
  } else if (!memory.TextureName.empty() && fs::is_regular_file(folder.Root() / memory.TextureName)) {
    result.Fault = "the texture " + memory.TextureName + " is there but not offered";
  }
  return result;
}

// What the OBJ fuzzer checks: the read from memory, then the read from the disk.
inline TCheckResult CheckObjInput(std::span<const uint8_t> bytes) {
  TCheckResult result = CheckObjBytes(bytes);
  if (!result.Fault.empty()) return result;
  const TCheckResult disk = CheckObjOnDisk(bytes);
  if (!disk.Fault.empty()) result.Fault = disk.Fault;
  return result;
}

inline TCheckResult CheckGltfBytes(std::span<const uint8_t> bytes) {
  TImportedMesh imported;
  TCheckResult result = Check(bytes, ParseGltfMesh, imported, &ChosenAnswers);
  if (result.Accepted && result.Fault.empty()) result.Fault = EmbeddedTextureFault(imported);
  return result;
}

}  // namespace importchecks

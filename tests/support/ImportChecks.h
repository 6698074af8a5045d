#pragma once
// Checks shared by the OBJ and glTF fuzzers and the corpus test: a file is either
// refused with one of the readers' errors, or read to a mesh that keeps every
// invariant of TMesh, after the reader asked only for names inside the folder.
// Every name reads as the file's own bytes, so one input also feeds the
// material library or buffer parser. An OBJ mesh written back as OBJ text
// reads back with the same tables.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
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

// The mesh as OBJ text: every vertex and texture vertex, and each triangle with
// 1-based indices.
inline std::string ObjText(const TMesh& mesh) {
  std::string text;
  for (const TVec3& v : mesh.Vertices) {
    text += "v";
    AppendNumber(text, v.x);
    AppendNumber(text, v.y);
    AppendNumber(text, v.z);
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
  const TMesh& a = imported.Mesh;
  const TMesh& b = again.Mesh;
  // tinyobjloader's numbers are not correctly rounded: the shortest form of a
  // float that lies at a hair from halfway between two others ("1.7e+10") may
  // read back as its neighbour, so coordinates may move by one float step
  const auto close = [](const std::vector<TVec3>& x, const std::vector<TVec3>& y) {
    const auto near = [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0 || std::nextafter(p, q) == q; };
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!near(x[i].x, y[i].x) || !near(x[i].y, y[i].y) || !near(x[i].z, y[i].z)) return false;
    return true;
  };
  if (a.Faces != b.Faces || a.TexFaces != b.TexFaces || !close(a.Vertices, b.Vertices) ||
      !close(a.TexVertices, b.TexVertices))
    result.Fault = "the mesh written back reads as another mesh";
  return result;
}

inline TCheckResult CheckGltfBytes(std::span<const uint8_t> bytes) {
  TImportedMesh imported;
  TCheckResult result = Check(bytes, ParseGltfMesh, imported, &ChosenAnswers);
  if (result.Accepted && result.Fault.empty()) result.Fault = EmbeddedTextureFault(imported);
  return result;
}

}  // namespace importchecks

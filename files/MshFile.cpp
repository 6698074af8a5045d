/*
 * Turns the text of an MSH file into a mesh, then stands it on the ground and sizes it for the
 * import. ParseMsh reads header, points and index lines in file order through one tokenizer, whose
 * position carries from record to record. NormaliseMesh then moves the vertices and returns their
 * height, which AcceptedHeight needs to judge a typed height and ScaleImportedMesh needs to apply
 * it.
 */
#include "files/MshFile.h"

#include <cmath>
#include <utility>

#include "files/NumberGrammar.h"
#include "platform/Errors.h"

namespace {

std::string Counted(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void CheckCount(int32_t count, const char* what, const char* one, const char* many) {
  if (count < 0) throw TFormatError(std::string("The mesh file has a negative ") + what + " count");
  if (count > TMesh::kMaxMeshCount)
    throw TFormatError("The mesh file has " + Counted(count, one, many) + ", more than " +
                       std::to_string(TMesh::kMaxMeshCount));
}

TVec3 ReadPoint(TMshTokenizer& in, const char* what, int32_t number) {
  TVec3 p;
  p.x = in.ReadReal();
  p.y = in.ReadReal();
  p.z = in.ReadReal();
  // Line ends separate tokens like blanks, so a line with two numbers takes its third from the
  // next line, and this call drops what is left of that one.
  in.SkipLine();
  // an infinite coordinate would turn the whole mesh into NaNs when it is centred
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw TFormatError(std::string(what) + " " + std::to_string(number) +
                       " has a coordinate too large for a 32-bit float");
  return p;
}

// One line of 1-based indices. The file's integer keeps its low 16 bits and then
// loses 1 modulo 65536, which turns 1-based into 0-based and 0 into 65535.
TFace ReadFace(TMshTokenizer& in, int32_t count, const char* triangle, const char* one,
               const char* many, int32_t number) {
  TFace face;
  for (int corner = 0; corner < 3; ++corner) {
    const int32_t value = in.ReadInteger();
    // 65537 keeps 1 and becomes index 0, so it passes as vertex 1; 0 becomes 65535, which no
    // permitted count exceeds, so it is refused below.
    const auto index = static_cast<uint16_t>(static_cast<uint16_t>(value) - 1);
    if (index >= count)
      throw TFormatError(std::string(triangle) + " " + std::to_string(number) + " refers to " +
                         one + " " + std::to_string(value) + ", but the mesh has " +
                         Counted(count, one, many));
    face[corner] = index;
  }
  in.SkipLine();
  return face;
}

}  // namespace

void ParseMsh(std::span<const uint8_t> bytes, TMesh& mesh) {
  TMshTokenizer in(bytes);
  TMesh parsed;
  parsed.VertexCount = in.ReadInteger();
  parsed.FaceCount = in.ReadInteger();
  parsed.TexVertexCount = in.ReadInteger();
  in.SkipLine();
  // The counts must pass before the reserve calls, where a negative one would convert to a huge
  // size.
  CheckCount(parsed.VertexCount, "vertex", "vertex", "vertices");
  CheckCount(parsed.FaceCount, "triangle", "triangle", "triangles");
  CheckCount(parsed.TexVertexCount, "texture vertex", "texture vertex", "texture vertices");

  parsed.Vertices.reserve(parsed.VertexCount);
  for (int32_t i = 0; i < parsed.VertexCount; ++i)
    parsed.Vertices.push_back(ReadPoint(in, "Vertex", i + 1));
  parsed.Faces.reserve(parsed.FaceCount);
  for (int32_t i = 0; i < parsed.FaceCount; ++i)
    parsed.Faces.push_back(
        ReadFace(in, parsed.VertexCount, "Triangle", "vertex", "vertices", i + 1));
  parsed.TexVertices.reserve(parsed.TexVertexCount);
  for (int32_t i = 0; i < parsed.TexVertexCount; ++i)
    parsed.TexVertices.push_back(ReadPoint(in, "Texture vertex", i + 1));
  // There is one texture triangle per face, so a file with faces but no texture vertices is
  // refused at its first texture triangle.
  parsed.TexFaces.reserve(parsed.FaceCount);
  for (int32_t i = 0; i < parsed.FaceCount; ++i)
    parsed.TexFaces.push_back(ReadFace(in, parsed.TexVertexCount, "Texture triangle",
                                       "texture vertex", "texture vertices", i + 1));
  // Only a complete parse gets here; an earlier throw leaves the caller's mesh as it was.
  mesh = std::move(parsed);
}

TMeshPlacement PlacementOf(std::span<const TVec3> vertices) {
  TMeshPlacement p;
  if (vertices.empty()) return p;
  const float count = static_cast<float>(vertices.size());
  p.MinZ = vertices[0].z;
  p.MaxZ = vertices[0].z;
  for (const TVec3& v : vertices) {
    p.MinZ = std::fmin(p.MinZ, v.z);
    p.MaxZ = std::fmax(p.MaxZ, v.z);
    p.MeanX += v.x / count;
    p.MeanY += v.y / count;
  }
  return p;
}

float NormaliseMesh(TMesh& mesh) {
  if (mesh.Vertices.empty()) return 0;
  // Taken once before any vertex moves: z from 2 to 5 becomes 0 to 3, and 3 is returned.
  const TMeshPlacement placement = PlacementOf(mesh.Vertices);
  for (TVec3& v : mesh.Vertices) v = placement.Placed(v);
  return placement.MaxZ - placement.MinZ;
}

bool IsValidHeightText(std::string_view text) {
  const std::optional<float> value = ParseFloatText(text);
  return value && std::isfinite(*value) && *value > 0;
}

bool IsFlatHeight(float currentHeight) {
  // The negated test also catches NaN. A height of 1e-39 is above 0, but its reciprocal overflows
  // a float, so it counts as flat.
  return !(currentHeight > 0) || !std::isfinite(currentHeight) || !std::isfinite(1.0f / currentHeight);
}

std::optional<float> AcceptedHeight(std::string_view text, float currentHeight, int imageHeight) {
  if (!IsValidHeightText(text)) return std::nullopt;
  const float height = *ParseFloatText(text);
  // the same 32-bit divisions the import makes
  const float scale = static_cast<float>(imageHeight) / height;
  // An image height of 600 over 1e-38 overflows to infinity; an image height of 0 gives 0.
  if (!std::isfinite(scale) || !(scale > 0)) return std::nullopt;
  if (!IsFlatHeight(currentHeight)) {
    const float factor = height / currentHeight;
    // 1e-30 over a current height of 1e20 underflows to 0, which would flatten the mesh.
    if (!std::isfinite(factor) || !(factor > 0)) return std::nullopt;
  }
  return height;
}

void ScaleImportedMesh(TMesh& mesh, float currentHeight, float height, int imageHeight) {
  // Set for flat meshes too: 600 pixels over a height of 3 gives 200.
  mesh.Scale = static_cast<float>(imageHeight) / height;
  // a flat mesh has no height to scale from; one whose z range overflows a float
  // would collapse to a point, and one whose range is subnormal would blow up to
  // infinities, so these keep their size too
  if (!IsFlatHeight(currentHeight)) ScaleVertices(mesh, height, currentHeight);
}

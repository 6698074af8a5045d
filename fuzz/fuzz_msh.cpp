// Feeds arbitrary bytes to the MSH reader. A file is either refused with one of
// the reader's errors or gives a mesh that keeps every invariant of TMesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/MshFile.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMesh mesh;
  try {
    ParseMsh(std::span<const uint8_t>(data, size), mesh);
  } catch (const TIoError&) {
    return 0;
  } catch (const TFormatError&) {
    return 0;
  }
  const auto count = [](int32_t n) { return static_cast<size_t>(n); };
  if (mesh.VertexCount < 0 || mesh.VertexCount > TMesh::kMaxMeshCount ||
      mesh.FaceCount < 0 || mesh.FaceCount > TMesh::kMaxMeshCount ||
      mesh.TexVertexCount < 0 || mesh.TexVertexCount > TMesh::kMaxMeshCount ||
      mesh.Vertices.size() != count(mesh.VertexCount) ||
      mesh.TexVertices.size() != count(mesh.TexVertexCount) ||
      mesh.Faces.size() != count(mesh.FaceCount) || mesh.TexFaces.size() != count(mesh.FaceCount))
    __builtin_trap();
  for (int32_t i = 0; i < mesh.FaceCount; ++i)
    for (int k = 0; k < 3; ++k)
      if (mesh.Faces[i][k] >= mesh.VertexCount || mesh.TexFaces[i][k] >= mesh.TexVertexCount)
        __builtin_trap();
  for (const TVec3& v : mesh.Vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) __builtin_trap();
  NormaliseMesh(mesh);
  return 0;
}

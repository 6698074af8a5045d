#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Vec.h"

// The modeller's static triangle mesh.
// Invariants: Vertices.size() == VertexCount, TexVertices.size() == TexVertexCount,
// Faces.size() == TexFaces.size() == FaceCount; every index of Faces is below
// VertexCount and every index of TexFaces below TexVertexCount. The files keep
// 16-bit counts, so every count is at most kMaxMeshCount.
struct TMesh {
  static constexpr int32_t kMaxMeshCount = 65535;

  int32_t VertexCount = 0;
  int32_t TexVertexCount = 0;
  int32_t FaceCount = 0;
  std::vector<TVec3> Vertices;
  std::vector<TFace> Faces;
  std::vector<TVec3> TexVertices;
  std::vector<TFace> TexFaces;
  float Scale = 0;  // pixels per model unit in the orthographic views, zoom included

  // The vertices in use: the first VertexCount of the table, never past its end.
  std::span<const TVec3> UsedVertices() const {
    return std::span(Vertices).first(std::min(size_t(std::max(VertexCount, 0)), Vertices.size()));
  }
};

// Multiplies every coordinate of every vertex by targetHeight / currentHeight,
// the factor computed once as a 32-bit float.
void ScaleVertices(TMesh& mesh, float targetHeight, float currentHeight);

#pragma once
#include <cstdint>

#include "support/RigBuilder.h"
#include "model/AnimData.h"
#include "views/Projection.h"

// The animation benchmarks' model at the format's limit: 65535 vertices on a
// 257 x 255 grid in the Front view's plane, filling a 1280 x 960 image, 65535
// triangles, the grid's vertices as the skeleton's, and bone i a short stroke from
// vertex i to its neighbour in the row, linked to the vertex where it starts or,
// with `linkEnd`, where it ends (so that a turn moves the mesh).
struct TAnimGrid {
  static constexpr int kWidth = 1280, kHeight = 960;
  static constexpr int kColumns = 257, kRows = 255;

  rigbuilder::TPosedRig Model;
  TViewTransform View;

  explicit TAnimGrid(bool linkEnd) {
    const float scale = 3.6f;
    const float dx = 1240.0f / (256 * scale);
    View = {kFront, scale, 0, scale * 127.0f, kWidth, kHeight};
    Model.Rig.Mesh.Scale = scale;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) Model.Rig.Mesh.Vertices.push_back({(c - 128) * dx, 0, float(r)});
    Model.Rig.Mesh.VertexCount = uint16_t(Model.Rig.Mesh.Vertices.size());
    auto at = [](int c, int r) { return uint16_t(r * kColumns + c); };
    for (int r = 0; r + 1 < kRows; ++r)
      for (int c = 0; c + 1 < kColumns; ++c) Model.Rig.Mesh.Faces.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
    for (int k = 0; Model.Rig.Mesh.Faces.size() < 65535; ++k) {
      const int c = k % (kColumns - 1), r = k / (kColumns - 1);
      Model.Rig.Mesh.Faces.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
    }
    Model.Rig.Mesh.FaceCount = uint16_t(Model.Rig.Mesh.Faces.size());
    Model.Rig.Skeleton.SkelVertices = Model.Rig.Mesh.Vertices;
    Model.Rig.Skeleton.SkelVertexCount = Model.Rig.Mesh.VertexCount;
    for (int i = 0; i < 65535; ++i) {
      const uint16_t start = uint16_t(i), end = uint16_t(i % kColumns == kColumns - 1 ? i - 1 : i + 1);
      Model.Rig.Skeleton.Bones.push_back(TBone{start, end});
      const uint16_t link = linkEnd ? end : start;
      Model.Rig.Skeleton.SetLinks(Model.Rig.Skeleton.Bones.size() - 1, std::span(&link, 1));
    }
    Model.Rig.Skeleton.BoneCount = 65535;
    Model.Pose.BoneAngles.resize(65535);
  }
};

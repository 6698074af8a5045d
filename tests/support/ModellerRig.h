#pragma once
// How tests set up the modeller's document through its own ways in: a
// rectangle released over an orthographic view, as the window releases one,
// that catches exactly the mesh vertices asked; and a rig changed and loaded
// back whole, as a file is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "modeller/ModellerDocument.h"
#include "views/Projection.h"

// Highlights exactly `vertices` with one rectangle, selecting no skeleton
// vertex, in the first of the front, left and top views where the box around
// them holds no other vertex; a test failure when there is none.
inline void CatchRectangle(TModellerDocument& doc, const std::vector<uint16_t>& vertices) {
  const TMesh& mesh = doc.Rig().Mesh;
  const int n = std::min<int>(mesh.VertexCount, TSkeleton::kTableSize);
  std::vector<uint8_t> want(static_cast<size_t>(std::max(n, 0)), 0);
  for (uint16_t v : vertices) want[v] = 1;
  // the box reaches a little past the vertices, less where other vertices
  // stand close (1000 pixels a unit, then 100000)
  for (const auto [scale, margin] : {std::pair{1e3f, 40}, {1e3f, 10}, {1e3f, 2}, {1e5f, 10}, {1e5f, 2}})
    for (int view : {kFront, kLeft, kTop}) {
      const TViewTransform t{view, scale, 0, 0, 0, 0};
      double lo[2] = {-1e6, -1e6}, hi[2] = {-1e6 + 4, -1e6 + 4};  // none: far from every vertex
      if (!vertices.empty()) {
        lo[0] = lo[1] = std::numeric_limits<double>::infinity();
        hi[0] = hi[1] = -lo[0];
        for (uint16_t v : vertices) {
          const TScreenPointF p = ModelToScreen(t, mesh.Vertices[v]);
          lo[0] = std::min(lo[0], p.sx), hi[0] = std::max(hi[0], p.sx);
          lo[1] = std::min(lo[1], p.sy), hi[1] = std::max(hi[1], p.sy);
        }
      }
      const int x0 = int(std::floor(lo[0])) - margin, y0 = int(std::floor(lo[1])) - margin;
      const int x1 = int(std::ceil(hi[0])) + margin, y1 = int(std::ceil(hi[1])) + margin;
      doc.ClearSelectionOnRelease();
      const TRectPick pick = doc.PickRectangle(t, x0, y0, x1 - x0, y1 - y0);
      if (pick.SelectedCount == 0 &&
          std::equal(want.begin(), want.end(), doc.Flags().MeshVertexHighlighted.begin()))
        return;
    }
  ADD_FAILURE() << "no rectangle catches exactly the " << vertices.size() << " vertices asked";
}

// The document's rig as `change` leaves it, loaded whole as a file is: no
// step, the history empty, the height and the skeleton file's name kept.
template <class TChange>
void LoadChanged(TModellerDocument& doc, TChange change) {
  TRig rig = doc.Rig();
  change(rig);
  doc.Load({std::move(rig), doc.MaxHeight(), doc.SkeletonFileName(), {}, {}});
}

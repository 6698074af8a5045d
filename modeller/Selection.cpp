#include "modeller/Selection.h"

#include <algorithm>

void ClearSelectionOnRelease(TSelectionFlags& flags) {
  std::fill(flags.SkelVertexSelected.begin(), flags.SkelVertexSelected.end(), uint8_t{0});
  std::fill(flags.MeshVertexHighlighted.begin(), flags.MeshVertexHighlighted.end(), uint8_t{0});
}

void ClearChosen(TSelectionFlags& flags) {
  std::fill(flags.MeshVertexChosen.begin(), flags.MeshVertexChosen.end(), uint8_t{0});
}

void SelectSkelVertex(TSelectionFlags& flags, int v) {
  std::fill(flags.SkelVertexSelected.begin(), flags.SkelVertexSelected.end(), uint8_t{0});
  if (v >= 0 && v < static_cast<int>(flags.SkelVertexSelected.size())) flags.SkelVertexSelected[v] = 1;
}

std::optional<std::vector<uint16_t>> CombineChosen(TSelectionFlags& flags, int meshVertexCount, int op) {
  const int n = std::clamp(meshVertexCount, 0, TSkeleton::kTableSize);
  const uint8_t* lit = flags.MeshVertexHighlighted.data();
  uint8_t* chosen = flags.MeshVertexChosen.data();
  if (std::all_of(lit, lit + n, [](uint8_t f) { return f == 0; })) return std::nullopt;

  // flags are 0 or 1, so the bit operations are the set operations; the loops
  // have no branch per vertex
  int chosenCount = 0;
  switch (op) {
    case kOpAnd:
      for (int i = 0; i < n; ++i) chosenCount += chosen[i] = uint8_t(chosen[i] != 0 && lit[i] != 0);
      break;
    case kOpOr:
      for (int i = 0; i < n; ++i) chosenCount += chosen[i] = uint8_t(chosen[i] != 0 || lit[i] != 0);
      break;
    case kOpXor:
      for (int i = 0; i < n; ++i) chosenCount += chosen[i] = uint8_t((chosen[i] != 0) != (lit[i] != 0));
      break;
    default:
      for (int i = 0; i < n; ++i) chosenCount += chosen[i] != 0;
      break;
  }

  std::vector<uint16_t> list;
  list.reserve(chosenCount);
  for (int i = 0; i < n; ++i)
    if (chosen[i]) list.push_back(static_cast<uint16_t>(i));
  return list;
}

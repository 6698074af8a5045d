/*
 * The selection lives in flag tables of one byte per vertex. CombineChosen merges the highlighted
 * mesh vertices into the chosen ones, and ChosenVertices turns the result into an index list.
 * Clearing the highlight leaves the chosen flags alone, so a choice can grow over several
 * rectangles. CombineChosen has to run before the highlight is cleared, or it finds nothing and
 * returns nullopt.
 */
#include "modeller/Selection.h"

#include <algorithm>
#include <cstring>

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
  uint8_t anyLit = 0;
  for (int i = 0; i < n; ++i) anyLit |= lit[i];
  if (anyLit == 0) return std::nullopt;

  // flags are 0 or 1, so the bit operations are the set operations; the loops
  // have no branch per vertex and vectorise
  switch (op) {
    // With chosen 1,1,0 and highlighted 1,0,1, AND leaves 1,0,0, OR gives 1,1,1 and XOR gives
    // 0,1,1.
    case kOpAnd:
      for (int i = 0; i < n; ++i) chosen[i] = uint8_t(chosen[i] & lit[i]);
      break;
    case kOpOr:
      for (int i = 0; i < n; ++i) chosen[i] = uint8_t(chosen[i] | lit[i]);
      break;
    case kOpXor:
      for (int i = 0; i < n; ++i) chosen[i] = uint8_t(chosen[i] ^ lit[i]);
      break;
    default: break;
  }
  return ChosenVertices(flags, n);
}

std::vector<uint16_t> ChosenVertices(const TSelectionFlags& flags, int meshVertexCount) {
  const int n = std::clamp(meshVertexCount, 0, TSkeleton::kTableSize);
  const uint8_t* chosen = flags.MeshVertexChosen.data();
  int chosenCount = 0;
  // Flags are 0 or 1, so their sum is the exact length to reserve.
  for (int i = 0; i < n; ++i) chosenCount += chosen[i];

  // eight flags at a time: the unchosen stretches of a large mesh are skipped whole
  std::vector<uint16_t> list;
  list.reserve(chosenCount);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    // memcpy allows the read at an unaligned address; byte order is irrelevant to a test for zero.
    std::memcpy(&word, chosen + i, sizeof word);
    if (word == 0) continue;
    for (int j = i; j < i + 8; ++j)
      if (chosen[j]) list.push_back(static_cast<uint16_t>(j));
  }
  // The tail: with n = 20 the blocks end at 16, leaving 16 to 19.
  for (; i < n; ++i)
    if (chosen[i]) list.push_back(static_cast<uint16_t>(i));
  return list;
}

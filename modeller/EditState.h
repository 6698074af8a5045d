#pragma once
#include <cstdint>
#include <string>

// What the Edit panel is doing. The values are the program's mode numbers, kept
// as the OK button's tag: 0 idle, 1 adding a skeleton vertex, 2 editing one,
// 3 adding a bone, 4 editing one.
enum class TEditMode : int32_t { kIdle = 0, kAddVertex = 1, kEditVertex = 2, kAddBone = 3, kEditBone = 4 };

// A vertex form is open: the views show the typed point's green cross.
constexpr bool IsVertexForm(TEditMode mode) {
  return mode == TEditMode::kAddVertex || mode == TEditMode::kEditVertex;
}
// A bone form is open: mesh vertices may be chosen (MeshVertexChosen is all zero otherwise).
constexpr bool IsBoneForm(TEditMode mode) {
  return mode == TEditMode::kAddBone || mode == TEditMode::kEditBone;
}

// The Edit panel's state.
struct TEditState {
  TEditMode EditMode = TEditMode::kIdle;
  int32_t EditedVertex = 0;  // counted from 1: the vertex is SkelVertices[EditedVertex - 1]
  int32_t EditedBone = 0;    // counted from 0
  std::string LastGoodText;  // the focused coordinate box's text before the last key
};

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"

// A canvas that keeps the primitives it is given, with the pen state at each.
class RecordingCanvas : public Canvas {
 public:
  struct Op {
    enum Kind { kLine, kRect } kind;
    int x1, y1, x2, y2;  // line: from (x1, y1) to (x2, y2); rect: l, t, r, b
    uint32_t pen;
    int width;
    bool solid;
  };
  std::vector<Op> Ops;
  uint32_t Pen = kBlack;
  int Width = 1;
  bool Solid = false;
  int X = 0, Y = 0;

  void SetPenColor(uint32_t rgb) override { Pen = rgb; }
  void SetPenWidth(int width) override { Width = width; }
  void SetBrushSolid(bool solid) override { Solid = solid; }
  void MoveTo(int x, int y) override { X = x, Y = y; }
  void LineTo(int x, int y) override {
    Ops.push_back({Op::kLine, X, Y, x, y, Pen, Width, Solid});
    X = x, Y = y;
  }
  void Rectangle(int l, int t, int r, int b) override {
    Ops.push_back({Op::kRect, l, t, r, b, Pen, Width, Solid});
  }
};

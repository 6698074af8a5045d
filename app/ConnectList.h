#pragma once
#include <cstdint>
#include <span>

#include "app/LineList.h"

// The connect list of the bone form: one connect line per mesh vertex number,
// in the order given. A rectangle can choose all 65535 mesh vertices, so the
// list keeps only the numbers and makes a line's text when the view asks for it
// (the lines on screen); a refill copies the numbers and nothing per line.
class TConnectList : public TLineList {
  Q_OBJECT
 public:
  using TLineList::TLineList;

  void Fill(std::span<const uint16_t> meshVertices);
};

// The bone form's connect list at a fixed place, the control's name as its object name.
TConnectList* MakeConnectList(const char* name, QWidget* parent, int x, int y, int w, int h);

/*
 * Refills a line list with a function that looks up a vertex number by row and formats it, and
 * builds such a list at given coordinates.
 */
#include "app/ConnectList.h"

#include <vector>

#include "app/Controls.h"
#include "model/TextForms.h"

void TConnectList::Fill(std::span<const uint16_t> meshVertices) {
  // The function owns its copy, since the caller's span may be gone when a row is painted.
  TLineList::Fill(static_cast<int>(meshVertices.size()),
                  [numbers = std::vector<uint16_t>(meshVertices.begin(), meshVertices.end())](int row) {
                    return Q(ConnectLine(numbers[static_cast<size_t>(row)]));
                  });
}

TConnectList* MakeConnectList(const char* name, QWidget* parent, int x, int y, int w, int h) {
  auto* l = new TConnectList(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

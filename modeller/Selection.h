#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "model/Skeleton.h"

// Operations on the three selection flag tables. Each clears or scans a whole
// table in one flat pass; none allocates per vertex.

// Every mouse release over the view starts here: no skeleton vertex selected, no
// mesh vertex highlighted. The chosen mesh vertices of a bone edit stay.
void ClearSelectionOnRelease(TSelectionFlags& flags);

// Cancel, and OK on a bone: no mesh vertex stays chosen.
void ClearChosen(TSelectionFlags& flags);

// A click on line v of the vertex list: vertex v becomes the only selected one.
// A v outside the flag table only clears the selection.
void SelectSkelVertex(TSelectionFlags& flags, int v);

// The operations of the "Operation" group, by item index.
enum TCombineOp : int { kOpNone = -1, kOpAnd = 0, kOpOr = 1, kOpXor = 2 };

// Combines the highlighted mesh vertices (those caught by the rectangle) into the
// chosen ones, for mesh vertices 0 to meshVertexCount-1: AND keeps a vertex chosen
// only if it is also highlighted, OR chooses every highlighted one, XOR flips every
// highlighted one; any other op leaves the flags as they are. Returns the chosen
// vertices afterwards in ascending order (the new connect list), or nullopt when
// no vertex is highlighted: then nothing changes whatever the operation.
std::optional<std::vector<uint16_t>> CombineChosen(TSelectionFlags& flags, int meshVertexCount, int op);

// The chosen mesh vertices below meshVertexCount, ascending: the connect list.
std::vector<uint16_t> ChosenVertices(const TSelectionFlags& flags, int meshVertexCount);

#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "model/Vec.h"
#include "platform/Canvas.h"
#include "views/Projection.h"

class TPixelCanvas;
class TWorkerPool;

// Whole pixels never leave +-kPixelLimit, so a marker offset or a half width
// added to one cannot overflow an int.
constexpr int kPixelLimit = 1 << 30;

// A real pixel position to a whole pixel: truncation toward zero, clamped to
// +-kPixelLimit (infinities go to the nearer limit). A NaN gives -kPixelLimit,
// far outside every view, so a point that cannot be placed draws nothing of its own.
int ToPixel(double v);

// The nearest whole number, an exact half going to the even neighbour; the
// same clamping and NaN rule as ToPixel.
int RoundToPixel(double v);

// The mesh in one orthographic view: every triangle outlined with the canvas
// pen as the caller set it, then for every vertex a box of half size 1, red
// where `highlighted` is set and blue elsewhere, and where `chosen` is set a
// dark red box of half size 3 around it. `highlighted` and `chosen` hold at
// least vertexCount bytes; either may be null (nothing highlighted, no outer
// boxes). Counts beyond the tables and triangles with a corner outside the
// first vertexCount vertices are skipped. Leaves the pen at the colour of the
// last box. Into a TBandedCanvas, the triangles and the boxes are kept as parts
// that draw from copies of what they need.
// Every bone as a line 2 pixels wide from its start to its end vertex: the selected
// one red, with its links (in linkPool) flagged in `highlighted` (entries beyond it are ignored),
// the others black. The pen width returns to 1 after each bone. A bone whose ends
// lie outside skelVertices sets its pen but draws no line. Into a TBandedCanvas,
// the bones are kept as parts that draw from their pixels computed now.
void DrawBones(Canvas& canvas, const TViewTransform& view, std::span<const TVec3> skelVertices,
               std::span<const TBone> bones, const TLinkPool& linkPool, int64_t selectedBone,
               std::span<uint8_t> highlighted);

void DrawWireframe(Canvas& canvas, const TViewTransform& view, const std::vector<TVec3>& vertices,
                   int vertexCount, const std::vector<TFace>& faces, int faceCount,
                   const uint8_t* highlighted, const uint8_t* chosen);

// The rig check's marks: a ring of this colour, kUnlinkedMarkHalfSize from the
// vertex, around the 2 x 2 dot of each mesh vertex the user asked to see.
constexpr uint32_t kUnlinkedMarkColor = 0xFF00FF;
constexpr int kUnlinkedMarkHalfSize = 2;
// The rig check window's line that names the colour.
inline constexpr const char* kUnlinkedMarkText = "Unlinked vertices are shown in magenta.";

// One frame of the modeller's orthographic view (views 0 to 5) over the whole
// view image, from the background up: bones, triangles, mesh vertex markers,
// the marks of `marked`, skeleton vertex markers, the cross of a vertex being
// added or edited, bones again. The background rectangle is outlined with the pen
// the previous frame left (black on a fresh canvas); the frame leaves a gray pen
// of width 1. Clears MeshVertexHighlighted for the mesh's vertices, then sets it
// for the links of `selectedBone` (-1: none), drawn red. `cross`, while a vertex
// form is open, is the point of the three coordinate boxes (an empty box counts
// as 0), drawn as a green cross. `marked` (the rig check's unlinked vertices the
// user asked to see) get the rig check's marks, in their order, and no flag.
// Bones or vertices with an index outside their table are skipped, never read.
void DrawModellerFrame(Canvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked = {});

// How a frame into pixels is shared out: `Bands` bands of rows drawn by `Pool`
// (null: the process's shared pool); 0 bands: two for every lane of the pool.
struct TFrameBands {
  TWorkerPool* Pool = nullptr;
  int Bands = 0;
};

// The same frame into pixels: recorded first, then drawn in bands of rows at
// once (views/BandedCanvas). The pixels, the flags and the pen left are those of
// drawing it straight.
void DrawModellerFrame(TPixelCanvas& canvas, const TViewTransform& view, const TMesh& mesh,
                       const TSkeleton& skeleton, TSelectionFlags& flags, int selectedBone,
                       const std::optional<TVec3>& cross, std::span<const uint16_t> marked = {},
                       TFrameBands bands = {});

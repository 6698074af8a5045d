#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "model/LinkPool.h"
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

// The rig check's marks: a ring of this colour, kUnlinkedMarkHalfSize from the
// vertex, around the 2 x 2 dot of each mesh vertex the user asked to see.
constexpr uint32_t kUnlinkedMarkColor = 0xFF00FF;
constexpr int kUnlinkedMarkHalfSize = 2;
// The rig check window's line that names the colour.
inline constexpr const char* kUnlinkedMarkText = "Unlinked vertices are shown in magenta.";

// What a frame of the rig in an orthographic view (views 0 to 5) is made of. A
// frame lists its parts in the order they are drawn; a part may come more than
// once. Every part but the background sets the pen it draws with unless it says
// it takes the pen as it stands.
enum class TRigPart : uint8_t {
  // Draws nothing: MeshVertexHighlighted is cleared for the mesh vertices drawn.
  kClearHighlights,
  // The whole view image, (0, 0) to (Width, Height), with a solid brush (white
  // inside), outlined with the pen as it stands. The brush is left solid.
  kBackground,
  // Draws nothing: the brush is hollow from here on.
  kHollowBrush,
  // Draws nothing: the pen is gray from here on (its width stays).
  kGrayPen,
  // Every triangle outlined with the pen (colour and width) as it stands, from
  // the truncated first corner through the rounded others back to the first;
  // then for every mesh vertex a box of half size 1, red where
  // MeshVertexHighlighted is set and blue elsewhere, followed where
  // MeshVertexChosen is set by a dark red box of half size 3. Triangles with a
  // corner outside the mesh vertices drawn are skipped. Leaves the pen at the
  // colour of the last box.
  kWireframe,
  // The rig check's marks around the mesh vertices of Marked, in their order;
  // entries outside the mesh vertices drawn are skipped. Sets no flag.
  kMarks,
  // A box of half size 3 around every skeleton vertex that SkelVertexSelected
  // covers, red where it is set and blue elsewhere.
  kSkeletonVertices,
  // While Cross holds a point, a green cross 2 pixels wide of half size 3 on
  // it. The pen width returns to 1.
  kCross,
  // Every bone as a line 2 pixels wide from its start to its end skeleton
  // vertex: ChosenBone red, with its links among the mesh vertices drawn set in
  // MeshVertexHighlighted, the others black. The pen width returns to 1 after
  // each bone. A bone with an end outside SkelVertices sets its pen but draws
  // no line.
  kBones,
};

// The inputs of one frame of the rig. The spans hold the entries in use (the
// counts applied); an index outside its table is skipped, never read.
struct TRigFrame {
  TViewTransform View = {};
  std::span<const TRigPart> Parts = {};

  // The mesh as it is shown (the rest mesh or the posed one).
  std::span<const TVec3> Vertices = {};
  std::span<const TFace> Faces = {};
  // The skeleton, and the pool that holds the links of its bones (null: no bone
  // has links).
  std::span<const TVec3> SkelVertices = {};
  std::span<const TBone> Bones = {};
  const TLinkPool* LinkPool = nullptr;
  int64_t ChosenBone = -1;  // outside Bones: none

  // One flag a mesh vertex. A table that is not empty bounds the mesh vertices
  // drawn (the first of Vertices that every such table covers); an empty one
  // means no vertex is highlighted or chosen.
  std::span<uint8_t> MeshVertexHighlighted = {};
  std::span<const uint8_t> MeshVertexChosen = {};
  // One flag a skeleton vertex; kSkeletonVertices boxes the vertices it covers.
  std::span<const uint8_t> SkelVertexSelected = {};

  std::optional<TVec3> Cross = {};
  std::span<const uint16_t> Marked = {};  // mesh vertices, for kMarks
};

// Draws the frame's parts in their order. Into a TBandedCanvas (views/BandedCanvas)
// the wireframe, the skeleton vertices and the bones are kept as parts that draw
// from copies of what they need, so the inputs may change before the bands are
// drawn; bones drawn again later in the frame keep their lines once.
void DrawRigFrame(Canvas& canvas, const TRigFrame& frame);

// How a frame into pixels is shared out: `Bands` bands of rows drawn by `Pool`
// (null: the process's shared pool); 0 bands: two for every lane of the pool.
struct TFrameBands {
  TWorkerPool* Pool = nullptr;
  int Bands = 0;
};

// The same frame into pixels: recorded first, then drawn in bands of rows at
// once (views/BandedCanvas). The pixels, the flags and the pen left are those of
// drawing it straight.
void DrawRigFrame(TPixelCanvas& canvas, const TRigFrame& frame, TFrameBands bands);

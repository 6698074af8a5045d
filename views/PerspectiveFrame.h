#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/LinkPool.h"
#include "model/Vec.h"
#include "views/PerspectiveCamera.h"
#include "views/Projection.h"
#include "views/TextureGL.h"

// The perspective view of both windows, in plain OpenGL 1.1 and GLU. Every
// function works on the current context; the window binding (making the context,
// making it current, the viewport, swapping) belongs to the caller.

// The state of a freshly made context for the perspective view: white clear
// colour, the texture handed over (when there is one), depth test, colour
// material, normalisation, colour (0.4, 0.6, 0.6), the camera's projection
// (PerspectiveProjectionMatrix) and an identity model-view matrix, which is left
// current.
void SetUpPerspective(const TTextureGL* texture);

// The textured triangles as the vertex and texture-coordinate arrays of one
// glDrawArrays call: three corners a triangle, triangles in order, corner j of
// faces[i] with the texture coordinate (u, v) of corner j of texFaces[i] as
// s = u, t = 1 - v, so v = 0 is the bottom row of the bitmap.
// A triangle with an index outside its table, or without a texture triangle, is
// left out. The pixels are those of one glBegin/glEnd pair per triangle with
// glTexCoord2f and glVertex3fv per corner, in the same order.
struct TTexturedArrays {
  std::vector<float> Positions;  // x, y, z per corner
  std::vector<float> TexCoords;  // s, t per corner
  // x, y, z per corner: its triangle's unit normal, (b - a) x (c - a), zero for
  // a triangle of no area. Made by AddFaceNormals; BuildTexturedArrays empties it.
  std::vector<float> Normals;
};

void BuildTexturedArrays(TTexturedArrays& arrays, const std::vector<TVec3>& vertices,
                         const std::vector<TFace>& faces, const std::vector<TVec3>& texVertices,
                         const std::vector<TFace>& texFaces);

// Fills Normals from Positions.
void AddFaceNormals(TTexturedArrays& arrays);

// Sends the arrays' triangles with one glDrawArrays call; the client array state
// of the context is left with both arrays disabled.
void DrawTexturedArrays(const TTexturedArrays& arrays);

// BuildTexturedArrays, then DrawTexturedArrays.
void DrawTextured(const std::vector<TVec3>& vertices, const std::vector<TFace>& faces,
                  const std::vector<TVec3>& texVertices, const std::vector<TFace>& texFaces);

// One frame of the perspective view, without the buffer swap: clears, then looks
// from (D cos A cos B, D sin A cos B, D sin B) at (0, 0, maxHeight / 2) with z up
// (the model-view matrix of TPerspectiveCamera) and draws the whole texture.
// While the camera stands on its target or right above or below it (D = 0 puts
// it at the origin, under the target) no direction of view exists, and the
// frame is cleared only; so it is for a camera off the numbers (not finite).
// This form builds the arrays of the whole texture every frame; a window that
// keeps them (rebuilt only when the mesh or the pose changes) passes them to the
// second form instead, which gives the same pixels.
void DrawPerspectiveFrame(const TViewState& camera, float maxHeight, const std::vector<TVec3>& vertices,
                          const std::vector<TFace>& faces, const std::vector<TVec3>& texVertices,
                          const std::vector<TFace>& texFaces);
void DrawPerspectiveFrame(const TViewState& camera, float maxHeight, const TTexturedArrays& wholeTexture);

// What a window's frame adds to the textured mesh.
struct TPerspectiveExtras {
  // Lights the faces by their normals (one light from the eye, both sides of a
  // face alike), the texture taken as the faces' colour; off, the faces show the
  // texture unlit, as the plain frame does. The arrays get their Normals first
  // when they have none.
  bool Shade = false;
  // Drawn over the mesh, whatever lies in front: the bones as lines 2 pixels
  // wide, black, ChosenBone red (on top of the others); the skeleton vertices
  // as points 5 pixels wide, blue, red where SelectedVertices (which may be
  // shorter) is set. A bone with an end outside SkelVertices is left out.
  bool Skeleton = false;
  std::span<const TVec3> SkelVertices;
  std::span<const TBone> Bones;
  std::span<const uint8_t> SelectedVertices;
  int ChosenBone = -1;
  // The selection rectangle, dotted black, between the corner pixels
  // (x0, y0) and (x1, y1) of a window Window[0] x Window[1] pixels.
  std::optional<std::array<int, 4>> Rectangle;
  std::array<int, 2> Window{0, 0};
};

// The frame of the second form with the extras. The state the frame changes for
// them is set back before it returns.
void DrawPerspectiveFrame(const TViewState& camera, float maxHeight, TTexturedArrays& wholeTexture,
                          const TPerspectiveExtras& extras);

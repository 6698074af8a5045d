#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "model/Mesh.h"
#include "model/Skeleton.h"

// "Turn mesh": the mesh and the skeleton turn 90 degrees about one axis, the
// way the right hand's fingers curl when its thumb points along the axis
// (seen from the axis's positive end, anticlockwise):
//   about X: (x, y, z) -> (x, -z, y)   (forwards becomes up: a mesh lying on
//                                       its back stands up)
//   about Y: (x, y, z) -> (z, y, -x)
//   about Z: (x, y, z) -> (-y, x, z)
// A negated coordinate is 0 - c, so a zero stays positive. Then both move as
// the import's normalisation moves the mesh (NormaliseMesh, the same sums in
// the same order): the mean of the mesh vertices' x and y onto the z axis, the
// lowest mesh vertex onto z = 0. The zoom (Scale) is kept.
enum class TTurnAxis { kX, kY, kZ };

// The question "Turn mesh" asks (an input box), and its answer to anything
// but an axis or nothing.
inline constexpr const char* kTurnMeshPrompt = "Turn the mesh 90 degrees about which axis? (X, Y or Z)";
inline constexpr const char* kTurnMeshRefusal = "Type X, Y or Z to turn the mesh";

// The axis an answer names: "X", "Y" or "Z" in either case, blanks around it
// allowed; nullopt for anything else.
std::optional<TTurnAxis> ParseTurnAxis(std::string_view answer);

// Turns the mesh's vertices and the skeleton's used vertices; returns the
// turned mesh's height (max z - min z), 0 for a mesh without vertices.
float TurnMesh(TMesh& mesh, TSkeleton& skel, TTurnAxis axis);

#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "files/ImportedMesh.h"

// Wavefront OBJ meshes, read by tinyobjloader (its line-by-line callback form,
// which leaves polygons as the file writes them).
//   - Vertices are the "v" lines in file order (x, y, z; a w is dropped),
//     texture vertices the "vt" lines (u, v, with w 0).
//   - A face a, b, c, d, ... of any object or group gives the triangles
//     (a, b, c), (a, c, d), ... from its first corner, in file order; a face of
//     fewer than three corners, lines and points give none.
//   - An index k > 0 is 1-based (a forward reference is allowed), k < 0 counts
//     back from the last vertex read before the face; 0 and anything outside
//     the table are refused. A corner without a texture index takes the shared
//     texture vertex (0, 0, 0) of AssembleMesh.
//   - TextureName is the map_Kd of the first face's material that names one,
//     else of the first material that names one. A material library that
//     cannot be read (missing, or named outside the folder) only costs the
//     texture; the mesh is read without it.
// Numbers are read by tinyobjloader's own parser, whatever the locale. It is
// not correctly rounded: a number within a hair of halfway between two 32-bit
// floats (such as 1.7e+10) may land one float step from where the MSH reader
// puts it.
// Throws TFormatError for counts over 65535 (as the MSH reader words them), a
// coordinate too large for a 32-bit float, and an index outside its table.

// Reads the OBJ text in `bytes`; material libraries come from `readNamed`.
TImportedMesh ParseObj(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed);

// Reads the OBJ file at `path` and the material libraries beside it;
// TextureName becomes a path beside the file. Throws what ReadWholeFile throws.
TImportedMesh ReadObjFile(const std::string& path);

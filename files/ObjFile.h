#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "files/ImportedMesh.h"

// Wavefront OBJ meshes, read by tinyobjloader (its line-by-line callback form,
// which leaves polygons as the file writes them).
//   - The text is ASCII or UTF-8; a UTF-8 byte order mark is skipped, UTF-16
//     is refused (kObjUtf16Text).
//   - Every number of a "v" or "vt" line must be a number of the program's
//     grammar (NumberGrammar.h), read as the MSH reader reads it (correctly
//     rounded to a 32-bit float), and every corner of an "f" line one of
//     v, v/vt, v//vn, v/vt/vn with 32-bit decimal indices; anything else is
//     refused naming the line: "Line 12: '3.1+e2' is not a number". A word
//     starting with '#' ends a line. Lines the import does not use (normals,
//     groups, lines, points, ...) are not read at all.
//   - OBJ is y-up as the common modelling programs write it; the editor is
//     z-up: editor (x, y, z) = file (x, -z, y), as for glTF. Texture vertices
//     are (u, v, 0): v = 0 is the bottom of the image in both.
//   - A face a, b, c, d, ... of any object or group gives its triangles in
//     file order: the fan (a, b, c), (a, c, d), ... when it is strictly convex,
//     else its ear clipping (PolygonCut.h), wound as the face is; a face of
//     fewer than three corners, lines and points give none, and a file that
//     gives no triangle at all is refused (kNoTrianglesText).
//   - An index k > 0 is 1-based (a forward reference is allowed), k < 0 counts
//     back from the last vertex read before the face; 0 and anything outside
//     the table are refused. A corner without a texture index takes the shared
//     texture vertex (0, 0, 0) of AssembleMesh.
//   - TextureName is the map_Kd of the first face's material that names one,
//     else of the first material that names one, with backslashes read as
//     folder separators and the map's options skipped; nothing else of a
//     material library is read. A library that cannot be read (missing, or
//     named outside the folder) only costs the texture. When the faces use
//     more than one material, Note says that one texture serves them all.
// Throws TFormatError for counts over 65535 (as the MSH reader words them), a
// coordinate too large for a 32-bit float, and an index outside its table.

inline constexpr const char* kObjUtf16Text = "The file is UTF-16 text: save it as UTF-8 to import it";

// Reads the OBJ text in `bytes`; material libraries come from `readNamed`.
TImportedMesh ParseObj(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed);

// Reads the OBJ file at `path` and the material libraries beside it;
// TextureName becomes the path of the file FindFileBeside finds for it, or
// empty when there is none. Throws what ReadWholeFile throws.
TImportedMesh ReadObjFile(const std::string& path);
// The same with the material libraries read by `readNamed`.
TImportedMesh ReadObjFile(const std::string& path, const TNamedFileReader& readNamed);

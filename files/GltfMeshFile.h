#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "files/ImportedMesh.h"

// glTF 2.0 meshes (.gltf text or .glb binary), read by tinygltf.
//   - Every primitive of every mesh, in the order of the meshes array, adds its
//     positions and its TEXCOORD_0 as they are stored; an accessor two
//     primitives share is added once. Node transforms are not applied.
//   - glTF is y-up with the texture's origin at the top left; the editor is
//     z-up with v = 0 at the bottom of the bitmap (the exporter's mapping
//     turned round): editor (x, y, z) = glTF (x, -z, y), texture (u, 1 - v, 0).
//   - Triangle lists only (indexed or not); points and lines add nothing,
//     strips and fans are refused. A primitive without TEXCOORD_0 takes the
//     shared texture vertex (0, 0, 0) of AssembleMesh.
//   - Buffers come from the GLB's BIN chunk, from data: URIs, or from files
//     beside the glTF file through `readNamed`; images are neither read nor
//     decoded.
//   - TextureName is the image URI of the baseColorTexture of the first
//     primitive whose material has one that names a file in the folder,
//     decoded as tinygltf decodes buffer URIs (%XX, and '+' as a blank).
// Throws TFormatError for a file tinygltf refuses, counts over 65535 (as the
// MSH reader words them), an accessor or buffer view outside its buffer, an
// index outside the primitive's vertices, a coordinate that is not finite, and
// a required extension; TIoError (naming the buffer) for a buffer file that
// cannot be read.

// Reads the glTF or GLB in `bytes` (told apart by the GLB magic "glTF").
TImportedMesh ParseGltfMesh(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed);

// Reads the glTF or GLB file at `path` and the buffer files beside it;
// TextureName becomes a path beside the file. Throws what ReadWholeFile throws.
TImportedMesh ReadGltfMeshFile(const std::string& path);

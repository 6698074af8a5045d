#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "files/ImportedMesh.h"

// glTF 2.0 meshes (.gltf text or .glb binary), read by tinygltf.
//   - The meshes are those the scene draws: the default scene's (else the
//     first scene's) nodes and their children, depth first, each mesh a node
//     holds placed by the node's world matrix; a mesh no node draws is left
//     out. A file without scenes draws from the nodes that are nobody's child,
//     one without nodes every mesh once, as stored. A skinned mesh keeps its
//     stored (bind) positions, as glTF ignores its node's transform. A matrix
//     that mirrors turns each of its triangles round, so they keep their facing.
//   - Every triangle primitive of a drawn mesh adds its positions, placed, and
//     the texture coordinates its material's base colour texture reads
//     (TEXCOORD_0 unless it names another set, through its KHR_texture_transform
//     if it has one). Elements an accessor shares between primitives are added
//     once per node (positions) and once per transform (texture coordinates).
//     Positions and texture coordinates are floats or 8- and 16-bit integers,
//     signed or not, normalised or not (KHR_mesh_quantization).
//   - glTF is y-up with the texture's origin at the top left; the editor is
//     z-up with v = 0 at the bottom of the bitmap (the exporter's mapping
//     turned round): editor (x, y, z) = glTF (x, -z, y), texture (u, 1 - v, 0).
//   - Triangle lists, strips and fans, indexed or not, become triangles in
//     order (the odd triangles of a strip with their last two corners swapped,
//     as glTF winds them); a strip's or fan's triangle with a corner twice is
//     left out. Points and lines add nothing. A primitive
//     without its texture coordinates takes the shared texture vertex
//     (0, 0, 0) of AssembleMesh.
//   - Buffers come from the GLB's BIN chunk, from data: URIs, or from files
//     beside the glTF file through `readNamed`; image files are never read, no
//     image is decoded.
//   - The texture is the image of the base colour texture of the first drawn
//     primitive whose material has one that is a file in the folder
//     (TextureName: its URI decoded as tinygltf decodes buffer URIs, %XX and
//     '+' as a blank) or a PNG or JPEG the file holds (EmbeddedTexture).
// Throws TFormatError for a file with no triangle ("The file holds no
// triangles": an empty file, no mesh, points or lines only), a required
// extension other than KHR_mesh_quantization, KHR_texture_transform and
// KHR_materials_unlit (named before anything else is read), a GLB container
// fault (see CheckGltfContainer), a file tinygltf refuses, counts over 65535
// (as the MSH reader words them), an accessor or buffer view outside its
// buffer, an index outside the primitive's vertices, a scene or node that
// refers to what the file does not have, a node reached twice, a coordinate
// that is not finite; TIoError (naming the buffer) for a buffer file that
// cannot be read.

// Reads the glTF or GLB in `bytes` (told apart by the GLB magic "glTF").
TImportedMesh ParseGltfMesh(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed);

// Reads the glTF or GLB file at `path` and the buffer files beside it;
// TextureName becomes a path beside the file. Throws what ReadWholeFile throws.
TImportedMesh ReadGltfMeshFile(const std::string& path);

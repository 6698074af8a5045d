#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The branch the start-up takes for the chosen file, by its last three characters:
// "MSH" exactly (upper case only), "sks" exactly (lower case only), "RIG" in any
// case, tested in this order; anything else ends the program.
// Meshes of other programs come after those: a name ending in ".obj" or in
// ".gltf"/".glb", in any case.
enum class TStartBranch { kMesh, kSkeleton, kModel, kObjMesh, kGltfMesh, kEnd };
TStartBranch DispatchOnExtension(const std::string& path);

// Why a file of the kEnd branch is not opened: names the three endings the
// program takes, in the case each must have.
std::string UnknownEndingText(const std::string& path);

// The screen check uses only the height.
constexpr int kMinScreenHeight = 600;
inline constexpr const char* kScreenTooLow =
    "The display quality is too low. Must be at least 800*600 to view all the controlls!";

// The program's own filters first, as they have always been; the other programs'
// meshes and images after them.
inline constexpr const char* kOpenFilter =
    "Exported Marlo Engine meshes *.MSH|*.msh|SKinned Skeleton *.SKS|*.sks|MarloEngine Models "
    "*.RIG|*.rig|Wavefront OBJ meshes *.obj|*.obj|glTF meshes *.gltf, *.glb|*.gltf;*.glb";
inline constexpr const char* kModelTextureFilter =
    "Bitmap textures *.BMP|*.bmp|Images *.png, *.jpg, *.tga|*.png;*.jpg;*.jpeg;*.tga";
inline constexpr const char* kTextureFilter =
    "Bitmap texture *.bmp|*.bmp|Images *.png, *.jpg, *.tga|*.png;*.jpg;*.jpeg;*.tga";

// What the texture dialog offers first for a model file (mesh, sks or RIG): the
// texture chosen for that file last time, else the one the mesh's material names
// (OBJ, glTF), else a bitmap beside the file with its base name and the ending
// "bmp" in any case ("bmp" and "BMP" tried first); the first of them that is a
// file, or the empty text when none is. The user's own choice for this very file
// comes before the material, which it may have overruled, and the material, the
// file's own word, before the name, a guess.
struct TTextureOffers {
  std::string ModelPath;
  std::string Remembered;  // empty when nothing is remembered
  std::string Material;    // empty when the file names no texture
};
std::string OfferedTexture(const TTextureOffers& offers,
                           const std::function<bool(const std::string&)>& isFile);

// Asked when the texture dialog is cancelled after the height was typed: Yes shows
// the dialog again, No ends the start-up.
inline constexpr const char* kTextureNeeded = "A texture is needed to show the model. Choose one?";
inline constexpr const char* kTextureNeededCaption = "Texture";

// The largest mesh file of another program the start-up reads, so that a file no
// model within the editor's limits (65535 vertices, texture vertices and triangles)
// could need is refused at once instead of being read for minutes. An OBJ file of
// the largest model, every number at full float precision ("-1.23456789e+38"), with
// a normal for every corner, takes about 20 MB; 128 MB leaves six times that for
// comments, names and other content. A glTF file's mesh data of that model is under
// 10 MB; 256 MB leaves room for embedded textures as large as the texture reader
// decodes (128 MB of pixels) and the file's other content.
inline constexpr int64_t kMaxObjFileBytes = int64_t(128) << 20;
inline constexpr int64_t kMaxGltfFileBytes = int64_t(256) << 20;
// The refusal of a mesh file of `bytes` bytes over the bound of its branch (kObjMesh,
// kGltfMesh), or nullopt when it is within it (or another branch).
std::optional<std::string> MeshFileTooLarge(TStartBranch branch, int64_t bytes);

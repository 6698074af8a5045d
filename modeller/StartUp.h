#pragma once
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

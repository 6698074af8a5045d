#pragma once
#include <string>

// The branch the start-up takes for the chosen file, by its last three characters:
// "MSH" exactly (upper case only), "sks" exactly (lower case only), "RIG" in any
// case, tested in this order; anything else ends the program.
enum class TStartBranch { kMesh, kSkeleton, kModel, kEnd };
TStartBranch DispatchOnExtension(const std::string& path);

// Why a file of the kEnd branch is not opened: names the three endings the
// program takes, in the case each must have.
std::string UnknownEndingText(const std::string& path);

// The screen check uses only the height.
constexpr int kMinScreenHeight = 600;
inline constexpr const char* kScreenTooLow =
    "The display quality is too low. Must be at least 800*600 to view all the controlls!";

inline constexpr const char* kOpenFilter =
    "Exported Marlo Engine meshes *.MSH|*.msh|SKinned Skeleton *.SKS|*.sks|MarloEngine Models "
    "*.RIG|*.rig";
inline constexpr const char* kModelTextureFilter = "Bitmap textures *.BMP|*.bmp";
inline constexpr const char* kTextureFilter = "Bitmap texture *.bmp|*.bmp";

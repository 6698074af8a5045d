/*
 * Decides how the start-up treats a chosen file: which branch its name leads to, whether a foreign
 * mesh is too large to read, and which texture to offer for it. The functions keep no state and do
 * not touch the disk themselves; OfferedTexture asks the caller's isFile about each candidate.
 */
#include "modeller/StartUp.h"

#include <string_view>

namespace {

// `path` ends in `ending` (lower case) in any case.
bool EndsWithFolded(const std::string& path, std::string_view ending) {
  // Must come first, since the unsigned subtraction below would wrap for a path shorter than the
  // ending.
  if (path.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = path[path.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace

TStartBranch DispatchOnExtension(const std::string& path) {
  if (path.size() < 3) return TStartBranch::kEnd;
  std::string last = path.substr(path.size() - 3);
  // The two case-sensitive tests have to run before the loop upper-cases the text, or "a.msh"
  // would pass as "MSH". No dot is required, so "fooMSH" is a mesh too.
  if (last == "MSH") return TStartBranch::kMesh;
  if (last == "sks") return TStartBranch::kSkeleton;
  for (char& c : last)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (last == "RIG") return TStartBranch::kModel;
  if (EndsWithFolded(path, ".obj")) return TStartBranch::kObjMesh;
  if (EndsWithFolded(path, ".gltf") || EndsWithFolded(path, ".glb")) return TStartBranch::kGltfMesh;
  return TStartBranch::kEnd;
}

std::string UnknownEndingText(const std::string& path) {
  return "\"" + path +
         "\" cannot be opened. MarloModel opens meshes whose names end in MSH (upper case), "
         "skeletons ending in sks (lower case) and models ending in RIG (any case), and the meshes "
         "of other programs ending in .obj, .gltf or .glb.";
}

std::string OfferedTexture(const TTextureOffers& offers,
                           const std::function<bool(const std::string&)>& isFile) {
  for (const std::string* named : {&offers.Remembered, &offers.Material})
    if (!named->empty() && isFile(*named)) return *named;
  const std::string& model = offers.ModelPath;
  if (model.empty()) return {};
  const size_t nameStart = model.find_last_of('/') + 1;  // 0 when there is no folder
  const size_t dot = model.find_last_of('.');
  // A dot before the name belongs to a folder: "/a.b/cat" keeps its whole path as the base, while
  // "/a.b/cat.obj" becomes "/a.b/cat".
  const std::string base = dot == std::string::npos || dot < nameStart ? model : model.substr(0, dot);
  // bit i of the mask upper-cases letter i of the ending
  for (const int mask : {0, 7, 1, 2, 3, 4, 5, 6}) {
    // Each mask starts from a fresh lower-case ending: 7 gives "BMP", 1 gives "Bmp" and 4 gives
    // "bmP".
    std::string bitmap = base + ".bmp";
    for (int i = 0; i < 3; ++i)
      if (mask & (1 << i)) bitmap[base.size() + 1 + i] -= 'a' - 'A';
    if (isFile(bitmap)) return bitmap;
  }
  return {};
}

namespace {

std::string Megabytes(int64_t bytes) {
  // one decimal, rounded down: "2048.0 MB"
  const int64_t tenths = bytes * 10 / (int64_t(1) << 20);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

std::optional<std::string> MeshFileTooLarge(TStartBranch branch, int64_t bytes) {
  const int64_t bound = branch == TStartBranch::kObjMesh    ? kMaxObjFileBytes
                        : branch == TStartBranch::kGltfMesh ? kMaxGltfFileBytes
                                                            : 0;
  // A bound of 0 marks a branch without a limit; a file of exactly the bound is accepted.
  if (bound == 0 || bytes <= bound) return std::nullopt;
  return "The file is " + Megabytes(bytes) + ", larger than a mesh of at most 65535 vertices and triangles needs (" +
         Megabytes(bound) + " at most in this form)";
}

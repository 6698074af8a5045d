/*
 * Picks the start-up branch from the path's ending alone, without opening the file. The order
 * matters: the exact-case tests need the three characters untouched, before they are upper-cased.
 */
#include "modeller/StartUp.h"

#include <string_view>

namespace {

// `path` ends in `ending` (lower case) in any case.
bool EndsWithFolded(const std::string& path, std::string_view ending) {
  // Without this, the unsigned subtraction below would wrap for a path shorter than the ending.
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
  if (last == "MSH") return TStartBranch::kMesh;
  if (last == "sks") return TStartBranch::kSkeleton;
  // Folding only now keeps "a.msh" out of the mesh branch, so it falls through to kEnd, while
  // "a.rig" becomes RIG and matches.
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

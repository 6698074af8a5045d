#include "modeller/StartUp.h"

TStartBranch DispatchOnExtension(const std::string& path) {
  if (path.size() < 3) return TStartBranch::kEnd;
  std::string last = path.substr(path.size() - 3);
  if (last == "MSH") return TStartBranch::kMesh;
  if (last == "sks") return TStartBranch::kSkeleton;
  for (char& c : last)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (last == "RIG") return TStartBranch::kModel;
  return TStartBranch::kEnd;
}

std::string UnknownEndingText(const std::string& path) {
  return "\"" + path +
         "\" cannot be opened. MarloModel opens meshes whose names end in MSH (upper case), "
         "skeletons ending in sks (lower case) and models ending in RIG (any case).";
}

/*
 * Runs a table of paths through DispatchOnExtension and compares the branch chosen for each, which
 * pins down how case, the dot and the length of the name matter.
 */
#include <gtest/gtest.h>

#include "modeller/StartUp.h"

namespace {

TEST(StartUp, DispatchTable) {
  // MSH matches in capitals only and even without a dot, as in manMSH, while obj takes either case
  // but needs its dot.
  const struct {
    const char* path;
    TStartBranch branch;
  } cases[] = {
      {"man.MSH", TStartBranch::kMesh},     {"man.msh", TStartBranch::kEnd},
      {"man.Msh", TStartBranch::kEnd},      {"man.sks", TStartBranch::kSkeleton},
      {"man.SKS", TStartBranch::kEnd},      {"man.RIG", TStartBranch::kModel},
      {"man.rig", TStartBranch::kModel},    {"man.Rig", TStartBranch::kModel},
      {"manMSH", TStartBranch::kMesh},      {"man.bmp", TStartBranch::kEnd},
      {"IG", TStartBranch::kEnd},           {"", TStartBranch::kEnd},
      {"man.obj", TStartBranch::kObjMesh},  {"man.OBJ", TStartBranch::kObjMesh},
      {"manobj", TStartBranch::kEnd},       {"man.gltf", TStartBranch::kGltfMesh},
      {"man.GLB", TStartBranch::kGltfMesh}, {"man.glbx", TStartBranch::kEnd},
  };
  for (const auto& c : cases) EXPECT_EQ(DispatchOnExtension(c.path), c.branch) << c.path;
}

}  // namespace

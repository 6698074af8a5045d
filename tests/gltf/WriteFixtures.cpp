// Writes the export of every small fixture (and of the wide and the deep one,
// flat) into the folder given as the argument, for the glTF-Validator.
#include <cstdio>
#include <string>

#include "animate/Pose.h"
#include "files/GltfExport.h"
#include "platform/SafeWrite.h"
#include "support/GltfFixtures.h"

using namespace gltf_fixtures;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gltf_fixtures FOLDER\n", stderr);
    return 2;
  }
  std::vector<TFixture> fixtures = Fixtures();
  fixtures.push_back(WideFixture());
  fixtures.push_back(DeepFixture());
  fixtures.push_back(ManyCornersFixture());
  int n = 0;
  for (const TFixture& fixture : fixtures) {
    const TAnimData anim = MakeAnim(fixture);
    const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
    TGltfExportInput input;
    input.Anim = &anim;
    input.Order = order;
    input.Flat = std::string(fixture.Name) == "deep";
    const std::string path = std::string(argv[1]) + "/fixture" + std::to_string(n++) + ".glb";
    WriteFileSafely(path, ExportGltf(input));
    std::printf("%s: %s\n", path.c_str(), fixture.Name);
  }
  return 0;
}

// Writes the export of every small fixture (and of the wide and the deep one,
// flat) with a small texture into the folder given as the argument, for the
// glTF-Validator.
#include <cstdio>
#include <string>

#include "files/GltfExport.h"
#include "platform/SafeWrite.h"
#include "rig/Pose.h"
#include "support/GltfFixtures.h"

using namespace gltf_fixtures;

// A 2 x 2 RGB texture, so that the validator sees every attribute used.
constexpr uint8_t kTexture[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
    0x73, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x38, 0x51, 0xa1, 0xa1,
    0x51, 0x71, 0x82, 0x41, 0xe3, 0x44, 0xc5, 0xaf, 0x5f, 0xbf, 0x00, 0x2a, 0x2a, 0x07, 0x27, 0xb8,
    0xa9, 0x37, 0x66, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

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
    input.Png = kTexture;
    input.Flat = std::string(fixture.Name) == "deep";
    const std::string path = std::string(argv[1]) + "/fixture" + std::to_string(n++) + ".glb";
    WriteFileSafely(path, ExportGltf(input));
    std::printf("%s: %s\n", path.c_str(), fixture.Name);
  }
  return 0;
}

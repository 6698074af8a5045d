// The command-line export on the steps the layers above give it: which file each
// failure is told about, and the image's PNG bytes as they reach the file.
#include "animate/GltfExportRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "support/TempDir.h"

namespace {

const std::string kExamples = MARLO_EXAMPLES;

TEST(GltfExportRun, EachFailureNamesItsFileAndThePngReachesTheGlb) {
  TTempDir dir;
  const std::string rig = kExamples + "/Character.RIG", image = "skin.bmp";
  // The eight bytes of the PNG signature and five letters: no decodable image, but enough to find
  // again in the GLB.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 'm', 'a', 'r', 'l', 'o'};
  const struct {
    const char* what;
    std::string model;
    bool loadFails, pngFails, mesh;
    int exitCode;
    // Compared with the whole of stderr, so a successful export must print nothing.
    std::string err;
  } cases[] = {
      {"written", rig, false, false, false, 0, ""},
      // the image reader's message names the image itself
      {"image unreadable", rig, true, false, false, 1, "MarloModel: no image here\n"},
      {"encoding failed", rig, false, true, false, 1, "MarloModel: " + rig + ": no PNG\n"},
      {"a mesh", kExamples + "/Character.MSH", false, false, true, 1,
       "MarloModel: " + kExamples +
           "/Character.MSH: a skeleton (sks) or model (RIG) file is needed, not a mesh: the modeller makes one "
           "from it\n"},
      {"another kind", kExamples + "/Character.bmp", false, false, false, 1,
       "MarloModel: " + kExamples + "/Character.bmp: a skeleton (sks) or model (RIG) file is needed\n"},
  };
  for (const auto& c : cases) {
    TCommandLine line;
    line.Action = TCommandLine::kExportGltf;
    line.ExportModel = c.model;
    line.ExportTexture = image;
    // Each case has an output name of its own, so a file written by an earlier one can't satisfy
    // or spoil the existence check below.
    line.ExportOutput = dir.Path(std::string(c.what) + ".glb");
    std::string loaded;
    TGltfExportSteps steps;
    steps.LoadTexture = [&](TTextureGL& texture, const std::string& path) {
      loaded = path;
      if (c.loadFails) throw TIoError("no image here");
      // One pixel of three bytes; the Png step checks that these same bytes reach it.
      texture.Width = texture.Height = 1;
      texture.Pixels = {1, 2, 3};
    };
    steps.Png = [&](const TTextureGL& texture) {
      EXPECT_EQ(texture.Pixels, (std::vector<uint8_t>{1, 2, 3})) << c.what;
      if (c.pngFails) throw TIoError("no PNG");
      return png;
    };
    steps.IsMeshName = [&](const std::string&) { return c.mesh; };
    testing::internal::CaptureStderr();
    const int exitCode = RunGltfExport(line, steps);
    // Reading the captured text also ends the capture, so every turn of the loop must pair the two
    // calls.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.what;
    EXPECT_EQ(exitCode, c.exitCode) << c.what;
    EXPECT_EQ(std::filesystem::exists(line.ExportOutput), c.exitCode == 0) << c.what;
    if (c.exitCode != 0) continue;
    // The texture's path arrives as given, not joined to the model's folder.
    EXPECT_EQ(loaded, image);
    const std::vector<uint8_t> glb = TTempDir::Read(line.ExportOutput);
    EXPECT_NE(std::search(glb.begin(), glb.end(), png.begin(), png.end()), glb.end()) << "the PNG bytes in the GLB";
  }
}

}  // namespace

// The start-up on a glTF mesh holding its image: the image offered first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/modeller/ModellerWindow.h"
#include "modeller/StartUp.h"
#include "support/GltfBytes.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/TextureGL.h"

namespace {

using namespace gltf_bytes;

// Writes a GLB with one triangle and a PNG inside it, starts the modeller on that file and checks
// that the image is offered as Hero.png beside the model. The answers must be queued before
// StartOn, which asks its questions while it runs. The saved file must equal the embedded bytes,
// and the texture must be loaded from it.
TEST(EmbeddedTexture, TheStartUpOffersAGlbsOwnImage) {
  TTempDir dir;
  std::vector<uint8_t> bin;
  Append<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  const std::vector<uint8_t> png = OnePixelPng();
  bin.insert(bin.end(), png.begin(), png.end());
  while (bin.size() % 4 != 0) bin.push_back(0);
  // Three VEC3 positions take 9 * 4 = 36 bytes, so the image starts at offset 36. The fixed 69 has
  // to stay equal to the size of OnePixelPng, or the comparison with png fails.
  const std::string json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" + std::to_string(bin.size()) +
                           R"(}], "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 69}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
    "images": [{"bufferView": 1, "mimeType": "image/png"}], "textures": [{"source": 0}],
    "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}]})";
  TTempDir::Write(dir.Path("Hero.glb"), Glb(json, bin));

  ScriptedDialogs dialogs;
  dialogs.InputAnswers = {"1"};
  dialogs.OpenAnswers = {dir.Path("Hero.png")};
  TModellerWindow w(dialogs, {1024, 768});
  ASSERT_EQ(w.StartOn(dir.Path("Hero.glb")).Kind, TStartUpResult::kModeller);
  ASSERT_EQ(dialogs.Log.size(), 2u);
  EXPECT_EQ(dialogs.Log[1].Text, kTextureFilter);
  EXPECT_EQ(dialogs.Log[1].Caption, dir.Path("Hero.png"));
  EXPECT_EQ(TTempDir::Read(dir.Path("Hero.png")), png);
  ASSERT_NE(w.ModelTexture, nullptr);
  EXPECT_EQ(w.ModelTexture->Width, 1);
}

}  // namespace

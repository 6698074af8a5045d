#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/EmbeddedTexture.h"
#include "app/modeller/Step1.h"
#include "modeller/StartUp.h"
#include "support/GltfBytes.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/TextureGL.h"

namespace {

using namespace gltf_bytes;

TImportedMesh Holding(std::vector<uint8_t> image, const char* ending) {
  TImportedMesh imported;
  imported.EmbeddedTexture = std::move(image);
  imported.EmbeddedTextureEnding = ending;
  return imported;
}

TEST(EmbeddedTexture, IsWrittenBesideTheMeshUnderItsNameAndOfferedFirst) {
  const std::vector<uint8_t> png = OnePixelPng();
  const std::vector<uint8_t> other = {1, 2, 3};
  TImportedMesh named;
  named.TextureName = "/elsewhere/skin.png";
  named.EmbeddedTexture = png;  // a file the material names comes first
  struct {
    const char* what;
    TImportedMesh imported;
    std::optional<std::vector<uint8_t>> before;  // Hero.png's bytes before, if any
    std::deque<bool> answers;                   // to "Overwrite existing file?"
    std::string offered;                        // "" or a name in the folder
    std::optional<std::vector<uint8_t>> after;  // the bytes of the offered file
  } cases[] = {
      {"the file the material names", named, std::nullopt, {}, "/elsewhere/skin.png", std::nullopt},
      {"no image", TImportedMesh{}, std::nullopt, {}, "", std::nullopt},
      {"a PNG", Holding(png, "png"), std::nullopt, {}, "Hero.png", png},
      {"a JPEG", Holding(JpegStart(), "jpg"), std::nullopt, {}, "Hero.jpg", JpegStart()},
      {"the same image again, without a question", Holding(png, "png"), png, {}, "Hero.png", png},
      {"another file of the name, replaced", Holding(png, "png"), other, {true}, "Hero.png", png},
      {"another file of the name, kept", Holding(png, "png"), other, {false}, "Hero.png", other},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    if (c.before) TTempDir::Write(dir.Path("Hero.png"), *c.before);
    ScriptedDialogs dialogs;
    dialogs.YesNoAnswers = c.answers;
    const std::string offered = OfferedTexture(dialogs, dir.Path("Hero.glb"), c.imported);
    EXPECT_EQ(offered, c.offered.empty() || c.offered.front() == '/' ? c.offered : dir.Path(c.offered));
    if (c.after) {
      EXPECT_EQ(TTempDir::Read(offered), *c.after);
    }
    ASSERT_EQ(dialogs.Log.size(), c.answers.size());
    for (const auto& shown : dialogs.Log) {
      EXPECT_EQ(shown.Kind, "YesNo");
      EXPECT_EQ(shown.Text, "Overwrite existing file?");
      EXPECT_EQ(shown.Caption, "Save");
    }
    // nothing else is written beside the mesh
    std::vector<std::string> names = dir.Names();
    EXPECT_EQ(names.size(), c.before || c.after ? 1u : 0u);
  }
}

TEST(EmbeddedTexture, AWriteThatFailsSaysWhyAndOffersNothing) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Root() / "Hero.png");
  ScriptedDialogs dialogs;
  EXPECT_EQ(OfferedTexture(dialogs, dir.Path("Hero.glb"), Holding(OnePixelPng(), "png")), "");
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Root() / "Hero.png"));
}

TEST(EmbeddedTexture, TheStartUpOffersAGlbsOwnImage) {
  TTempDir dir;
  std::vector<uint8_t> bin;
  Append<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  const std::vector<uint8_t> png = OnePixelPng();
  bin.insert(bin.end(), png.begin(), png.end());
  while (bin.size() % 4 != 0) bin.push_back(0);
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
  TFrmModeler w(dialogs, {1024, 768});
  ASSERT_EQ(w.StartOn(dir.Path("Hero.glb")).Kind, TStartUpResult::kModeller);
  ASSERT_EQ(dialogs.Log.size(), 2u);
  EXPECT_EQ(dialogs.Log[1].Text, kTextureFilter);
  EXPECT_EQ(dialogs.Log[1].Caption, dir.Path("Hero.png"));
  EXPECT_EQ(TTempDir::Read(dir.Path("Hero.png")), png);
  ASSERT_NE(w.ModelTexture, nullptr);
  EXPECT_EQ(w.ModelTexture->Width, 1);
}

}  // namespace

// The image a mesh file holds, written beside it and offered as its texture.
#include "modeller/EmbeddedTexture.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/GltfBytes.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using namespace gltf_bytes;

// Leaves the texture name empty, so the image itself is the only source of a texture. The ending
// is given without its dot.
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
    // A question too many or too few is caught by comparing the number of dialogs with the number
    // of answers. The row with the same image has none, so equal bytes must not lead to a
    // question.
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
    // Written before the call, so that the name Hero.png is already taken when the image is to be
    // saved.
    if (c.before) TTempDir::Write(dir.Path("Hero.png"), *c.before);
    ScriptedDialogs dialogs;
    dialogs.YesNoAnswers = c.answers;
    const std::string offered = OfferedTexture(dialogs, dir.Path("Hero.glb"), c.imported);
    // An empty text or a path starting with "/" is expected as it stands; a bare name is expected
    // inside the temporary folder.
    EXPECT_EQ(offered, c.offered.empty() || c.offered.front() == '/' ? c.offered : dir.Path(c.offered));
    if (c.after) {
      // When the user keeps the old file, that file is still the one offered, with its old bytes.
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
    // One file at most: a replaced file leaves no second copy, and a texture named by the material
    // is not copied here.
    EXPECT_EQ(names.size(), c.before || c.after ? 1u : 0u);
  }
}

TEST(EmbeddedTexture, AWriteThatFailsSaysWhyAndOffersNothing) {
  TTempDir dir;
  // A folder that already has the image's name makes the write fail. One message must appear, no
  // texture is offered, and the folder has to survive.
  std::filesystem::create_directory(dir.Root() / "Hero.png");
  ScriptedDialogs dialogs;
  EXPECT_EQ(OfferedTexture(dialogs, dir.Path("Hero.glb"), Holding(OnePixelPng(), "png")), "");
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Root() / "Hero.png"));
}

}  // namespace

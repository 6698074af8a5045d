/*
 * Checks three decisions made when a file is opened: which branch its path selects, which texture
 * is offered with it, and whether its size is refused. Each test walks a table of rows and streams
 * the row's inputs into the failure text, so one bad row is identified and the rest still run. No
 * file is touched: paths are plain strings, existence comes from a set and sizes are plain
 * numbers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modeller/StartUp.h"

namespace {

// Letter case matters for some endings and not for others: "man.MSH" is a mesh but "man.msh" is
// kEnd, while "man.RIG", "man.rig" and "man.Rig" all give kModel. The dot matters unevenly too:
// "manMSH" still counts as a mesh, but "manobj" does not count as an OBJ file.
TEST(StartUp, DispatchTable) {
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

TEST(StartUp, TheTextureOfferedFirst) {
  const struct {
    TTextureOffers offers;
    // The paths that exist for this row, compared exactly, so "m/Man.BMP" and "m/Man.bmp" are two
    // different files whatever the platform's file system does.
    std::set<std::string> files;
    // An empty string means that no candidate exists and nothing is offered.
    const char* offered;
  } cases[] = {
      // the texture chosen last time comes first, then the material's, then the base name
      {{"m/Man.MSH", "t/last.bmp", "m/skin.png"}, {"t/last.bmp", "m/skin.png", "m/Man.bmp"}, "t/last.bmp"},
      {{"m/Man.obj", "t/gone.bmp", "m/skin.png"}, {"m/skin.png", "m/Man.bmp"}, "m/skin.png"},
      {{"m/Man.obj", "", "m/gone.png"}, {"m/Man.bmp"}, "m/Man.bmp"},
      {{"m/Man.sks", "t/gone.bmp", ""}, {"m/Man.BMP"}, "m/Man.BMP"},
      {{"m/Man.RIG", "", ""}, {"m/Man.bMp"}, "m/Man.bMp"},
      {{"m/Man.RIG", "", ""}, {"m/Man.BMP", "m/Man.bmp", "m/Man.Bmp"}, "m/Man.bmp"},
      {{"m/Man.RIG", "", ""}, {"m/Man.BMP", "m/Man.Bmp"}, "m/Man.BMP"},
      // the base name is the file's name without its last ending, in its own case
      {{"m/Man.tar.MSH", "", ""}, {"m/Man.bmp", "m/Man.tar.bmp"}, "m/Man.tar.bmp"},
      {{"m/Man.MSH", "", ""}, {"m/man.bmp", "m/Man.png", "m/Man.MSH.bmp"}, ""},
      // a name with no dot keeps all of it; a dot in a folder's name is no ending
      {{"m.v2/ManMSH", "", ""}, {"m.bmp", "m.v2/ManMSH.bmp"}, "m.v2/ManMSH.bmp"},
      {{"ManMSH", "", ""}, {"ManMSH.bmp"}, "ManMSH.bmp"},
      {{"m/Man.MSH", "", ""}, {}, ""},
  };
  for (const auto& c : cases) {
    const auto isFile = [&](const std::string& path) { return c.files.count(path) > 0; };
    EXPECT_EQ(OfferedTexture(c.offers, isFile), c.offered) << c.offers.ModelPath << " " << c.offers.Remembered;
  }
}

TEST(StartUp, MeshFilesPastTheirBoundAreRefusedWithTheirSize) {
  const struct {
    TStartBranch branch;
    // Needs 64 bits: the 2 << 30 rows are 2147483648, one more than a 32-bit int holds.
    int64_t bytes;
    const char* message;  // nullptr: read
  } cases[] = {
      {TStartBranch::kObjMesh, kMaxObjFileBytes, nullptr},
      {TStartBranch::kObjMesh, kMaxObjFileBytes + 1,
       "The file is 128.0 MB, larger than a mesh of at most 65535 vertices and triangles needs (128.0 MB at most in "
       "this form)"},
      {TStartBranch::kGltfMesh, kMaxObjFileBytes + 1, nullptr},
      {TStartBranch::kGltfMesh, int64_t(2) << 30,
       "The file is 2048.0 MB, larger than a mesh of at most 65535 vertices and triangles needs (256.0 MB at most in "
       "this form)"},
      {TStartBranch::kMesh, int64_t(2) << 30, nullptr},  // the program's own formats are read as they come
      {TStartBranch::kSkeleton, int64_t(2) << 30, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> refusal = MeshFileTooLarge(c.branch, c.bytes);
    // The null case needs its own branch, because building a std::string from a null pointer is
    // undefined.
    if (c.message)
      EXPECT_EQ(refusal, std::optional<std::string>(c.message)) << c.bytes;
    else
      EXPECT_EQ(refusal, std::nullopt) << c.bytes;
  }
}

}  // namespace

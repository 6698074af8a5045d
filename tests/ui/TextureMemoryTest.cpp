// The texture chosen for a model file, kept between runs and offered first the
// next time that file is opened.
#include <gtest/gtest.h>

#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/Program.h"
#include "app/TextureMemory.h"
#include "app/animate/AnimationWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "modeller/BodyParts.h"
#include "modeller/StartUp.h"
#include "support/ModellerRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

const std::string kExamples = MARLO_EXAMPLES;
constexpr TScreenSize kScreen{1024, 768};

void Copy(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

TEST(TextureMemory, KeepsTheLatestChoiceForEachModelAcrossRuns) {
  TTempDir dir;
  const std::string ini = dir.Path("Textures.ini");
  // names the INI file must quote or escape, and a non-ASCII one
  const std::string odd[] = {
      "/m/plain.MSH",        "/m/with space.sks", "/m/a,b;c=d.RIG", "/m/@first.MSH",
      "/m/\"quoted\"#1.MSH", "/m/back\\slash.sks", "/m/Männchen.RIG", "/m/new\nline.MSH",
  };
  {
    TTextureMemory memory(ini);
    for (const std::string& model : odd) memory.Remember(model, model + ".first.bmp");
    for (const std::string& model : odd) memory.Remember(model, model + ".bmp");
  }
  TTextureMemory later(ini);  // a later run reads the same file
  for (const std::string& model : odd) EXPECT_EQ(later.Remembered(model), model + ".bmp") << model;
  EXPECT_EQ(later.Remembered("/m/other.MSH"), "");

  // the same file under another spelling of its path, and the texture's path made absolute
  const std::string cwd = std::filesystem::current_path().string();
  later.Remember("models/../man.MSH", "skin.bmp");
  EXPECT_EQ(later.Remembered(cwd + "/man.MSH"), cwd + "/skin.bmp");
  EXPECT_EQ(TTextureMemory(dir.Path("none/Textures.ini")).Remembered(cwd + "/man.MSH"), "");
}

TEST(TextureMemory, ForgetsTheModelChosenForLongestAgo) {
  TTempDir dir;
  TTextureMemory memory(dir.Path("Textures.ini"));
  const int n = TTextureMemory::kTextureMemoryEntries;
  auto model = [](int i) { return "/m/" + std::to_string(i) + ".MSH"; };
  for (int i = 0; i < n; ++i) memory.Remember(model(i), "/t/a.bmp");
  // chosen again: now the latest, and in no more room than before
  for (int again = 0; again < 3; ++again) memory.Remember(model(0), "/t/b.bmp");
  memory.Remember(model(n), "/t/c.bmp");  // one more than the file keeps
  EXPECT_EQ(memory.Remembered(model(0)), "/t/b.bmp");
  EXPECT_EQ(memory.Remembered(model(1)), "");
  EXPECT_EQ(memory.Remembered(model(2)), "/t/a.bmp");
  EXPECT_EQ(memory.Remembered(model(n)), "/t/c.bmp");
}

TEST(TextureMemory, LivesInTheUsersConfigurationFolder) {
  TTempDir dir;
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
  const std::string file = DefaultTextureMemoryFile();
  if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(file, dir.Path("config/MarloModel/Textures.ini"));
  // the first choice on a fresh account makes the folders
  TTextureMemory(file).Remember("/m/man.MSH", "/m/man.bmp");
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(TTextureMemory(file).Remembered("/m/man.MSH"), "/m/man.bmp");
}

// A mesh with a bitmap of its name beside it and one other bitmap; a window with
// a memory of its own.
class TextureOfferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(kExamples + "/Character.MSH", mesh_);
    Copy(kExamples + "/Character.bmp", beside_);
    Copy(kExamples + "/Character.bmp", other_);
  }

  // Opens the mesh, answers the texture dialog with `chosen` and returns what it offered.
  std::string OpenMesh(const std::optional<std::string>& chosen) {
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = {mesh_, chosen};
    dialogs.InputAnswers = {"1.8"};
    dialogs.YesNoAnswers = {false};
    TProgram program(dialogs, kScreen);
    TModellerWindow& w = program.Modeller;
    w.Textures = &memory_;
    program.Start();
    EXPECT_EQ(dialogs.Log[2].Text, kTextureFilter);
    return dialogs.Log[2].Caption;
  }

  TTempDir dir_;
  const std::string mesh_ = dir_.Path("Man.MSH");
  const std::string beside_ = dir_.Path("Man.bmp");
  const std::string other_ = dir_.Path("skin.bmp");
  TTextureMemory memory_{dir_.Path("config/Textures.ini")};
};

TEST_F(TextureOfferTest, TheTextureChosenIsOfferedFirstUntilItIsGone) {
  EXPECT_EQ(OpenMesh(other_), beside_);
  EXPECT_EQ(memory_.Remembered(mesh_), other_);
  EXPECT_EQ(OpenMesh(std::nullopt), other_);
  EXPECT_EQ(memory_.Remembered(mesh_), other_) << "a cancelled dialog chooses nothing";
  std::filesystem::rename(other_, dir_.Path("moved.bmp"));
  EXPECT_EQ(OpenMesh(std::nullopt), beside_);
  std::filesystem::remove(beside_);
  EXPECT_EQ(OpenMesh(std::nullopt), "");
}

TEST_F(TextureOfferTest, ABitmapThatDoesNotLoadIsNotKept) {
  TTempDir::Write(dir_.Path("broken.bmp"), {'B', 'M', 1, 2});
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {mesh_, dir_.Path("broken.bmp")};
  dialogs.InputAnswers = {"1.8"};
  dialogs.YesNoAnswers = {false};  // no other texture
  TProgram program(dialogs, kScreen);
  TModellerWindow& w = program.Modeller;
  w.Textures = &memory_;
  EXPECT_TRUE(program.Start().Failed);
  EXPECT_EQ(memory_.Remembered(mesh_), "");
}

// The RIG file the program opened at start-up, and the SKS file "Animate" hands on,
// keep the texture they were opened with.
TEST_F(TextureOfferTest, TheAnimationWindowsFilesKeepTheirTexture) {
  const std::string rig = dir_.Path("Man.RIG");
  Copy(kExamples + "/Character.RIG", rig);
  for (const char* expectedOffer : {"Man.bmp", "skin.bmp"}) {
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = {other_};
    TProgram program(dialogs, kScreen);
    program.Modeller.Textures = &memory_;
    ASSERT_EQ(program.Start(rig).Kind, TStartUpResult::kAnimation);
    EXPECT_EQ(dialogs.Log[0].Text, kModelTextureFilter);
    EXPECT_EQ(dialogs.Log[0].Caption, dir_.Path(expectedOffer));
    EXPECT_EQ(memory_.Remembered(rig), other_);
  }

  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {mesh_, other_};
  dialogs.InputAnswers = {"1.8", "Man"};
  dialogs.YesNoAnswers = {true};
  dialogs.SaveAnswers = {dir_.Path("Man")};
  TProgram program(dialogs, kScreen);
  program.Modeller.Textures = &memory_;
  ASSERT_EQ(program.Start().Kind, TStartUpResult::kModeller);
  LoadChanged(program.Modeller.Doc, [](TRig& rig) { ASSERT_FALSE(AddBodyPart(rig.Skeleton, "Torso")); });
  program.Modeller.animateButton->click();
  ASSERT_NE(program.Animation, nullptr);
  EXPECT_EQ(memory_.Remembered(dir_.Path("Man.sks")), other_);
}

}  // namespace

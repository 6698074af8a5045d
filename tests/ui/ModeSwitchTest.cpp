// The modeller's "Animate": the question, the save, and the one-way switch to the
// animation window on the SKS file just written.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/animate/AnimationWindow.h"
#include "app/About.h"
#include "app/OutputWindow.h"
#include "files/SksFile.h"
#include "modeller/BodyParts.h"
#include "app/Program.h"
#include "app/modeller/ModellerWindow.h"
#include "platform/FileIo.h"
#include "support/ModellerRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

// Runs a whole program with scripted dialogs, clicks animateButton and follows the command to one
// of its ends: still in the modeller, over in the animation window, or out of the program. The
// answers are queued per kind of dialog and used up in order, so they must be set before the click
// that asks for them. The fixture's Start clears the log after the start-up, which lets a test
// count entries from its own click. The last test builds its own program, because it needs a
// texture it can delete.
const std::string kExampleMesh = std::string(MARLO_EXAMPLES) + "/Character.MSH";
const std::string kExampleTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";
constexpr TScreenSize kScreen{1024, 768};

// A modeller on the example character with one body part, shown and running.
class ModeSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kExampleTexture); }

  // The two open dialogs take the mesh first and the texture second. A fatal failure in here
  // returns only from Start, but as SetUp calls it, googletest then skips the test body.
  void Start(const std::string& texture) {
    dialogs_.OpenAnswers = {kExampleMesh, texture};
    dialogs_.InputAnswers = {"1.8"};
    ASSERT_EQ(p_.Start().Kind, TStartUpResult::kModeller);
    // ASSERT_FALSE returns from the lambda alone, so a refused body part marks the test failed
    // without stopping Start at this line.
    LoadChanged(w_.Doc, [](TRig& rig) { ASSERT_FALSE(AddBodyPart(rig.Skeleton, "Torso")); });
    w_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    dialogs_.Log.clear();
  }

  // Checks the reverse of what a switch leaves behind: there the animation window exists, the
  // modeller is hidden, its timer is stopped and its texture is released.
  void ExpectStillInTheModeller() {
    EXPECT_EQ(p_.Animation, nullptr);
    EXPECT_TRUE(w_.isVisible());
    EXPECT_TRUE(w_.redrawTimer->isActive());
    EXPECT_NE(w_.ModelTexture, nullptr);
  }

  TTempDir dir_;
  ScriptedDialogs dialogs_;
  // The order of these members matters: p_ is built on dialogs_, and w_ refers into p_, so each
  // must come after the one it uses.
  TProgram p_{dialogs_, kScreen};
  TModellerWindow& w_ = p_.Modeller;
};

TEST_F(ModeSwitchTest, NoDoesNothing) {
  dialogs_.YesNoAnswers = {false};
  QTest::mouseClick(w_.animateButton, Qt::LeftButton);
  ASSERT_EQ(dialogs_.Log.size(), 1u);
  EXPECT_EQ(dialogs_.Log[0].Kind, "YesNo");
  EXPECT_EQ(dialogs_.Log[0].Text, "Should save changes first. Continue?");
  EXPECT_EQ(dialogs_.Log[0].Caption, "Change mode");
  EXPECT_TRUE(w_.Doc.SkeletonFileName().empty());
  ExpectStillInTheModeller();
}

// The save dialog cancelled, or an existing file not to be overwritten.
TEST_F(ModeSwitchTest, CancelledSaveStaysInTheModeller) {
  const std::string existing = dir_.Path("old.sks");
  const std::vector<uint8_t> old = {1, 2, 3, 4, 5, 6, 7, 8};
  TTempDir::Write(existing, old);
  // The first click uses one yes and the cancelled save. The second uses the next yes, the
  // existing path, and the no to overwriting.
  dialogs_.YesNoAnswers = {true, true, false};
  dialogs_.SaveAnswers = {std::nullopt, existing};
  QTest::mouseClick(w_.animateButton, Qt::LeftButton);
  QTest::mouseClick(w_.animateButton, Qt::LeftButton);
  std::vector<std::string> kinds;
  // Joining kind and text lets a single comparison check the wording, the number and the order of
  // the dialogs over both clicks.
  for (const auto& s : dialogs_.Log) kinds.push_back(s.Kind + ": " + s.Text);
  EXPECT_EQ(kinds, (std::vector<std::string>{
                       "YesNo: Should save changes first. Continue?", "SaveFile: " + std::string(kSksFilter),
                       "Message: Handler canceled.", "YesNo: Should save changes first. Continue?",
                       "SaveFile: " + std::string(kSksFilter), "YesNo: Overwrite existing file?",
                       "Message: Handler canceled."}));
  EXPECT_EQ(TTempDir::Read(existing), old);
  EXPECT_TRUE(w_.Doc.SkeletonFileName().empty());
  ExpectStillInTheModeller();
}

// A save that fails once its name is chosen leaves that name set; the command
// still ends before any switching.
TEST_F(ModeSwitchTest, FailedSaveEndsTheCommand) {
  dialogs_.YesNoAnswers = {true};
  dialogs_.SaveAnswers = {dir_.Path("no-such-folder/hero")};
  QTest::mouseClick(w_.animateButton, Qt::LeftButton);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  // Any other text than the cancel message shows that the write itself failed. The folder in the
  // chosen path does not exist.
  EXPECT_NE(dialogs_.Messages()[0], "Handler canceled.");
  EXPECT_EQ(w_.Doc.SkeletonFileName(), dir_.Path("no-such-folder/hero.sks"));
  ExpectStillInTheModeller();
}

TEST_F(ModeSwitchTest, SwitchOpensTheAnimationWindowOnTheSksJustWritten) {
  // the perspective view is active: its context goes with the switch
  w_.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w_.PerspectiveActive);
  ASSERT_TRUE(p_.OutputWindow->HasContext());
  // A QSignalSpy records only what is emitted after it is made, so both must exist before the
  // click.
  QSignalSpy started(&p_, &TProgram::ActiveWindowChanged);
  QSignalSpy exits(&p_, &TProgram::ExitRequested);

  dialogs_.YesNoAnswers = {true};
  dialogs_.SaveAnswers = {dir_.Path("hero")};
  dialogs_.InputAnswers = {"Hero"};
  QTest::mouseClick(w_.animateButton, Qt::LeftButton);
  EXPECT_TRUE(dialogs_.Messages().empty());
  ASSERT_NE(p_.Animation, nullptr);
  TAnimationWindow& a = *p_.Animation;

  const std::string sks = dir_.Path("hero.sks");
  EXPECT_EQ(w_.Doc.SkeletonFileName(), sks);
  EXPECT_EQ(a.Doc.AnimSkeletonFileName(), sks);
  EXPECT_TRUE(a.Doc.ModelFileName().empty());
  TAnimData written;
  // The file is parsed again from disk, so the mesh is compared in three places: the modeller's
  // document, the written file and the animation window's document.
  ASSERT_TRUE(ParseSkinnedSkeleton(ReadWholeFile(sks), written));
  EXPECT_EQ(written.SkinnedModel->Mesh.Vertices, w_.Doc.Rig().Mesh.Vertices);
  EXPECT_EQ(a.Doc.Anim().SkinnedModel->Mesh.Vertices, w_.Doc.Rig().Mesh.Vertices);
  EXPECT_EQ(a.Doc.Anim().ScriptIdentifier, "Hero");
  ASSERT_EQ(a.bodyPartBox->count(), 1);
  EXPECT_EQ(a.bodyPartBox->itemText(0), "Torso");
  EXPECT_EQ(a.OutputWindow, p_.OutputWindow.get());
  EXPECT_EQ(a.AboutBox, p_.AboutBox.get());

  EXPECT_TRUE(a.isVisible());
  EXPECT_EQ(a.geometry(), QRect(0, 0, 1024, 768));
  EXPECT_TRUE(a.redrawTimer->isActive());
  EXPECT_FALSE(w_.isVisible());
  EXPECT_FALSE(w_.redrawTimer->isActive());
  EXPECT_FALSE(w_.PerspectiveActive);
  EXPECT_FALSE(p_.OutputWindow->isVisible());
  EXPECT_FALSE(p_.OutputWindow->HasContext());
  EXPECT_EQ(w_.ModelTexture, nullptr);
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(exits.count(), 0);

  // the output window now shows the animation window's perspective view
  a.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(a.AnimPerspectiveActive);
  EXPECT_TRUE(p_.OutputWindow->isVisible());
  // The output window is the same object as before the switch, now a child of the animation
  // window's native window.
  EXPECT_EQ(p_.OutputWindow->parent(), a.windowHandle());
  EXPECT_TRUE(p_.OutputWindow->HasContext());

  // the hidden modeller stays silent while the animation window runs
  QTest::qWait(250);
  // The wait ran the event loop for 250 ms, long enough for a stray event to show the modeller or
  // restart its timer.
  EXPECT_FALSE(w_.redrawTimer->isActive());
  EXPECT_FALSE(w_.isVisible());

  // the animation window's "Exit" ends the program
  a.popupMenu->findChild<QAction*>("N2")->trigger();
  EXPECT_EQ(exits.count(), 1);
}

// The texture has gone since start-up: the animation window cannot start, and
// after its message the program ends.
TEST(ModeSwitch, FailedStartEndsTheProgram) {
  TTempDir dir;
  const std::string texture = dir.Path("skin.bmp");
  // A copy is used because the test deletes the texture, and the example file must survive for
  // other tests.
  std::filesystem::copy_file(kExampleTexture, texture);
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {kExampleMesh, texture};
  dialogs.InputAnswers = {"1.8"};
  TProgram p(dialogs, kScreen);
  TModellerWindow& w = p.Modeller;
  ASSERT_EQ(p.Start().Kind, TStartUpResult::kModeller);
  w.show();
  // The file may go only now: the start-up had to succeed with it, and the animation window must
  // find it missing.
  std::filesystem::remove(texture);
  QSignalSpy exits(&p, &TProgram::ExitRequested);
  QSignalSpy started(&p, &TProgram::ActiveWindowChanged);
  dialogs.Log.clear();
  dialogs.YesNoAnswers = {true};
  dialogs.SaveAnswers = {dir.Path("hero")};
  QTest::mouseClick(w.animateButton, Qt::LeftButton);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_NE(dialogs.Messages()[0].find("skin.bmp"), std::string::npos) << dialogs.Messages()[0];
  EXPECT_EQ(dialogs.Log.back().Kind, "Message") << "no identifier question";
  EXPECT_EQ(exits.count(), 1);
  EXPECT_EQ(started.count(), 0);
  // The window object exists even though its start failed, so a non-null Animation alone does not
  // prove that the switch succeeded; visibility and the signals do.
  ASSERT_NE(p.Animation, nullptr);
  EXPECT_FALSE(p.Animation->isVisible());
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.redrawTimer->isActive());
}

}  // namespace

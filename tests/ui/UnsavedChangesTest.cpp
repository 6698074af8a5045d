// Unsaved work is never dropped without a question: "Exit" and a close of either
// window, with and without changes, and each answer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <numbers>

#include "app/Program.h"
#include "app/UnsavedChanges.h"
#include "app/animate/AnimationWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using TAnswer = Dialogs::TAnswer;

const std::string kExampleMesh = std::string(MARLO_EXAMPLES) + "/Character.MSH";
const std::string kExampleTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";
constexpr TScreenSize kScreen{1024, 768};

// The two ways to end: the menu's "Exit", and the window manager's close (a close
// event that comes to the window, not to the widget).
enum class TEnd { kExitEntry, kWindowClose };

void End(QWidget& window, QMenu* menu, const char* exitEntry, TEnd how) {
  if (how == TEnd::kExitEntry)
    menu->findChild<QAction*>(exitEntry)->trigger();
  else
    window.windowHandle()->close();
}

int Questions(const ScriptedDialogs& dialogs) {
  int n = 0;
  for (const auto& s : dialogs.Log)
    if (s.Kind == "YesNoCancel") {
      EXPECT_EQ(s.Text, "Save changes before closing?");
      EXPECT_EQ(s.Caption, "MarloModel");
      ++n;
    }
  return n;
}

// What a row of answers does to a window with changes.
struct TRow {
  const char* name;
  TAnswer answer;
  std::optional<std::optional<std::string>> saveAnswer;  // the save dialog's answer, if one comes
  bool ends;
  bool written;
};

class UnsavedModeller : public ::testing::TestWithParam<TEnd> {
 protected:
  void SetUp() override {
    dialogs_.OpenAnswers = {kExampleMesh, kExampleTexture};
    dialogs_.InputAnswers = {"1.8"};
    ASSERT_EQ(p_.Start().Kind, TStartUpResult::kModeller);
    w_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    dialogs_.Log.clear();
  }

  // An edit through the controls: a body part added.
  void AddBodyPart(const char* name) {
    QTest::mouseClick(w_.bodyPartsButton, Qt::LeftButton);
    dialogs_.InputAnswers = {name};
    QTest::mouseClick(w_.addBodyPartButton, Qt::LeftButton);
    QTest::mouseClick(w_.hideBodyPartsButton, Qt::LeftButton);
  }

  TTempDir dir_;
  ScriptedDialogs dialogs_;
  TProgram p_{dialogs_, kScreen};
  TModellerWindow& w_ = p_.Modeller;
};

TEST_P(UnsavedModeller, WithoutChangesEndsAtOnce) {
  QSignalSpy exits(&p_, &TProgram::ExitRequested);
  AddBodyPart("Legs");
  w_.popupMenu->findChild<QAction*>("NUndo")->trigger();  // undone: as imported again
  ASSERT_EQ(w_.Doc.Rig().Skeleton.BodyPartCount, 0);
  End(w_, w_.popupMenu, "N1", GetParam());
  EXPECT_EQ(Questions(dialogs_), 0);
  EXPECT_EQ(exits.count(), 1);
  EXPECT_FALSE(w_.isVisible());
}

TEST_P(UnsavedModeller, ChangesAreAskedAbout) {
  const TRow rows[] = {
      {"Cancel stays", TAnswer::kCancel, std::nullopt, false, false},
      {"No drops the changes", TAnswer::kNo, std::nullopt, true, false},
      {"Yes, save dialog cancelled, stays", TAnswer::kYes, std::optional<std::string>{}, false, false},
      {"Yes saves, then ends", TAnswer::kYes, dir_.Path("hero"), true, true},
  };
  AddBodyPart("Legs");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    QSignalSpy exits(&p_, &TProgram::ExitRequested);
    dialogs_.Log.clear();
    dialogs_.YesNoCancelAnswers = {row.answer};
    if (row.saveAnswer) dialogs_.SaveAnswers = {*row.saveAnswer};
    End(w_, w_.popupMenu, "N1", GetParam());
    EXPECT_EQ(Questions(dialogs_), 1);
    EXPECT_TRUE(dialogs_.SaveAnswers.empty());
    EXPECT_EQ(exits.count(), row.ends ? 1 : 0);
    EXPECT_EQ(w_.isVisible(), !row.ends);
    if (!row.ends) {
      EXPECT_TRUE(w_.redrawTimer->isActive());
    }
    if (row.written) {
      TRig rig;
      float height = 0;
      ASSERT_TRUE(ParseSkeletonFile(ReadWholeFile(dir_.Path("hero.sks")), rig, height));
      EXPECT_EQ(rig.Skeleton.BodyPartNames[1], "Legs");
    }
    if (row.ends) {
      w_.show();  // for the next row
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    }
  }
  // saved: the next close asks nothing, until the next edit
  dialogs_.Log.clear();
  End(w_, w_.popupMenu, "N1", GetParam());
  EXPECT_EQ(Questions(dialogs_), 0);
}

INSTANTIATE_TEST_SUITE_P(BothEnds, UnsavedModeller, ::testing::Values(TEnd::kExitEntry, TEnd::kWindowClose));

// The program started on a RIG file: the animation window runs, the modeller stays hidden.
class UnsavedAnimation : public ::testing::TestWithParam<TEnd> {
 protected:
  void SetUp() override {
    TAnimData anim;
    anim = SmallAnim();
    rig_ = dir_.Path("small.RIG");
    TTempDir::Write(rig_, EncodeRig(anim));
    dialogs_.OpenAnswers = {kExampleTexture};
    ASSERT_EQ(p_.Start(rig_).Kind, TStartUpResult::kAnimation);
    ASSERT_NE(p_.Animation, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p_.Animation.get()));
    dialogs_.Log.clear();
  }

  TAnimationWindow& A() { return *p_.Animation; }

  // Tag 0 of "Arm" opened with "Edit", and at 500 ms bone line 0's first angle typed.
  void EditAngle(const QString& degrees) {
    A().bodyPartBox->setCurrentIndex(0);
    A().tagList->setCurrentRow(0);
    QTest::mouseClick(A().editTagButton, Qt::LeftButton);
    A().positionBar->setValue(500);
    A().boneList->setCurrentRow(0);
    A().xoyField->selectAll();
    QTest::keyClicks(A().xoyField, degrees);
  }

  void End(TEnd how) { ::End(A(), A().popupMenu, "N2", how); }

  TTempDir dir_;
  std::string rig_;
  ScriptedDialogs dialogs_;
  TProgram p_{dialogs_, kScreen};
};

TEST_P(UnsavedAnimation, WithoutChangesTheCloseEndsTheProgram) {
  QSignalSpy exits(&p_, &TProgram::ExitRequested);
  // a tag opened but not edited is no work yet
  A().bodyPartBox->setCurrentIndex(0);
  A().tagList->setCurrentRow(0);
  QTest::mouseClick(A().editTagButton, Qt::LeftButton);
  ASSERT_TRUE(A().Doc.TagOpen());
  End(GetParam());
  EXPECT_EQ(Questions(dialogs_), 0);
  EXPECT_EQ(exits.count(), 1) << "the program ends with its window";
  EXPECT_FALSE(A().isVisible());
}

TEST_P(UnsavedAnimation, AnOpenEditedTagIsAskedAboutAndYesStoresAndSavesIt) {
  const std::vector<uint8_t> before = ReadWholeFile(rig_);
  EditAngle("42");
  ASSERT_TRUE(A().Doc.TagOpen());
  QSignalSpy exits(&p_, &TProgram::ExitRequested);

  dialogs_.YesNoCancelAnswers = {TAnswer::kCancel};
  End(GetParam());
  EXPECT_EQ(Questions(dialogs_), 1);
  EXPECT_EQ(exits.count(), 0);
  EXPECT_TRUE(A().isVisible());
  EXPECT_TRUE(A().Doc.TagOpen()) << "Cancel leaves the tag open as it was";
  EXPECT_EQ(ReadWholeFile(rig_), before);

  dialogs_.Log.clear();
  dialogs_.YesNoCancelAnswers = {TAnswer::kYes};
  End(GetParam());
  EXPECT_EQ(Questions(dialogs_), 1);
  EXPECT_EQ(exits.count(), 1);
  TAnimData saved;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(rig_), saved));
  ASSERT_TRUE(saved.Tag(0, 0));
  const TTag& tag = *saved.Tag(0, 0);
  ASSERT_EQ(tag.KeyFrameCount, 2);
  EXPECT_EQ(tag.KeyFrames[1].Time, 500);
  EXPECT_NEAR(tag.KeyFrames[1].RotationAngles()[0].Angle1, 42 * std::numbers::pi_v<float> / 180, 1e-5f);
}

TEST_P(UnsavedAnimation, NoEndsWithoutWritingAndAFailedSaveStays) {
  const std::vector<uint8_t> before = ReadWholeFile(rig_);
  EditAngle("42");
  QTest::mouseClick(A().okButton, Qt::LeftButton);  // OK: the tables changed
  ASSERT_FALSE(A().Doc.TagOpen());
  QSignalSpy exits(&p_, &TProgram::ExitRequested);

  // the file cannot be written: the message, and the window stays
  std::filesystem::remove(rig_);
  std::filesystem::create_directory(rig_);
  dialogs_.YesNoCancelAnswers = {TAnswer::kYes};
  End(GetParam());
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(exits.count(), 0);
  EXPECT_TRUE(A().isVisible());

  std::filesystem::remove(rig_);
  TTempDir::Write(rig_, before);
  dialogs_.YesNoCancelAnswers = {TAnswer::kNo};
  End(GetParam());
  EXPECT_EQ(exits.count(), 1);
  EXPECT_EQ(ReadWholeFile(rig_), before);
}

INSTANTIATE_TEST_SUITE_P(BothEnds, UnsavedAnimation, ::testing::Values(TEnd::kExitEntry, TEnd::kWindowClose));

}  // namespace

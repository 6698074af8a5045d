// The way back from the animation window to the modeller and on again: "Edit
// skeleton" hands the model over after the unsaved-changes question, the
// modeller edits it, "Animate" brings the tags back onto the edited skeleton and
// "Save model" writes them to the same RIG file.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <numbers>

#include "app/Program.h"
#include "app/animate/AnimationWindow.h"
#include "app/OutputWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "modeller/Selection.h"
#include "platform/FileIo.h"
#include "support/ListLines.h"
#include "support/ModellerRig.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

const std::string kExampleTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";
constexpr TScreenSize kScreen{1024, 768};

// The program started on the small model's RIG file (SmallAnim: bones 0 and
// 2 in "Arm", whose tag 0 turns both at 0 and 500 ms; tag 1 without key frames).
class EditSkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAnimData anim;
    anim = SmallAnim();
    rigBytes_ = EncodeRig(anim);
    TTempDir::Write(rig_, rigBytes_);
    std::filesystem::copy_file(kExampleTexture, texture_);
    dialogs_.OpenAnswers = {texture_};
    ASSERT_EQ(p_.Start(rig_).Kind, TStartUpResult::kAnimation);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p_.Animation.get()));
    dialogs_.Log.clear();
  }

  TAnimationWindow& A() { return *p_.Animation; }
  TModellerWindow& M() { return p_.Modeller; }
  void Entry(QMenu* menu, const char* name) { menu->findChild<QAction*>(name)->trigger(); }

  // "Animate" in the modeller, saving the skeleton as `sks` (asked: the model
  // came from a RIG file, so no SKS file is known).
  void Animate(const std::string& sks) {
    dialogs_.YesNoAnswers = {true};
    dialogs_.SaveAnswers = {sks};
    QTest::mouseClick(M().animateButton, Qt::LeftButton);
    ASSERT_TRUE(A().isVisible());
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& s : dialogs_.Log) out.push_back(s.Kind + ": " + s.Text);
    return out;
  }

  TTempDir dir_;
  const std::string rig_ = dir_.Path("small.RIG");
  const std::string texture_ = dir_.Path("skin.bmp");
  std::vector<uint8_t> rigBytes_;
  ScriptedDialogs dialogs_;
  TProgram p_{dialogs_, kScreen};
};

// Nothing the tags use changes: the RIG file comes back byte for byte, and the
// output window follows the window that shows the 3D view.
TEST_F(EditSkeletonTest, AnUntouchedSkeletonGivesTheSameFile) {
  A().viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(A().AnimPerspectiveActive);
  Entry(A().popupMenu, "NEditSkeleton");
  EXPECT_TRUE(dialogs_.Log.empty()) << "nothing unsaved: no question";
  EXPECT_FALSE(A().isVisible());
  EXPECT_FALSE(A().redrawTimer->isActive());
  EXPECT_FALSE(p_.OutputWindow->HasContext());
  ASSERT_TRUE(M().isVisible());
  EXPECT_TRUE(M().redrawTimer->isActive());
  EXPECT_EQ(M().viewTabs->currentIndex(), kFront);
  EXPECT_EQ(M().Doc.Rig().Skeleton.BoneCount, 3);
  EXPECT_TRUE(M().Doc.SkeletonFileName().empty());
  EXPECT_EQ(M().TextureFileName, texture_);
  EXPECT_EQ(LineCount(M().boneList), 3);
  EXPECT_FALSE(M().Doc.Modified());

  M().viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(M().PerspectiveActive);
  EXPECT_EQ(p_.OutputWindow->parent(), M().windowHandle());
  EXPECT_TRUE(p_.OutputWindow->HasContext());

  const std::string sks = dir_.Path("small.sks");
  Animate(sks);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"YesNo: Should save changes first. Continue?",
                                               "SaveFile: " + std::string(kSksFilter)}))
      << "no identifier question, no message";
  EXPECT_FALSE(M().isVisible());
  EXPECT_EQ(A().Doc.AnimSkeletonFileName(), sks);
  EXPECT_EQ(A().Doc.ModelFileName(), rig_);
  EXPECT_EQ(A().Doc.Anim().ScriptIdentifier, "Hero");
  EXPECT_FALSE(A().Doc.Modified()) << "the RIG file holds exactly this";
  EXPECT_EQ(A().exitAnimationButton->text(), "Unable to exit animation");
  EXPECT_FALSE(A().exitAnimationButton->isEnabled());
  A().bodyPartBox->setCurrentIndex(0);
  EXPECT_EQ(LineCount(A().tagList), 2);

  dialogs_.Log.clear();
  ASSERT_TRUE(A().OnSaveModel());
  EXPECT_TRUE(dialogs_.Log.empty()) << "saved to the same RIG file";
  EXPECT_EQ(ReadWholeFile(rig_), rigBytes_);

  // and back once more, now from the SKS file this window was opened on
  Entry(A().popupMenu, "NEditSkeleton");
  EXPECT_EQ(M().Doc.SkeletonFileName(), sks);
}

// Edits beside the tags (a vertex, a bone in no body part, a body part added)
// change the skeleton but leave the tags byte for byte.
TEST_F(EditSkeletonTest, EditsBesideTheTagsKeepThemByteForByte) {
  Entry(A().popupMenu, "NEditSkeleton");
  ASSERT_TRUE(M().isVisible());
  M().Doc.BeginVertexEdit(TEditMode::kAddVertex, -1);
  ASSERT_FALSE(M().Doc.AcceptVertex({0, 1, 1}).Refusal);
  M().Doc.BeginBoneEdit(TEditMode::kAddBone, -1);
  CatchRectangle(M().Doc, {2});
  ASSERT_TRUE(M().Doc.CombineChosen(kOpOr).List);
  ASSERT_FALSE(M().Doc.AcceptBone(1, 2).Refusal);
  ASSERT_FALSE(M().Doc.AddBodyPart("Tail").Refusal);

  const std::string sks = dir_.Path("beside.sks");
  Animate(sks);
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_TRUE(A().Doc.Modified()) << "the RIG file holds the old skeleton";
  ASSERT_TRUE(A().OnSaveModel());

  TAnimData before;
  ASSERT_TRUE(ParseModelFile(rigBytes_, before));
  TAnimData want;
  ASSERT_TRUE(ParseSkinnedSkeleton(ReadWholeFile(sks), want));
  ASSERT_EQ(want.SkinnedModel->Skeleton.BoneCount, 4);
  ASSERT_EQ(want.SkinnedModel->Skeleton.BodyPartCount, 2);
  want.ScriptIdentifier = before.ScriptIdentifier;
  want.TagCounts = before.TagCounts;
  want.TagTable = before.TagTable;
  EXPECT_EQ(ReadWholeFile(rig_), EncodeRig(want));
}

// A texture that has gone since the start: the modeller cannot show the model,
// the message says why, and the animation window carries on.
TEST_F(EditSkeletonTest, WithoutItsTextureTheModelStaysInTheAnimationWindow) {
  std::filesystem::remove(texture_);
  Entry(A().popupMenu, "NEditSkeleton");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_NE(dialogs_.Messages()[0].find("skin.bmp"), std::string::npos) << dialogs_.Messages()[0];
  EXPECT_TRUE(A().isVisible());
  EXPECT_TRUE(A().redrawTimer->isActive());
  ASSERT_TRUE(A().Doc.Anim().SkinnedModel);
  EXPECT_EQ(A().Doc.Anim().TagCounts[0], 2);
  EXPECT_FALSE(M().isVisible());
  EXPECT_FALSE(p_.Kept);
}

// A bone a tag turns is deleted (its rotations go, the later bone moves down with
// its own), a new bone joins the tag's body part (turned by 0): the message
// says what was dropped, and "Save model" writes exactly that.
TEST_F(EditSkeletonTest, EditedBonesCarryTheirRotationsAndTheDropsAreTold) {
  Entry(A().popupMenu, "NEditSkeleton");
  ASSERT_TRUE(M().isVisible());
  M().boneList->setCurrentRow(0);
  QTest::mouseClick(M().deleteBoneButton, Qt::LeftButton);  // bone 0 deleted: old bone 2 is bone 1 now
  ASSERT_EQ(M().Doc.Rig().Skeleton.BoneCount, 2);
  M().Doc.BeginBoneEdit(TEditMode::kAddBone, -1);
  CatchRectangle(M().Doc, {1});
  ASSERT_TRUE(M().Doc.CombineChosen(kOpOr).List);
  ASSERT_FALSE(M().Doc.AcceptBone(1, 0).Refusal);
  M().Doc.AssignBodyPart(2, 1);

  const std::string sks = dir_.Path("edited.sks");
  Animate(sks);
  EXPECT_EQ(dialogs_.Messages(), (std::vector<std::string>{"2 rotations of deleted bones were dropped."}));
  EXPECT_TRUE(A().Doc.Modified()) << "the RIG file holds the old skeleton";

  dialogs_.Log.clear();
  ASSERT_TRUE(A().OnSaveModel());
  EXPECT_TRUE(dialogs_.Log.empty());
  EXPECT_FALSE(A().Doc.Modified());

  // the skeleton the modeller saved, with the tags as they must come over
  TAnimData want;
  ASSERT_TRUE(ParseSkinnedSkeleton(ReadWholeFile(sks), want));
  want.ScriptIdentifier = "Hero";
  want.TagCounts[0] = 2;
  TTag& tag = want.Tag(0, 0).emplace();
  tag.Duration = 1000;
  tag.KeyFrameCount = 2;
  for (int k = 0; k < 2; ++k) {
    const uint16_t bones[] = {1, 2};
    const TBoneAngles angles[] = {{0, 1.5f, 0}, {0, 0, 0}};
    tag.KeyFrames[k] = TKeyFrame(k * 500, bones, angles);
  }
  want.Tag(0, 1).emplace().Duration = 250;
  EXPECT_EQ(ReadWholeFile(rig_), EncodeRig(want));
}

// "Edit skeleton" asks before the window goes when something is unsaved: Cancel
// stays, Yes stores the open tag, saves the RIG file and goes.
TEST_F(EditSkeletonTest, UnsavedWorkIsAskedAboutFirst) {
  A().bodyPartBox->setCurrentIndex(0);
  A().tagList->setCurrentRow(0);
  QTest::mouseClick(A().editTagButton, Qt::LeftButton);
  A().positionBar->setValue(500);
  A().boneList->setCurrentRow(0);
  A().xoyField->selectAll();
  QTest::keyClicks(A().xoyField, "42");
  ASSERT_TRUE(A().Doc.Modified());

  dialogs_.YesNoCancelAnswers = {Dialogs::TAnswer::kCancel};
  Entry(A().popupMenu, "NEditSkeleton");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"YesNoCancel: Save changes before closing?"}));
  EXPECT_TRUE(A().isVisible());
  EXPECT_FALSE(M().isVisible());
  EXPECT_TRUE(A().Doc.TagOpen());
  EXPECT_EQ(ReadWholeFile(rig_), rigBytes_);

  dialogs_.YesNoCancelAnswers = {Dialogs::TAnswer::kYes};
  Entry(A().popupMenu, "NEditSkeleton");
  EXPECT_FALSE(A().isVisible());
  ASSERT_TRUE(M().isVisible());
  TAnimData saved;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(rig_), saved));
  ASSERT_TRUE(saved.Tag(0, 0));
  ASSERT_EQ(saved.Tag(0, 0)->KeyFrameCount, 2);
  EXPECT_NEAR(saved.Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle1, 42 * std::numbers::pi_v<float> / 180,
              1e-5f);

  // the tag stored comes back with the model
  Animate(dir_.Path("small.sks"));
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(A().Doc.Modified());
  ASSERT_TRUE(A().Doc.Anim().Tag(0, 0));
  EXPECT_EQ(A().Doc.Anim().Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle1,
            saved.Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle1);
}

}  // namespace

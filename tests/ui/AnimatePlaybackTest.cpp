// The animation window's playback, key frame strip, position keys and time field,
// and the pose in the orthographic views, driven through the real widgets. The
// playback clock is the test's own: it moves only when the test says.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "animate/TagEditing.h"
#include "app/ViewImage.h"
#include "app/animate/KeyFrameStrip.h"
#include "app/animate/AnimationWindow.h"
#include "files/RigFile.h"
#include "rig/Pose.h"
#include "support/SampleModels.h"
#include "support/ListLines.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/ModellerFrame.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using std::chrono::milliseconds;

const std::string kTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";
constexpr TScreenSize kScreen{1024, 768};

void Type(TSpinEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClicks(field, text);
}

// The small RIG model, body part "Arm" (bones 0 and 2): tag 0 of 1000 ms with key
// frames at 0 and 500, tag 0 opened with Edit.
class AnimatePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(SmallRig()); }

  // The window started on `rig` with the small model's tags, tag 0 opened.
  void Start(const rigbuilder::TRigSpec& rig) {
    const std::string path = dir_.Path("small.RIG");
    TTempDir::Write(path, rigbuilder::RigOf(rig, SmallTags(), "Hero"));
    ASSERT_TRUE(w_.StartAnimationMode(path, 2, kTexture));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    w_.activateWindow();  // the keys are the window's shortcuts
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
    w_.Now = [this] { return now_; };
    w_.bodyPartBox->setCurrentIndex(0);
    w_.tagList->setCurrentRow(0);
    QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
    ASSERT_TRUE(w_.Doc.TagOpen());
  }

  // The test's clock moves on and the play timer ticks once.
  void Elapse(int ms) {
    now_ += milliseconds(ms);
    w_.OnPlayFrame();
  }
  int Position() const { return w_.positionBar->value(); }
  QString Angles() const {
    return w_.xoyField->Text() + " " + w_.yozField->Text() + " " + w_.xozField->Text();
  }

  TTempDir dir_;
  ScriptedDialogs dialogs_;
  TAnimationWindow w_{dialogs_, kScreen};
  TPlaybackClock::TClock::time_point now_ = TPlaybackClock::TClock::time_point() + std::chrono::hours(1);
};

TEST_F(AnimatePlaybackTest, PlayMovesThePositionByElapsedTimeAndLoops) {
  EXPECT_TRUE(w_.playGroup->isVisible());
  EXPECT_EQ(w_.playButton->text(), "Play");
  EXPECT_TRUE(w_.loopCheck->isChecked());
  w_.positionBar->setSliderPosition(300);
  ClickLine(w_.boneList, 1);  // bone 2

  QTest::mouseClick(w_.playButton, Qt::LeftButton);
  EXPECT_TRUE(w_.Playing());
  EXPECT_EQ(w_.playButton->text(), "Pause");
  EXPECT_TRUE(w_.playTimer->isActive());
  EXPECT_LE(w_.playTimer->interval(), 16);

  // the position is the elapsed time, however many ticks it took
  Elapse(100);
  EXPECT_EQ(Position(), 400);
  Elapse(150);
  EXPECT_EQ(Position(), 550);
  EXPECT_EQ(w_.positionLabel->text(), "550 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
  // the frame was posed there: past the last key frame, the last key frame's pose
  EXPECT_FLOAT_EQ(w_.Doc.Anim().Pose.BoneAngles[0].Angle1, 0.25f);
  // the chosen bone line stays and its fields show the angles at the position
  EXPECT_EQ(w_.ChosenBoneLine(), 1);
  EXPECT_EQ(Angles(), "0 86 0");

  now_ += milliseconds(200);  // many ticks come late: one frame catches up
  Elapse(0);
  EXPECT_EQ(Position(), 750);
  Elapse(250);
  EXPECT_EQ(Position(), 0) << "the end is the start again";
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 0");
  Elapse(250);
  EXPECT_EQ(Position(), 250);
  EXPECT_FLOAT_EQ(w_.Doc.Anim().Pose.BoneAngles[0].Angle1, 0.125f) << "interpolated";
  EXPECT_TRUE(w_.Playing());

  // without Loop it stops at the end
  QTest::mouseClick(w_.loopCheck, Qt::LeftButton);
  EXPECT_FALSE(w_.loopCheck->isChecked());
  Elapse(700);
  EXPECT_EQ(Position(), 950);
  Elapse(100);
  EXPECT_EQ(Position(), 1000);
  EXPECT_FALSE(w_.Playing());
  EXPECT_FALSE(w_.playTimer->isActive());
  EXPECT_EQ(w_.playButton->text(), "Play");
  Elapse(100);
  EXPECT_EQ(Position(), 1000);

  // from the end it plays again from the start
  QTest::mouseClick(w_.playButton, Qt::LeftButton);
  EXPECT_EQ(Position(), 0);
  Elapse(30);
  EXPECT_EQ(Position(), 30);
  QTest::mouseClick(w_.playButton, Qt::LeftButton);  // "Pause"
  EXPECT_FALSE(w_.Playing());
  Elapse(100);
  EXPECT_EQ(Position(), 30);

  // playing stored nothing: the tag and the history are as they were
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2);
  EXPECT_FALSE(w_.Doc.CanRedo());
  w_.OnUndo();
  EXPECT_FALSE(w_.Doc.TagOpen()) << "the last edit undone is still the Edit";
  EXPECT_TRUE(dialogs_.Log.empty());
}

// Space plays and pauses wherever the focus is but in a text field; an edit, OK, a
// move of the bar by the user or undo stop it.
TEST_F(AnimatePlaybackTest, SpaceAndWhatStopsPlaying) {
  ClickLine(w_.boneList, 0);
  QTest::keyClick(w_.boneList, Qt::Key_Space);
  EXPECT_TRUE(w_.Playing());
  QTest::keyClick(w_.boneList, Qt::Key_Space);
  EXPECT_FALSE(w_.Playing());

  w_.durationField->setFocus();
  QTest::keyClick(w_.durationField->Editor(), Qt::Key_End);
  QTest::keyClick(w_.durationField->Editor(), Qt::Key_Space);
  EXPECT_FALSE(w_.Playing()) << "a space typed into a field";
  w_.durationField->Editor()->setText("1000");

  struct Stop {
    const char* what;
    std::function<void()> act;
  } stops[] = {
      {"an angle typed", [&] { Type(w_.xoyField, "12"); }},
      {"the duration", [&] { w_.durationField->Editor()->setText("900"); }},
      {"the bar moved", [&] { w_.positionBar->setSliderPosition(100); }},
      {"undo", [&] { w_.OnUndo(); }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    QTest::mouseClick(w_.playButton, Qt::LeftButton);
    Elapse(20);
    ASSERT_TRUE(w_.Playing());
    stop.act();
    EXPECT_FALSE(w_.Playing());
    EXPECT_EQ(w_.playButton->text(), "Play");
  }
  QTest::mouseClick(w_.playButton, Qt::LeftButton);
  ASSERT_TRUE(w_.Playing());
  QTest::mouseClick(w_.okButton, Qt::LeftButton);  // OK
  EXPECT_FALSE(w_.Playing());
  EXPECT_FALSE(w_.playGroup->isVisible());
  QTest::keyClick(w_.tagList, Qt::Key_Space);
  EXPECT_FALSE(w_.Playing()) << "no tag open, nothing to play";
  // and the keys are the controls' own again
  w_.viewTabs->setFocus();
  QTest::keyClick(w_.viewTabs, Qt::Key_Right);
  EXPECT_EQ(w_.viewTabs->currentIndex(), kBack);
}

TEST_F(AnimatePlaybackTest, ClickingAStripMarkMovesThereAndANewKeyFrameIsMarkedAtOnce) {
  TKeyFrameStrip* strip = w_.keyFrameStrip;
  EXPECT_EQ(strip->objectName(), "KeyFrameStrip");
  ASSERT_EQ(strip->Marks().size(), 2u);
  EXPECT_TRUE(strip->Marks()[0].Current);
  const int x500 = strip->Marks()[1].X;
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x500 + 2, strip->height() / 2));
  EXPECT_EQ(Position(), 500);
  EXPECT_EQ(w_.positionLabel->text(), "500 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 1");
  EXPECT_TRUE(strip->Marks()[1].Current);
  EXPECT_FALSE(strip->Marks()[0].Current);
  // beside the marks a click goes nowhere
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint((strip->Marks()[0].X + x500) / 2, 5));
  EXPECT_EQ(Position(), 500);

  // a key frame made at 250 gets its mark and the read-out names it at once
  w_.positionBar->setSliderPosition(250);
  ClickLine(w_.boneList, 0);
  Type(w_.xoyField, "10");
  ASSERT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 3);
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 2");
  ASSERT_EQ(strip->Marks().size(), 3u);
  EXPECT_EQ(strip->Marks()[2].Time, 250);
  EXPECT_TRUE(strip->Marks()[2].Current);
  // and undo takes the mark away
  w_.OnUndo();
  EXPECT_EQ(strip->Marks().size(), 2u);
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
}

TEST_F(AnimatePlaybackTest, ArrowKeysAndTheTimeField) {
  w_.positionBar->setFocus();
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int position;
  } steps[] = {
      {Qt::Key_Right, {}, 1},
      {Qt::Key_Right, Qt::ShiftModifier, 11},
      {Qt::Key_Left, {}, 10},
      {Qt::Key_Right, Qt::ControlModifier, 500},
      {Qt::Key_Right, Qt::ControlModifier, 500},  // no key frame after the last
      {Qt::Key_Right, Qt::ShiftModifier, 510},
      {Qt::Key_Left, Qt::ControlModifier, 500},
      {Qt::Key_Left, Qt::ControlModifier, 0},
      {Qt::Key_Left, {}, 0},
      {Qt::Key_Left, Qt::ShiftModifier, 0},
  };
  for (const Step& s : steps) {
    QTest::keyClick(w_.focusWidget(), s.key, s.modifiers);
    EXPECT_EQ(Position(), s.position) << s.key << " " << int(s.modifiers);
    EXPECT_EQ(w_.positionLabel->text(), QString::number(s.position) + " mc");
  }
  // the keys act in a list too, and not in a text field
  ClickLine(w_.boneList, 1);
  QTest::keyClick(w_.boneList, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Position(), 10);
  EXPECT_EQ(w_.ChosenBoneLine(), 0) << "a move by the user chooses the first bone, as a scroll";
  w_.yozField->setFocus();
  QTest::keyClick(w_.yozField->Editor(), Qt::Key_Right);
  EXPECT_EQ(Position(), 10);

  // the time field follows the position and takes a typed time with Return
  EXPECT_EQ(w_.timeField->text(), "10");
  struct Typed {
    const char* text;
    int position;
  } typed[] = {{"750", 750}, {" 20 ", 20}, {"abc", 20}, {"5000", 1000}, {"-4", 0}};
  for (const Typed& t : typed) {
    w_.timeField->setFocus();
    w_.timeField->selectAll();
    QTest::keyClicks(w_.timeField, t.text);
    QTest::keyClick(w_.timeField, Qt::Key_Return);
    EXPECT_EQ(Position(), t.position) << t.text;
  }
  QTest::keyClick(w_.timeField, Qt::Key_Left);
  EXPECT_EQ(Position(), 0) << "the field keeps the arrows for its text";
  EXPECT_TRUE(dialogs_.Log.empty());
}

// Off at start, the views show the rest mesh; on, every view draws the mesh where
// ComputePose puts it, with the chosen bone's links red there.
TEST_F(AnimatePlaybackTest, PosedToggleDrawsThePosedVertices) {
  // in the small model bones 0 to 2 make a ring that no root reaches, so nothing
  // turns: the window starts again (the tag closed first) on the model where bone
  // 1 ends where it starts, and bones 0 and 2 become roots
  QTest::mouseClick(w_.okButton, Qt::LeftButton);
  rigbuilder::TRigSpec rooted = SmallRig();
  rooted.Bones[1].End = 1;
  ASSERT_NO_FATAL_FAILURE(Start(rooted));
  EXPECT_FALSE(w_.posedCheck->isChecked());
  EXPECT_TRUE(w_.posedCheck->isVisible());
  for (int i = 0; i < 3; ++i) QTest::mouseClick(w_.zoomInButton, Qt::LeftButton);  // scale 6.75
  w_.positionBar->setSliderPosition(500);  // key frame 1: bone 0 (0.25, 0, -1), bone 2 (0, 1.5, 0)

  // the pose at 500, computed here on a copy of the model
  const TRig& rig = *w_.Doc.Anim().SkinnedModel;
  TRigPose expected = w_.Doc.Anim().Pose;
  for (int j = 0; j < 2; ++j)
    expected.BoneAngles[w_.Doc.Tags().EditedTag.KeyFrames[1].RotationBones()[j]] =
        w_.Doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[j];
  ComputePose(rig, expected);
  ASSERT_NE(expected.PosedVertices[1], rig.Mesh.Vertices[1]);

  const QRgb kBlueBox = qRgb(0, 0, 255), kRedBox = qRgb(255, 0, 0);
  // the colour at the top left pixel of the box about p
  auto boxPixel = [&](const TVec3& p) {
    const TScreenPointF s = ModelToScreen(w_.CurrentTransform(), p);
    return w_.viewImage->Picture.pixel(ToPixel(s.sx - 1), ToPixel(s.sy - 1));
  };
  for (int tab : {kFront, kLeft, kTop}) {
    SCOPED_TRACE(tab);
    w_.viewTabs->setCurrentIndex(tab);
    if (w_.posedCheck->isChecked()) QTest::mouseClick(w_.posedCheck, Qt::LeftButton);
    w_.OnRedrawTimer();
    // vertex 1 (turned by bone 2) moves in every one of these views
    EXPECT_EQ(boxPixel(w_.Doc.Anim().SkinnedModel->Mesh.Vertices[1]), kBlueBox);
    EXPECT_NE(boxPixel(expected.PosedVertices[1]), kBlueBox);

    QTest::mouseClick(w_.posedCheck, Qt::LeftButton);  // draws at once
    ASSERT_TRUE(w_.posedCheck->isChecked());
    EXPECT_EQ(boxPixel(expected.PosedVertices[1]), kBlueBox);
    EXPECT_NE(boxPixel(w_.Doc.Anim().SkinnedModel->Mesh.Vertices[1]), kBlueBox);
  }

  // bone 2 chosen: from the next frame on its vertex is red where the pose puts it
  ClickLine(w_.boneList, 1);
  w_.OnRedrawTimer();
  w_.OnRedrawTimer();
  EXPECT_EQ(boxPixel(expected.PosedVertices[1]), kRedBox);
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2) << "showing the pose stores nothing";
}

}  // namespace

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
#include "app/animate/Step2.h"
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
  void SetUp() override {
    TAnimData anim;
    anim = SmallAnim();
    const std::string path = dir_.Path("small.RIG");
    TTempDir::Write(path, EncodeRig(anim));
    ASSERT_TRUE(w_.StartAnimationMode(path, 2, kTexture));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    w_.activateWindow();  // the keys are the window's shortcuts
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
    w_.Now = [this] { return now_; };
    w_.ComboBox1->setCurrentIndex(0);
    w_.ListBox1->setCurrentRow(0);
    QTest::mouseClick(w_.Button3, Qt::LeftButton);
    ASSERT_TRUE(w_.Doc.TagOpen);
  }

  // The test's clock moves on and the play timer ticks once.
  void Elapse(int ms) {
    now_ += milliseconds(ms);
    w_.PlayTimerTimer();
  }
  int Position() const { return w_.ScrollBar1->value(); }
  QString Angles() const {
    return w_.SpinEdit2->Text() + " " + w_.SpinEdit3->Text() + " " + w_.SpinEdit4->Text();
  }

  TTempDir dir_;
  ScriptedDialogs dialogs_;
  TfrmAnimate w_{dialogs_, kScreen};
  TPlaybackClock::TClock::time_point now_ = TPlaybackClock::TClock::time_point() + std::chrono::hours(1);
};

TEST_F(AnimatePlaybackTest, PlayMovesThePositionByElapsedTimeAndLoops) {
  EXPECT_TRUE(w_.GroupBoxPlay->isVisible());
  EXPECT_EQ(w_.ButtonPlay->text(), "Play");
  EXPECT_TRUE(w_.CheckLoop->isChecked());
  w_.ScrollBar1->setSliderPosition(300);
  ClickLine(w_.ListBox2, 1);  // bone 2

  QTest::mouseClick(w_.ButtonPlay, Qt::LeftButton);
  EXPECT_TRUE(w_.Playing());
  EXPECT_EQ(w_.ButtonPlay->text(), "Pause");
  EXPECT_TRUE(w_.PlayTimer->isActive());
  EXPECT_LE(w_.PlayTimer->interval(), 16);

  // the position is the elapsed time, however many ticks it took
  Elapse(100);
  EXPECT_EQ(Position(), 400);
  Elapse(150);
  EXPECT_EQ(Position(), 550);
  EXPECT_EQ(w_.Label7->text(), "550 mc");
  EXPECT_EQ(w_.Label6->text(), "(Nothing)");
  // the frame was posed there: past the last key frame, the last key frame's pose
  EXPECT_FLOAT_EQ(w_.Doc.Anim.Pose.BoneAngles[0].Angle1, 0.25f);
  // the chosen bone line stays and its fields show the angles at the position
  EXPECT_EQ(w_.ChosenBoneLine(), 1);
  EXPECT_EQ(Angles(), "0 86 0");

  now_ += milliseconds(200);  // many ticks come late: one frame catches up
  Elapse(0);
  EXPECT_EQ(Position(), 750);
  Elapse(250);
  EXPECT_EQ(Position(), 0) << "the end is the start again";
  EXPECT_EQ(w_.Label6->text(), "Position 0");
  Elapse(250);
  EXPECT_EQ(Position(), 250);
  EXPECT_FLOAT_EQ(w_.Doc.Anim.Pose.BoneAngles[0].Angle1, 0.125f) << "interpolated";
  EXPECT_TRUE(w_.Playing());

  // without Loop it stops at the end
  QTest::mouseClick(w_.CheckLoop, Qt::LeftButton);
  EXPECT_FALSE(w_.CheckLoop->isChecked());
  Elapse(700);
  EXPECT_EQ(Position(), 950);
  Elapse(100);
  EXPECT_EQ(Position(), 1000);
  EXPECT_FALSE(w_.Playing());
  EXPECT_FALSE(w_.PlayTimer->isActive());
  EXPECT_EQ(w_.ButtonPlay->text(), "Play");
  Elapse(100);
  EXPECT_EQ(Position(), 1000);

  // from the end it plays again from the start
  QTest::mouseClick(w_.ButtonPlay, Qt::LeftButton);
  EXPECT_EQ(Position(), 0);
  Elapse(30);
  EXPECT_EQ(Position(), 30);
  QTest::mouseClick(w_.ButtonPlay, Qt::LeftButton);  // "Pause"
  EXPECT_FALSE(w_.Playing());
  Elapse(100);
  EXPECT_EQ(Position(), 30);

  // playing stored nothing: the tag and the history are as they were
  EXPECT_EQ(w_.Doc.Tags.EditedTag.KeyFrameCount, 2);
  EXPECT_FALSE(w_.Doc.CanRedo());
  w_.NUndoClick();
  EXPECT_FALSE(w_.Doc.TagOpen) << "the last edit undone is still the Edit";
  EXPECT_TRUE(dialogs_.Log.empty());
}

// Space plays and pauses wherever the focus is but in a text field; an edit, OK, a
// move of the bar by the user or undo stop it.
TEST_F(AnimatePlaybackTest, SpaceAndWhatStopsPlaying) {
  ClickLine(w_.ListBox2, 0);
  QTest::keyClick(w_.ListBox2, Qt::Key_Space);
  EXPECT_TRUE(w_.Playing());
  QTest::keyClick(w_.ListBox2, Qt::Key_Space);
  EXPECT_FALSE(w_.Playing());

  w_.SpinEdit1->setFocus();
  QTest::keyClick(w_.SpinEdit1->Editor(), Qt::Key_End);
  QTest::keyClick(w_.SpinEdit1->Editor(), Qt::Key_Space);
  EXPECT_FALSE(w_.Playing()) << "a space typed into a field";
  w_.SpinEdit1->Editor()->setText("1000");

  struct Stop {
    const char* what;
    std::function<void()> act;
  } stops[] = {
      {"an angle typed", [&] { Type(w_.SpinEdit2, "12"); }},
      {"the duration", [&] { w_.SpinEdit1->Editor()->setText("900"); }},
      {"the bar moved", [&] { w_.ScrollBar1->setSliderPosition(100); }},
      {"undo", [&] { w_.NUndoClick(); }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    QTest::mouseClick(w_.ButtonPlay, Qt::LeftButton);
    Elapse(20);
    ASSERT_TRUE(w_.Playing());
    stop.act();
    EXPECT_FALSE(w_.Playing());
    EXPECT_EQ(w_.ButtonPlay->text(), "Play");
  }
  QTest::mouseClick(w_.ButtonPlay, Qt::LeftButton);
  ASSERT_TRUE(w_.Playing());
  QTest::mouseClick(w_.Button13, Qt::LeftButton);  // OK
  EXPECT_FALSE(w_.Playing());
  EXPECT_FALSE(w_.GroupBoxPlay->isVisible());
  QTest::keyClick(w_.ListBox1, Qt::Key_Space);
  EXPECT_FALSE(w_.Playing()) << "no tag open, nothing to play";
  // and the keys are the controls' own again
  w_.tbView->setFocus();
  QTest::keyClick(w_.tbView, Qt::Key_Right);
  EXPECT_EQ(w_.tbView->currentIndex(), kBack);
}

TEST_F(AnimatePlaybackTest, ClickingAStripMarkMovesThereAndANewKeyFrameIsMarkedAtOnce) {
  TKeyFrameStrip* strip = w_.KeyFrameStrip;
  EXPECT_EQ(strip->objectName(), "KeyFrameStrip");
  ASSERT_EQ(strip->Marks().size(), 2u);
  EXPECT_TRUE(strip->Marks()[0].Current);
  const int x500 = strip->Marks()[1].X;
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x500 + 2, strip->height() / 2));
  EXPECT_EQ(Position(), 500);
  EXPECT_EQ(w_.Label7->text(), "500 mc");
  EXPECT_EQ(w_.Label6->text(), "Position 1");
  EXPECT_TRUE(strip->Marks()[1].Current);
  EXPECT_FALSE(strip->Marks()[0].Current);
  // beside the marks a click goes nowhere
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint((strip->Marks()[0].X + x500) / 2, 5));
  EXPECT_EQ(Position(), 500);

  // a key frame made at 250 gets its mark and the read-out names it at once
  w_.ScrollBar1->setSliderPosition(250);
  ClickLine(w_.ListBox2, 0);
  Type(w_.SpinEdit2, "10");
  ASSERT_EQ(w_.Doc.Tags.EditedTag.KeyFrameCount, 3);
  EXPECT_EQ(w_.Label6->text(), "Position 2");
  ASSERT_EQ(strip->Marks().size(), 3u);
  EXPECT_EQ(strip->Marks()[2].Time, 250);
  EXPECT_TRUE(strip->Marks()[2].Current);
  // and undo takes the mark away
  w_.NUndoClick();
  EXPECT_EQ(strip->Marks().size(), 2u);
  EXPECT_EQ(w_.Label6->text(), "(Nothing)");
}

TEST_F(AnimatePlaybackTest, ArrowKeysAndTheTimeField) {
  w_.ScrollBar1->setFocus();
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
    EXPECT_EQ(w_.Label7->text(), QString::number(s.position) + " mc");
  }
  // the keys act in a list too, and not in a text field
  ClickLine(w_.ListBox2, 1);
  QTest::keyClick(w_.ListBox2, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Position(), 10);
  EXPECT_EQ(w_.ChosenBoneLine(), 0) << "a move by the user chooses the first bone, as a scroll";
  w_.SpinEdit3->setFocus();
  QTest::keyClick(w_.SpinEdit3->Editor(), Qt::Key_Right);
  EXPECT_EQ(Position(), 10);

  // the time field follows the position and takes a typed time with Return
  EXPECT_EQ(w_.EditTime->text(), "10");
  struct Typed {
    const char* text;
    int position;
  } typed[] = {{"750", 750}, {" 20 ", 20}, {"abc", 20}, {"5000", 1000}, {"-4", 0}};
  for (const Typed& t : typed) {
    w_.EditTime->setFocus();
    w_.EditTime->selectAll();
    QTest::keyClicks(w_.EditTime, t.text);
    QTest::keyClick(w_.EditTime, Qt::Key_Return);
    EXPECT_EQ(Position(), t.position) << t.text;
  }
  QTest::keyClick(w_.EditTime, Qt::Key_Left);
  EXPECT_EQ(Position(), 0) << "the field keeps the arrows for its text";
  EXPECT_TRUE(dialogs_.Log.empty());
}

// Off at start, the views show the rest mesh; on, every view draws the mesh where
// ComputePose puts it, with the chosen bone's links red there.
TEST_F(AnimatePlaybackTest, PosedToggleDrawsThePosedVertices) {
  EXPECT_FALSE(w_.CheckPosed->isChecked());
  EXPECT_TRUE(w_.CheckPosed->isVisible());
  for (int i = 0; i < 3; ++i) QTest::mouseClick(w_.Button7, Qt::LeftButton);  // scale 6.75
  w_.ScrollBar1->setSliderPosition(500);  // key frame 1: bone 0 (0.25, 0, -1), bone 2 (0, 1.5, 0)

  // in the small model bones 0 to 2 make a ring that no root reaches, so nothing
  // turns: bone 1 ends where it starts here, and bones 0 and 2 become roots
  w_.Doc.Anim.SkinnedModel->Skeleton.Bones[1].EndVertex = 1;
  // the pose at 500, computed here on a copy of the model
  const TRig& rig = *w_.Doc.Anim.SkinnedModel;
  TRigPose expected = w_.Doc.Anim.Pose;
  for (int j = 0; j < 2; ++j)
    expected.BoneAngles[w_.Doc.Tags.EditedTag.KeyFrames[1].RotationBones()[j]] =
        w_.Doc.Tags.EditedTag.KeyFrames[1].RotationAngles()[j];
  ComputePose(rig, expected);
  ASSERT_NE(expected.PosedVertices[1], rig.Mesh.Vertices[1]);

  const QRgb kBlueBox = qRgb(0, 0, 255), kRedBox = qRgb(255, 0, 0);
  // the colour at the top left pixel of the box about p
  auto boxPixel = [&](const TVec3& p) {
    const TScreenPointF s = ModelToScreen(w_.CurrentTransform(), p);
    return w_.Image1->Picture.pixel(ToPixel(s.sx - 1), ToPixel(s.sy - 1));
  };
  for (int tab : {kFront, kLeft, kTop}) {
    SCOPED_TRACE(tab);
    w_.tbView->setCurrentIndex(tab);
    if (w_.CheckPosed->isChecked()) QTest::mouseClick(w_.CheckPosed, Qt::LeftButton);
    w_.Timer1Timer();
    // vertex 1 (turned by bone 2) moves in every one of these views
    EXPECT_EQ(boxPixel(w_.Doc.Anim.SkinnedModel->Mesh.Vertices[1]), kBlueBox);
    EXPECT_NE(boxPixel(expected.PosedVertices[1]), kBlueBox);

    QTest::mouseClick(w_.CheckPosed, Qt::LeftButton);  // draws at once
    ASSERT_TRUE(w_.CheckPosed->isChecked());
    EXPECT_EQ(boxPixel(expected.PosedVertices[1]), kBlueBox);
    EXPECT_NE(boxPixel(w_.Doc.Anim.SkinnedModel->Mesh.Vertices[1]), kBlueBox);
  }

  // bone 2 chosen: from the next frame on its vertex is red where the pose puts it
  ClickLine(w_.ListBox2, 1);
  w_.Timer1Timer();
  w_.Timer1Timer();
  EXPECT_EQ(boxPixel(expected.PosedVertices[1]), kRedBox);
  EXPECT_EQ(w_.Doc.Tags.EditedTag.KeyFrameCount, 2) << "showing the pose stores nothing";
}

}  // namespace

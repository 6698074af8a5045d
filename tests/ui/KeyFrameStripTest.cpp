// The key frame at the position, through the real strip and menu: Ctrl+C,
// Ctrl+V and Delete on the focused strip, a mark dragged with the mouse, and
// "Mirror key frame"; each is one step for Ctrl+Z, and the controls follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "app/animate/AnimationWindow.h"
#include "app/animate/KeyFrameStrip.h"
#include "files/RigFile.h"
#include "support/PopupMenu.h"
#include "support/ListLines.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const TBoneAngles& a, std::ostream* os) {
  *os << "{" << a.Angle1 << ", " << a.Angle2 << ", " << a.Angle3 << "}";
}

namespace {

// The small RIG model, body part "Arm" (bones 0 and 2): tag 0 of 1000 ms with
// key frames at 0 and 500 opened with Edit; tag 1 of 250 ms has none.
class KeyFrameStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = dir_.Path("small.RIG");
    TTempDir::Write(path, EncodeRig(SmallAnim()));
    ASSERT_TRUE(w_.StartAnimationMode(path, 2, std::string(MARLO_EXAMPLES) + "/Character.bmp"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    w_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
    EditTag(0);
    opened_ = w_.Doc.Tags().EditedTag;
  }

  void EditTag(int tag) {
    w_.bodyPartBox->setCurrentIndex(0);
    w_.tagList->setCurrentRow(tag);
    QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
    ASSERT_TRUE(w_.Doc.TagOpen());
  }

  TKeyFrameStrip* Strip() const { return w_.keyFrameStrip; }
  int X(int32_t time) const { return TStripGeometry{Strip()->width(), w_.positionBar->maximum()}.X(time); }
  int32_t TimeAt(int x) const { return TStripGeometry{Strip()->width(), w_.positionBar->maximum()}.TimeAt(x); }
  int Mid() const { return Strip()->height() / 2; }
  void ClickStrip(int x) { QTest::mouseClick(Strip(), Qt::LeftButton, {}, QPoint(x, Mid())); }
  void Drag(int from, int to) {
    QTest::mousePress(Strip(), Qt::LeftButton, {}, QPoint(from, Mid()));
    QTest::mouseMove(Strip(), QPoint((from + to) / 2, Mid()));
    QTest::mouseMove(Strip(), QPoint(to, Mid()));
    QTest::mouseRelease(Strip(), Qt::LeftButton, {}, QPoint(to, Mid()));
  }
  // A key as the window system sends it: to the focused control.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &w_, key, mods);
  }
  void TypeTime(const char* ms) {
    w_.timeField->setFocus();
    w_.timeField->selectAll();
    QTest::keyClicks(w_.timeField, ms);
    QTest::keyClick(w_.timeField, Qt::Key_Return);
  }
  void ClickMenuEntry(QAction* entry) {
    ClickPopupEntry(w_, *w_.popupMenu, entry);
  }

  int Position() const { return w_.positionBar->value(); }
  const TTag& Tag() const { return w_.Doc.Tags().EditedTag; }
  std::vector<int32_t> Times() const {
    std::vector<int32_t> times;
    for (int k = 0; k < Tag().KeyFrameCount; ++k) times.push_back(Tag().KeyFrames[k].Time);
    return times;
  }
  std::vector<TBoneAngles> Angles(int k) const {
    const auto a = Tag().KeyFrames[k].RotationAngles();
    return {a.begin(), a.end()};
  }
  std::vector<TBoneAngles> OpenedAngles(int k) const {
    const auto a = opened_.KeyFrames[k].RotationAngles();
    return {a.begin(), a.end()};
  }
  QString Fields() const { return w_.xoyField->Text() + " " + w_.yozField->Text() + " " + w_.xozField->Text(); }

  TTempDir dir_;
  ScriptedDialogs dialogs_;
  TAnimationWindow w_{dialogs_, TScreenSize{1024, 768}};
  TTag opened_;
};

TEST_F(KeyFrameStrip, CtrlCCtrlVAndDeleteOnTheStrip) {
  ClickStrip(X(500));
  ASSERT_EQ(Position(), 500);
  ASSERT_TRUE(Strip()->hasFocus()) << "a click gives the strip the keys";
  Key(Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(w_.Doc.CopiedKeyFrame());

  // at 250, where no key frame is, the copy makes one
  TypeTime("250");
  ClickStrip(X(250));  // beside the marks: the position stays, the strip takes the focus
  ASSERT_EQ(Position(), 250);
  ASSERT_TRUE(Strip()->hasFocus());
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500, 250}));
  EXPECT_EQ(Angles(2), OpenedAngles(1));
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 2");
  ASSERT_EQ(Strip()->Marks().size(), 3u);
  EXPECT_TRUE(Strip()->Marks()[2].Current);

  Key(Qt::Key_Delete);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500}));
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
  EXPECT_EQ(Strip()->Marks().size(), 2u);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500, 250})) << "the delete taken back";
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500})) << "the paste taken back";

  // Delete at 0: the key frame stays, at the rest; the fields show it
  ClickStrip(X(0));
  ASSERT_EQ(Position(), 0);
  ASSERT_EQ(w_.ChosenBoneLine(), 0);
  EXPECT_EQ(Fields(), "0 0 -57");
  Key(Qt::Key_Delete);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500}));
  EXPECT_EQ(Angles(0), (std::vector<TBoneAngles>(2)));
  EXPECT_EQ(Fields(), "0 0 0");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Angles(0), OpenedAngles(0));
  EXPECT_EQ(Fields(), "0 0 -57");

  // the keys are the strip's: in the time field Ctrl+C copies its text
  w_.timeField->setFocus();
  w_.timeField->selectAll();
  Key(Qt::Key_C, Qt::ControlModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(w_.Doc.CopiedKeyFrame()->Angles, OpenedAngles(1)) << "still the copy of 500";
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500}));
  EXPECT_TRUE(dialogs_.Log.empty());
}

// A paste where a tag without key frames cannot have one yet is refused as an
// angle typed there is: the message, and the position back at 0.
TEST_F(KeyFrameStrip, APasteBeforeTheKeyFrameAt0IsRefused) {
  ClickStrip(X(500));
  Key(Qt::Key_C, Qt::ControlModifier);
  QTest::mouseClick(w_.okButton, Qt::LeftButton);
  EditTag(1);
  TypeTime("100");
  ClickStrip(X(100));
  ASSERT_EQ(Position(), 100);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.Log.size(), 1u);
  EXPECT_EQ(dialogs_.Log[0].Text, kTagNotInitialized);
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(Tag().KeyFrameCount, 0);
  ClickStrip(X(0));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0}));
  EXPECT_EQ(Angles(0), OpenedAngles(1));
}

TEST_F(KeyFrameStrip, DraggingAMarkMovesItsKeyFrame) {
  const size_t steps = w_.Doc.History().Size();
  // to about 800: the time of that pixel
  const int32_t landed = TimeAt(X(800));
  ASSERT_NEAR(landed, 800, 5);
  Drag(X(500), X(800));
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, landed}));
  EXPECT_EQ(Position(), landed) << "the position goes with it";
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 1");
  EXPECT_EQ(Strip()->Marks()[1].X, X(800));

  Drag(X(landed), X(0));  // onto the key frame at 0
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, landed}));
  Drag(X(landed), Strip()->width() + 40);  // past the end: to the end
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 1000}));
  EXPECT_EQ(Position(), 1000);
  EXPECT_EQ(w_.positionLabel->text(), "1000 mc");
  Drag(X(0), X(300));  // the key frame at 0 stays there
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 1000}));
  EXPECT_EQ(Position(), 0) << "the press on its mark still moves the position";
  Drag(X(1000), X(1000) - 2);  // within 3 pixels: a click
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 1000}));
  EXPECT_EQ(Position(), 1000);
  Drag(X(250), X(600));  // beside the marks: nothing
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 1000}));
  EXPECT_EQ(Position(), 1000);
  EXPECT_EQ(w_.Doc.History().Size(), steps + 2);

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, landed}));
  EXPECT_EQ(Position(), landed);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, 500}));
  EXPECT_EQ(Position(), 500);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Times(), (std::vector<int32_t>{0, landed}));
  EXPECT_TRUE(dialogs_.Log.empty());
}

// The small rig lies on x = 0: bone 0 is its own mirror and, of the two bones
// from its start to its end, the lower one, bone 0, is bone 2's too.
TEST_F(KeyFrameStrip, MirrorKeyFrameFromTheMenu) {
  QAction* entry = w_.mirrorKeyFrameEntry;
  EXPECT_EQ(entry->text(), "Mirror key frame");
  EXPECT_EQ(w_.popupMenu->actions().back(), entry) << "after the other entries";
  TypeTime("250");
  ClickMenuEntry(entry);  // greyed: no key frame at 250
  EXPECT_FALSE(entry->isEnabled());
  EXPECT_EQ(Angles(1), OpenedAngles(1));

  ClickStrip(X(500));
  ClickLine(w_.boneList, 1);
  EXPECT_EQ(Fields(), "0 86 0");
  ClickMenuEntry(entry);
  EXPECT_TRUE(entry->isEnabled());
  const TBoneAngles bone0 = OpenedAngles(1)[0];  // {0.25, 0, -1}
  const TBoneAngles mirrored{bone0.Angle1, bone0.Angle2, -bone0.Angle3};
  EXPECT_EQ(Angles(1), (std::vector<TBoneAngles>{mirrored, mirrored}));
  EXPECT_EQ(Fields(), "14 0 57");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Angles(1), OpenedAngles(1));
  EXPECT_EQ(Fields(), "0 86 0");
  EXPECT_TRUE(dialogs_.Log.empty());
}

}  // namespace

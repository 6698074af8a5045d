// Undo and redo in the animation window, through the real keys and the popup
// menu's entries: the controls show the state taken back (the tag open or not,
// the lists and their chosen lines, the duration field and the bar, the labels
// and the angle fields), a number field hands the undo keys to the document,
// and Ctrl+S saves.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "app/animate/AnimationWindow.h"
#include "files/RigFile.h"
#include "platform/FileIo.h"
#include "support/PopupMenu.h"
#include "support/SampleModels.h"
#include "support/ListLines.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A window on the small RIG model, shown and active: body part "Arm" with the
// bones 0 and 2; tag 0 of 1000 ms with key frames at 0 and 500, tag 1 of 250 ms.
class AnimateUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    TAnimData anim;
    anim = SmallAnim();
    TTempDir::Write(rig_, EncodeRig(anim));
    ASSERT_TRUE(w_.StartAnimationMode(rig_, 2, std::string(MARLO_EXAMPLES) + "/Character.bmp"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
    w_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
  }

  // A key with Ctrl, sent as the window system would: to the focused control.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &w_, key, mods);
  }
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  // Typed over the whole text, one key at a time, with the focus in the field.
  void Type(TSpinEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  void EditTag(int tag) {
    w_.bodyPartBox->setCurrentIndex(0);
    w_.tagList->setCurrentRow(tag);
    Click(w_.editTagButton);
  }

  // What the window shows of the open tag: the duration field and the bar's
  // range, and while a tag is open the position, the bone line, the labels and,
  // with a bone chosen, its angles.
  QString Shown() const {
    const bool open = w_.animationGroup->isVisible();
    QString s = (open ? "open | " : "idle | ") + w_.durationField->Text() + " " +
                QString::number(w_.positionBar->maximum());
    if (!open) return s;
    s += " @" + QString::number(w_.positionBar->value()) + " | line " + QString::number(w_.ChosenBoneLine()) +
         " | " + w_.positionLabel->text() + " " + w_.keyFrameLabel->text();
    if (w_.ChosenBoneLine() >= 0)
      s += " | " + w_.xoyField->Text() + " " + w_.yozField->Text() + " " + w_.xozField->Text();
    return s;
  }

  // Whether the popup menu shows Undo and Redo enabled.
  std::pair<bool, bool> MenuEntries() {
    w_.popupMenu->popup(w_.mapToGlobal(QPoint(100, 100)));
    const std::pair<bool, bool> enabled{w_.undoEntry->isEnabled(), w_.redoEntry->isEnabled()};
    w_.popupMenu->hide();
    return enabled;
  }

  // A click on an entry of the open popup menu; a greyed entry does nothing.
  void ClickMenuEntry(QAction* entry) {
    ClickPopupEntry(w_, *w_.popupMenu, entry);
  }

  TTempDir dir_;
  const std::string rig_ = dir_.Path("small.RIG");
  ScriptedDialogs dialogs_;
  TAnimationWindow w_{dialogs_, TScreenSize{1024, 768}};
};

// A session of every kind of edit, taken back key by key to the window as it
// opened and made again to its end. An undo shows the window as it was when the
// edit was made (the place where it was made, the state before it), a redo as
// it was right after it; the saved file is the one of the session's end.
TEST_F(AnimateUndo, KeysWalkTheSessionBackAndForthAndTheControlsFollow) {
  struct Seen {
    QString shown;
    QStringList tagLines;
  };
  std::vector<Seen> before, after;
  const auto see = [&] { return Seen{Shown(), Lines(w_.tagList)}; };
  const auto edit = [&](const std::function<void()>& make) {
    before.push_back(see());
    make();
    after.push_back(see());
  };
  w_.bodyPartBox->setCurrentIndex(0);
  w_.tagList->setCurrentRow(0);
  edit([&] { Click(w_.editTagButton); });  // Edit tag 0
  w_.positionBar->setSliderPosition(500);
  ClickLine(w_.boneList, 1);
  edit([&] { Type(w_.yozField, "45"); });  // two keys, one edit
  edit([&] { Type(w_.durationField, "800"); });  // "8" pulls the bar down to 8
  w_.positionBar->setSliderPosition(250);
  ClickLine(w_.boneList, 0);
  edit([&] { Type(w_.xoyField, "-30"); });  // a key frame made at 250
  edit([&] { Click(w_.okButton); });         // OK
  edit([&] { Click(w_.addTagButton); });          // Add: tag 2
  const std::vector<uint8_t> saved = EncodeRig(w_.Doc.Anim());
  ASSERT_EQ(w_.Doc.History().Size(), after.size());
  ASSERT_EQ(after[1].shown, "open | 1000 1000 @500 | line 1 | 500 mc Position 1 | 0 45 0");
  ASSERT_EQ(after[2].shown, "open | 800 800 @8 | line 1 | 8 mc (Nothing) | 0 85 0");
  ASSERT_EQ(after[3].shown, "open | 800 800 @250 | line 0 | 250 mc Position 2 | -30 0 -57");
  ASSERT_EQ(after[5].tagLines.size(), 3);

  w_.boneList->setFocus();
  for (size_t i = after.size(); i-- > 0;) {
    Key(Qt::Key_Z);
    EXPECT_EQ(Shown(), before[i].shown) << "step " << i << " undone";
    EXPECT_EQ(Lines(w_.tagList), before[i].tagLines) << i;
  }
  EXPECT_FALSE(w_.Doc.CanUndo());
  EXPECT_TRUE(w_.tagGroup->isEnabled());
  EXPECT_EQ(ChosenLine(w_.tagList), 0) << "the tag line chosen for Edit";
  for (size_t i = 0; i < after.size(); ++i) {
    if (i % 2)
      Key(Qt::Key_Y);
    else
      Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Shown(), after[i].shown) << "step " << i << " redone";
    EXPECT_EQ(Lines(w_.tagList), after[i].tagLines) << i;
  }
  EXPECT_FALSE(w_.Doc.CanRedo());
  EXPECT_EQ(Lines(w_.boneList), (QStringList{"Bone 0", "Bone 2"}));
  EXPECT_EQ(EncodeRig(w_.Doc.Anim()), saved);
  EXPECT_TRUE(dialogs_.Log.empty());
}

// Undo of OK opens the tag again as it was, also after the body part choice
// and the bone line changed since.
TEST_F(AnimateUndo, UndoOfOkShowsTheTagOpenAgain) {
  EditTag(1);  // 250 ms, no key frames
  ClickLine(w_.boneList, 1);
  Type(w_.xozField, "12");
  const QString open = Shown();
  Click(w_.okButton);
  w_.bodyPartBox->setEditText("Ar");  // a text that is no body part: no tag lines
  ASSERT_EQ(LineCount(w_.tagList), 0);
  w_.boneList->setFocus();
  Key(Qt::Key_Z);
  EXPECT_EQ(Shown(), open);
  EXPECT_FALSE(w_.tagGroup->isEnabled());
  EXPECT_EQ(w_.bodyPartBox->currentText(), "Arm");
  EXPECT_EQ(Lines(w_.tagList), (QStringList{"Arm - Tag 0", "Arm - Tag 1"}));
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 1);
  // and OK again stores the same tag
  Click(w_.okButton);
  EXPECT_EQ(w_.Doc.Anim().Tag(0, 1)->KeyFrames[0].RotationAngles()[1].Angle3, DegreesToRadians(12));
}

// A number field does not undo its own text: Ctrl+Z there takes back the
// document's last edit, which is the whole number typed since the field was
// entered, and the field shows the text from before it. (The field's own undo
// would make a change of its own, an edit that leaves nothing to redo.)
TEST_F(AnimateUndo, ANumberFieldHandsTheUndoKeysToTheDocument) {
  EditTag(0);
  Type(w_.durationField, "1234");
  w_.xozField->setFocus();  // the field left: the typing ends
  Type(w_.durationField, "9");
  ASSERT_EQ(w_.Doc.History().Size(), 3u);
  ASSERT_TRUE(w_.durationField->hasFocus());
  Key(Qt::Key_Z);
  EXPECT_EQ(w_.durationField->Text(), "1234");
  EXPECT_EQ(w_.positionBar->maximum(), 1234);
  EXPECT_TRUE(w_.Doc.CanRedo());
  Key(Qt::Key_Z);
  EXPECT_EQ(w_.durationField->Text(), "1000");
  EXPECT_EQ(w_.positionBar->maximum(), 1000);
  EXPECT_TRUE(w_.animationGroup->isVisible()) << "the Edit before stays";
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w_.durationField->Text(), "1234");

  // an angle field alike: the key frame's angle comes back and the field shows it
  w_.positionBar->setSliderPosition(500);
  ClickLine(w_.boneList, 1);
  Type(w_.yozField, "45");
  Key(Qt::Key_Z);
  EXPECT_EQ(w_.yozField->Text(), "86");
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[1].Angle2, 1.5f);
  EXPECT_TRUE(w_.Doc.CanRedo());
  Key(Qt::Key_Y);
  EXPECT_EQ(w_.yozField->Text(), "45");
  EXPECT_TRUE(dialogs_.Log.empty());
}

// The body part box and the time field hand the undo keys on as well: their own
// undo would take back only their text.
TEST_F(AnimateUndo, TheBodyPartBoxAndTheTimeFieldHandTheUndoKeysOn) {
  EditTag(0);
  Type(w_.durationField, "1234");
  w_.timeField->setFocus();
  ASSERT_TRUE(w_.timeField->hasFocus());
  QTest::keyClicks(w_.timeField, "7");
  Key(Qt::Key_Z);
  EXPECT_EQ(w_.durationField->Text(), "1000");
  EXPECT_EQ(w_.positionBar->maximum(), 1000);
  Key(Qt::Key_Y);
  EXPECT_EQ(w_.durationField->Text(), "1234");

  Click(w_.okButton);  // OK
  ASSERT_FALSE(w_.animationGroup->isVisible());
  w_.bodyPartBox->setFocus();
  ASSERT_TRUE(w_.bodyPartBox->hasFocus());
  Key(Qt::Key_Z);
  EXPECT_TRUE(w_.animationGroup->isVisible()) << "the OK taken back";
  EXPECT_EQ(w_.durationField->Text(), "1234");
  Key(Qt::Key_Z);
  Key(Qt::Key_Z);
  ASSERT_FALSE(w_.animationGroup->isVisible()) << "back before the Edit";
  w_.bodyPartBox->setFocus();
  ASSERT_TRUE(w_.bodyPartBox->hasFocus());
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(w_.animationGroup->isVisible()) << "the Edit made again";
  EXPECT_TRUE(dialogs_.Log.empty());
}

TEST_F(AnimateUndo, MenuEntriesAreGreyedWhenThereIsNothingToTakeBackOrMakeAgain) {
  QStringList names;
  for (QAction* a : w_.popupMenu->actions()) names << (a->isSeparator() ? "-" : a->objectName());
  EXPECT_EQ(names, (QStringList{"N1", "N2", "-", "N4", "-", "NUndo", "NRedo", "-", "NCheckRig", "-", "NExportGltf",
                                "-", "NEditSkeleton", "-", "NSkeleton", "NShade", "-", "NMirrorKeyFrame"}));
  EXPECT_EQ(w_.popupMenu->actions()[2]->objectName(), "N3");

  EXPECT_EQ(MenuEntries(), std::make_pair(false, false));
  ClickMenuEntry(w_.redoEntry);  // greyed: nothing happens
  w_.bodyPartBox->setCurrentIndex(0);
  Click(w_.addTagButton);  // Add
  EXPECT_EQ(MenuEntries(), std::make_pair(true, false));
  ClickMenuEntry(w_.undoEntry);
  EXPECT_EQ(w_.Doc.Anim().TagCounts[0], 2);
  EXPECT_EQ(Lines(w_.tagList), (QStringList{"Arm - Tag 0", "Arm - Tag 1"}));
  EXPECT_FALSE(w_.animationGroup->isVisible());
  EXPECT_EQ(MenuEntries(), std::make_pair(false, true));
  ClickMenuEntry(w_.undoEntry);  // greyed
  EXPECT_EQ(w_.Doc.Anim().TagCounts[0], 2);
  ClickMenuEntry(w_.redoEntry);
  EXPECT_EQ(w_.Doc.Anim().TagCounts[0], 3);
  EXPECT_TRUE(w_.animationGroup->isVisible());
  EXPECT_EQ(MenuEntries(), std::make_pair(true, false));

  // a new edit after an undo: nothing left to redo
  Type(w_.durationField, "5");
  ClickMenuEntry(w_.undoEntry);
  Type(w_.durationField, "6");
  EXPECT_EQ(MenuEntries(), std::make_pair(true, false));
}

// The history keeps its budget: once it drops the oldest steps, the Undo entry
// tells it at the first step kept.
TEST_F(AnimateUndo, TheUndoEntryTellsWhenOlderStepsWereDropped) {
  const auto undoText = [&] {
    w_.popupMenu->popup(w_.mapToGlobal(QPoint(100, 100)));
    const QString text = w_.undoEntry->text();
    w_.popupMenu->hide();
    return text;
  };
  EditTag(1);
  ClickMenuEntry(w_.undoEntry);
  EXPECT_EQ(undoText(), "Undo") << "back at the start";
  ClickMenuEntry(w_.redoEntry);
  w_.Doc.SetUndoBudget(1);  // only the newest step stays
  Type(w_.durationField, "400");
  EXPECT_EQ(undoText(), "Undo");
  ClickMenuEntry(w_.undoEntry);
  EXPECT_EQ(undoText(), "Undo (older steps were dropped)");
  EXPECT_EQ(MenuEntries(), std::make_pair(false, true));
  EXPECT_TRUE(w_.animationGroup->isVisible()) << "the opening of the tag stays";
  ClickMenuEntry(w_.redoEntry);
  EXPECT_EQ(undoText(), "Undo");
}

// Ctrl+S is "Save model"; an undo after a save, saved again, gives the file of
// the state before the edit.
TEST_F(AnimateUndo, CtrlSSavesAndAnUndoAfterASaveGoesBackBeforeIt) {
  const std::vector<uint8_t> before = ReadWholeFile(rig_);
  EditTag(1);
  Type(w_.durationField, "400");
  Click(w_.okButton);
  w_.tagList->setFocus();
  Key(Qt::Key_S);
  const std::vector<uint8_t> saved = ReadWholeFile(rig_);
  EXPECT_EQ(saved, EncodeRig(w_.Doc.Anim()));
  ASSERT_NE(saved, before);
  Key(Qt::Key_Z);
  ASSERT_TRUE(w_.animationGroup->isVisible());
  Key(Qt::Key_S);
  EXPECT_EQ(ReadWholeFile(rig_), before);
  EXPECT_TRUE(dialogs_.Log.empty()) << "opened on a RIG file: saved there without a question";
}

}  // namespace

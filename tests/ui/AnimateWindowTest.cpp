// The animation window on a real display: start-up on RIG and SKS files, the tag
// and key frame controls with their messages, the read-outs, the frame and the
// menu. Dialogs are scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <climits>
#include <numbers>

#include "app/animate/AnimationWindow.h"
#include "app/About.h"
#include "app/ViewImage.h"
#include "app/OutputWindow.h"
#include "app/GltfExportFlow.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "support/KeyFrameArrays.h"
#include "support/SampleModels.h"
#include "support/ListLines.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/ModellerFrame.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const std::string kTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";
constexpr TScreenSize kScreen{1024, 768};

// Typed over the whole text, one key at a time, as the user does; an empty text
// is the whole text deleted.
void Type(TSpinEdit* field, const QString& text) {
  field->selectAll();
  if (text.isEmpty())
    QTest::keyClick(field, Qt::Key_Backspace);
  else
    QTest::keyClicks(field, text);
}

// A click on a number field's up or down arrow.
void ClickArrow(TSpinEdit* field, QStyle::SubControl arrow) {
  QStyleOptionSpinBox option;
  option.initFrom(field);
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                       QStyle::SC_SpinBoxEditField;
  option.frame = true;
  const QRect r = field->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, field);
  QTest::mouseClick(field, Qt::LeftButton, {}, r.center());
}

// The user drags the scroll bar's thumb to a position.
void Scroll(TAnimationWindow& w, int position) { w.positionBar->setSliderPosition(position); }

std::string WriteSmallRig(const TTempDir& dir) {
  TAnimData anim;
  anim = SmallAnim();
  const std::string path = dir.Path("small.RIG");
  TTempDir::Write(path, EncodeRig(anim));
  return path;
}

std::string WriteSmallSks(const TTempDir& dir) {
  TMesh mesh;
  TSkeleton skel;
  rigbuilder::SplitRig(rigbuilder::MakeRig(SmallRig()), mesh, skel);
  const std::string path = dir.Path("small.sks");
  TTempDir::Write(path, EncodeSks(TRig(mesh, skel)));
  return path;
}

// A window started on the small RIG model: body part "Arm" with the bones 0 and
// 2; tag 0 of 1000 ms with key frames at 0 and 500, tag 1 of 250 ms without.
class AnimateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w_.StartAnimationMode(WriteSmallRig(dir_), 2, kTexture));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w_));
  }

  void ChooseArm() { w_.bodyPartBox->setCurrentIndex(0); }
  void EditTag(int tag) {
    ChooseArm();
    w_.tagList->setCurrentRow(tag);
    QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
  }
  QString Angles() const {
    return w_.xoyField->Text() + " " + w_.yozField->Text() + " " + w_.xozField->Text();
  }

  TTempDir dir_;
  ScriptedDialogs dialogs_;
  TAnimationWindow w_{dialogs_, kScreen};
};

TEST_F(AnimateWindowTest, StartsOnARigFileIdleAndWithoutAQuestion) {
  EXPECT_TRUE(dialogs_.Log.empty());
  EXPECT_EQ(w_.geometry(), QRect(0, 0, 1024, 768));
  EXPECT_TRUE(w_.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(w_.palette().color(QPalette::Window), QColor(128, 128, 128));
  EXPECT_TRUE(w_.redrawTimer->isActive());
  EXPECT_EQ(w_.redrawTimer->interval(), 100);
  EXPECT_EQ(w_.Doc.ModelFileName(), dir_.Path("small.RIG"));
  EXPECT_TRUE(w_.Doc.AnimSkeletonFileName().empty());
  EXPECT_EQ(w_.Doc.Anim().ScriptIdentifier, "Hero");
  EXPECT_EQ(w_.View.CameraDistance, 10);

  ASSERT_EQ(w_.bodyPartBox->count(), 1);
  EXPECT_EQ(w_.bodyPartBox->itemText(0), "Arm");
  EXPECT_EQ(w_.bodyPartBox->currentText(), "");
  EXPECT_EQ(w_.ChosenBodyPart(), -1);
  EXPECT_EQ(LineCount(w_.tagList), 0);
  EXPECT_EQ(LineCount(w_.boneList), 0);
  EXPECT_TRUE(w_.tagGroup->isEnabled());
  EXPECT_FALSE(w_.animationGroup->isVisible());
  EXPECT_FALSE(w_.selectionGroup->isVisible());
  EXPECT_EQ(w_.viewTabs->currentIndex(), kFront);
  EXPECT_EQ(w_.viewImage->Picture.size(), QSize(1024 - 240, 768 - 65));

  QStringList tabs;
  for (int i = 0; i < w_.viewTabs->count(); ++i) tabs << w_.viewTabs->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Front", "Back", "Left", "Right", "Top", "Bottom",
                               "Perspective (OpenGL)"}));
  QStringList captions;
  for (QGroupBox* g : {w_.tagGroup, w_.animationGroup, w_.selectionGroup, w_.modeGroup})
    captions << g->title();
  for (QLabel* l :
       {w_.bodyPartsCaption, w_.tagsCaption, w_.durationCaption, w_.positionCaption, w_.keyFrameCaption,
        w_.boneCaption, w_.rotateCaption, w_.xoyCaption, w_.yozCaption, w_.xozCaption, w_.degreesCaption})
    captions << l->text();
  for (QPushButton* b : {w_.addTagButton, w_.editTagButton, w_.okButton, w_.exitAnimationButton})
    captions << b->text();
  EXPECT_EQ(captions, (QStringList{"Choose a tag", "Anumation", "Selection", "Mode", "Body parts:",
                                   "Tags:", "Duration (mc):", "Position:", "Key frame:",
                                   "Select bone:", "Rotate...", "XOY:", "YOZ:", "XOZ:", "degrees",
                                   "Add", "Edit", "OK", "Unable to exit animation"}));
  EXPECT_FALSE(w_.exitAnimationButton->isEnabled());
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
  EXPECT_EQ(w_.positionBar->minimum(), 0);
  EXPECT_EQ(w_.positionBar->maximum(), 100);
  EXPECT_EQ(w_.xoyField->Minimum, -180);
  EXPECT_EQ(w_.xoyField->Maximum, 180);
  EXPECT_EQ(w_.yozField->Minimum, INT_MIN);
  EXPECT_EQ(w_.durationField->Minimum, INT_MIN);

  QStringList items;
  for (QAction* a : w_.popupMenu->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Save model", "Exit", "-", "About MarloEngine SDK", "-", "Undo",
                                "Redo", "-", "Check rig", "-", "Export glTF...", "-", "Edit skeleton", "-",
                                "Skeleton", "Shade", "-", "Mirror key frame"}));
}

TEST_F(AnimateWindowTest, AddOpensAnEmptyTagAndOkStoresIt) {
  ChooseArm();
  EXPECT_EQ(Lines(w_.tagList), (QStringList{"Arm - Tag 0", "Arm - Tag 1"}));

  QTest::mouseClick(w_.addTagButton, Qt::LeftButton);
  EXPECT_TRUE(dialogs_.Log.empty());
  EXPECT_EQ(Lines(w_.tagList), (QStringList{"Arm - Tag 0", "Arm - Tag 1", "Arm - Tag 2"}));
  EXPECT_EQ(w_.Doc.Anim().TagCounts[0], 3);
  EXPECT_FALSE(w_.Doc.Anim().Tag(0, 2)) << "no record until the first OK";
  EXPECT_EQ(w_.Doc.Tags().CurrentTag, 2);
  EXPECT_FALSE(w_.tagGroup->isEnabled());
  EXPECT_TRUE(w_.animationGroup->isVisible());
  EXPECT_TRUE(w_.selectionGroup->isVisible());
  EXPECT_EQ(Lines(w_.boneList), (QStringList{"Bone 0", "Bone 2"}));
  EXPECT_EQ(w_.ChosenBoneLine(), -1);
  EXPECT_EQ(w_.durationField->Text(), "0") << "the duration field as it was";
  EXPECT_EQ(w_.positionBar->maximum(), 100);
  EXPECT_TRUE(w_.redrawTimer->isActive());

  QTest::mouseClick(w_.okButton, Qt::LeftButton);
  ASSERT_TRUE(w_.Doc.Anim().Tag(0, 2));
  EXPECT_EQ(w_.Doc.Anim().Tag(0, 2)->Duration, 100) << "the range as it stood";
  EXPECT_EQ(w_.Doc.Anim().Tag(0, 2)->KeyFrameCount, 0);
  EXPECT_TRUE(w_.tagGroup->isEnabled());
  EXPECT_FALSE(w_.animationGroup->isVisible());
  EXPECT_FALSE(w_.selectionGroup->isVisible());
  EXPECT_EQ(w_.positionBar->maximum(), 100) << "the field read 0 already: its text did not change";
  EXPECT_TRUE(w_.redrawTimer->isActive());
}

TEST_F(AnimateWindowTest, EditCopiesTheStoredTagAndOkReplacesIt) {
  EditTag(0);
  EXPECT_TRUE(dialogs_.Log.empty());
  EXPECT_EQ(w_.durationField->Text(), "1000");
  EXPECT_EQ(w_.positionBar->maximum(), 1000);
  ASSERT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2);
  // the working copy is edited, the stored tag only at OK
  ClickLine(w_.boneList, 1);
  Type(w_.yozField, "45");
  const TTag* stored = &*w_.Doc.Anim().Tag(0, 0);
  EXPECT_FLOAT_EQ(stored->KeyFrames[0].RotationAngles()[1].Angle2, 1.5f);
  EXPECT_FLOAT_EQ(w_.Doc.Tags().EditedTag.KeyFrames[0].RotationAngles()[1].Angle2, DegreesToRadians(45));
  w_.yozField->stepUp();  // the field's arrow is a change like a typed one
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrames[0].RotationAngles()[1].Angle2, DegreesToRadians(46));
  Type(w_.yozField, "45");

  QTest::mouseClick(w_.okButton, Qt::LeftButton);
  stored = &*w_.Doc.Anim().Tag(0, 0);
  EXPECT_EQ(stored->Duration, 1000);
  ASSERT_EQ(stored->KeyFrameCount, 2);
  EXPECT_EQ(stored->KeyFrames[0].RotationAngles()[1].Angle2, DegreesToRadians(45));
  EXPECT_EQ(BonesOf(stored->KeyFrames[1]), (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 0);
  EXPECT_EQ(w_.durationField->Text(), "0");
  EXPECT_EQ(w_.positionBar->maximum(), 0);
  EXPECT_EQ(w_.positionBar->value(), 0);
  // the bone list keeps its lines and its chosen line
  EXPECT_EQ(w_.ChosenBoneLine(), 1);

  // a stored tag without key frames puts its length back too
  EditTag(1);
  EXPECT_EQ(w_.durationField->Text(), "250");
  EXPECT_EQ(w_.positionBar->maximum(), 250);
}

// A stored tag shows its length when opened, with or without key frames, and OK
// stores that length again: also 0, where the field read "0" already and the range
// still ran to 100, and 65535, the longest a RIG file holds.
TEST_F(AnimateWindowTest, OpeningATagKeepsItsStoredLength) {
  std::vector<rigbuilder::TTagSpec> tags = SmallTags();
  for (int32_t duration : {0, 65535}) {
    SCOPED_TRACE(duration);
    tags[1].Tag.Duration = duration;
    const std::string path = dir_.Path("small.RIG");
    TTempDir::Write(path, rigbuilder::RigOf(SmallRig(), tags, "Hero"));
    ASSERT_TRUE(w_.StartAnimationMode(path, 2, kTexture));
    EditTag(1);  // no key frames
    EXPECT_EQ(w_.durationField->Text(), QString::number(duration));
    EXPECT_EQ(w_.positionBar->maximum(), duration);
    QTest::mouseClick(w_.okButton, Qt::LeftButton);
    EXPECT_EQ(w_.Doc.Anim().Tag(0, 1)->Duration, duration);
  }
  w_.popupMenu->findChild<QAction*>("N1")->trigger();
  TAnimData back;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(dir_.Path("small.RIG")), back));
  EXPECT_EQ(back.Tag(0, 1)->Duration, 65535);
  EXPECT_EQ(back.Tag(0, 0)->Duration, 1000);
  EXPECT_TRUE(dialogs_.Log.empty());
}

// The bar moved by the program, not by scrolling: the labels and the chosen bone's
// angles follow it, and an angle change lands where they say.
TEST_F(AnimateWindowTest, ReadOutsFollowEveryMoveOfTheBar) {
  EditTag(0);  // key frames at 0 and 500
  Scroll(w_, 800);
  EXPECT_EQ(Angles(), "14 0 -57");
  // a shorter duration pulls the position down to it
  w_.durationField->Editor()->setText("250");
  EXPECT_EQ(w_.positionBar->value(), 250);
  EXPECT_EQ(w_.positionLabel->text(), "250 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
  EXPECT_EQ(Angles(), "0 0 -57") << "the key frame at 500 lies beyond the new maximum";
  Type(w_.xozField, "-50");
  ASSERT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 3);
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrames[2].Time, 250);
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 2") << "the new key frame is named at once";
  EXPECT_EQ(Angles(), "0 0 -50");
  // onto a key frame's place
  w_.durationField->Editor()->setText("0");
  EXPECT_EQ(w_.positionLabel->text(), "0 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 0");
  EXPECT_EQ(Angles(), "0 0 -57");

  // OK brings the bar back to 0; opening the tag again names its key frame there
  w_.durationField->Editor()->setText("1000");
  Scroll(w_, 500);
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 1");
  QTest::mouseClick(w_.okButton, Qt::LeftButton);
  EXPECT_EQ(w_.positionBar->value(), 0);
  EXPECT_EQ(w_.positionLabel->text(), "0 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)") << "no tag is open";
  EditTag(0);
  EXPECT_EQ(w_.positionLabel->text(), "0 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 0");
  EXPECT_TRUE(dialogs_.Log.empty());
}

TEST_F(AnimateWindowTest, ChoosingRefusals) {
  QTest::mouseClick(w_.addTagButton, Qt::LeftButton);
  EXPECT_EQ(w_.focusWidget(), w_.bodyPartBox);
  w_.tagList->setFocus();
  QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
  EXPECT_EQ(w_.focusWidget(), w_.bodyPartBox);
  // a typed text that is no body part's name chooses none
  w_.bodyPartBox->setEditText("Ar");
  EXPECT_EQ(LineCount(w_.tagList), 0);
  QTest::mouseClick(w_.addTagButton, Qt::LeftButton);
  w_.bodyPartBox->setEditText("Arm");
  EXPECT_EQ(Lines(w_.tagList), (QStringList{"Arm - Tag 0", "Arm - Tag 1"}));
  w_.addTagButton->setFocus();
  QTest::mouseClick(w_.editTagButton, Qt::LeftButton);
  EXPECT_EQ(w_.focusWidget(), w_.tagList);
  EXPECT_EQ(dialogs_.Messages(),
            (std::vector<std::string>{"Choose a bodypart first!", "Choose a bodypart first!",
                                      "Choose a bodypart first!", "Choose a tag first!"}));
  EXPECT_EQ(w_.Doc.Anim().TagCounts[0], 2);
  EXPECT_TRUE(w_.tagGroup->isEnabled());
  EXPECT_FALSE(w_.animationGroup->isVisible());
}

// The angle fields refuse while the duration reads "0" (blanks aside) or no bone
// is chosen, and write "0" back; a tag without key frames takes its first angle
// only at position 0.
TEST_F(AnimateWindowTest, AngleRefusals) {
  EditTag(1);  // no key frames
  ClickLine(w_.boneList, 0);
  EXPECT_EQ(Angles(), "0 0 0");
  for (const char* duration : {"0", " 0 "}) {
    w_.durationField->Editor()->setText(duration);
    Type(w_.xoyField, "7");
    EXPECT_EQ(w_.xoyField->Text(), "0") << duration;
  }
  w_.durationField->Editor()->setText("1000");
  w_.boneList->clearSelection();
  Type(w_.xozField, "7");
  EXPECT_EQ(w_.xozField->Text(), "0");
  Scroll(w_, 300);
  ClickLine(w_.boneList, 1);  // scrolling chose line 0
  Type(w_.yozField, "7");
  EXPECT_EQ(w_.positionBar->value(), 0);
  // back at 0 the read-outs and the fields show position 0, where nothing is stored
  EXPECT_EQ(w_.positionLabel->text(), "0 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
  EXPECT_EQ(Angles(), "0 0 0");
  EXPECT_EQ(w_.ChosenBoneLine(), 1) << "the bone stays chosen";
  EXPECT_EQ(dialogs_.Messages(),
            (std::vector<std::string>{"Enter the duration first!", "Enter the duration first!",
                                      "Select a bone first!",
                                      "Tag is not initialized. Enter the zero position first!)."}));
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 0);

  // typing the refused value again is a change: at 0 it makes key frame 0, the bone
  // at 7 degrees and the other at 0, and "Key frame:" names it at once
  Type(w_.yozField, "7");
  ASSERT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 1);
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 0");
  EXPECT_EQ(dialogs_.Messages().size(), 4u);
  const TKeyFrame& first = w_.Doc.Tags().EditedTag.KeyFrames[0];
  EXPECT_EQ(first.Time, 0);
  EXPECT_EQ(BonesOf(first), (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(first.RotationAngles()[0], TBoneAngles{});
  EXPECT_EQ(first.RotationAngles()[1], (TBoneAngles{0, DegreesToRadians(7), 0}));
}

// An empty text counts as 0; a negative duration is refused and the range stays,
// as it does for a text that is no whole number.
TEST_F(AnimateWindowTest, DurationTextSetsTheRange) {
  EditTag(0);
  struct Case {
    const char* text;
    int maximum;
    bool refused;
  };
  const Case cases[] = {{"250", 250, false}, {"", 0, false},  {"-5", 0, true},
                        {"+40", 40, false},  {" 60 ", 60, false}, {"-1", 60, true},
                        {"12x", 60, false}, {"", 0, false}};
  for (const Case& c : cases) {
    dialogs_.Log.clear();
    w_.durationField->Editor()->setText(c.text);
    EXPECT_EQ(w_.positionBar->maximum(), c.maximum) << c.text;
    EXPECT_EQ(w_.positionBar->minimum(), 0);
    EXPECT_EQ(dialogs_.Messages(),
              c.refused ? std::vector<std::string>{kNegativeDuration} : std::vector<std::string>{})
        << c.text;
  }
  // a position above the new maximum moves down to it
  w_.durationField->Editor()->setText("1000");
  Scroll(w_, 800);
  w_.durationField->Editor()->setText("300");
  EXPECT_EQ(w_.positionBar->value(), 300);
}

// The number fields hold exactly what was typed, also after the focus has left
// them; the handlers read the text (nothing typed or a lone sign counts as 0)
// and the arrows step the number it reads as, "XOY:" within -180 to 180.
TEST_F(AnimateWindowTest, FieldsHoldWhatWasTyped) {
  w_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
  EditTag(0);
  Scroll(w_, 500);  // key frame 1, bone line 0
  const TBoneAngles& angles = w_.Doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[0];
  struct Case {
    TSpinEdit* field;
    const char* text;
    int stored;  // degrees, in the field's own angle
  };
  const Case cases[] = {{w_.xoyField, "200", 200}, {w_.xoyField, "-", 0},
                        {w_.yozField, " 5 ", 5},   {w_.xozField, "", 0},
                        {w_.xozField, "+", 0},     {w_.xoyField, "-181", -181}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.field->setFocus();
    Type(c.field, c.text);
    QTest::keyClick(c.field, Qt::Key_Return);
    w_.boneList->setFocus();  // the focus leaves the field
    ASSERT_FALSE(c.field->hasFocus());
    EXPECT_EQ(c.field->Text(), c.text);
    const float stored = c.field == w_.xoyField   ? angles.Angle1
                         : c.field == w_.yozField ? angles.Angle2
                                                   : angles.Angle3;
    EXPECT_EQ(stored, DegreesToRadians(c.stored)) << "nothing put back and stored again";
  }

  // an empty duration gives the range 0 to 0 and keeps it when the field is left
  w_.durationField->setFocus();
  Type(w_.durationField, "");
  w_.boneList->setFocus();
  EXPECT_EQ(w_.durationField->Text(), "");
  EXPECT_EQ(w_.positionBar->maximum(), 0);
  EXPECT_EQ(w_.positionLabel->text(), "0 mc");
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2);
  // " 0 " typed is the duration "0" of the angle check
  Type(w_.durationField, " 0 ");
  EXPECT_EQ(w_.durationField->Text(), " 0 ");
  Type(w_.yozField, "9");
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"Enter the duration first!"});

  // the arrow keys step the text's number; "XOY:" stops at 180, a typed 200 counts as 180
  Type(w_.durationField, "1000");
  Scroll(w_, 500);
  const struct {
    const char* text;
    Qt::Key key;
    const char* after;
  } steps[] = {{"179", Qt::Key_Up, "180"}, {"180", Qt::Key_Up, "180"},
               {"200", Qt::Key_Down, "179"}, {"-180", Qt::Key_Down, "-180"},
               {" 5", Qt::Key_Up, "6"}};
  for (const auto& st : steps) {
    Type(w_.xoyField, st.text);
    QTest::keyClick(w_.xoyField, st.key);
    EXPECT_EQ(w_.xoyField->Text(), st.after) << st.text;
    EXPECT_EQ(angles.Angle1, DegreesToRadians(WholeNumberOr0(st.after))) << st.text;
  }
  Type(w_.yozField, "2147483647");
  QTest::keyClick(w_.yozField, Qt::Key_Up);
  EXPECT_EQ(w_.yozField->Text(), "2147483647");
  // the arrow buttons themselves
  Type(w_.xoyField, "178");
  ClickArrow(w_.xoyField, QStyle::SC_SpinBoxUp);
  EXPECT_EQ(w_.xoyField->Text(), "179");
  ClickArrow(w_.xoyField, QStyle::SC_SpinBoxUp);
  ClickArrow(w_.xoyField, QStyle::SC_SpinBoxUp);
  EXPECT_EQ(w_.xoyField->Text(), "180");
  ClickArrow(w_.xoyField, QStyle::SC_SpinBoxDown);
  EXPECT_EQ(w_.xoyField->Text(), "179");
  EXPECT_EQ(angles.Angle1, DegreesToRadians(179));
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
}

// Whether a field shows the red frame of a text it does not take, all round.
bool FramedRed(QWidget* field) {
  const QImage image = field->grab().toImage();
  const int w = image.width(), h = image.height();
  for (const QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
    if (image.pixelColor(p) != QColor(255, 0, 0)) return false;
  return true;
}

// A field showing a text that is no whole number stores nothing from it, typed key
// by key: a red frame and a tip say so, and a whole number clears both. Meanwhile
// a change of another angle field stores what the program shows in it.
TEST_F(AnimateWindowTest, TextsThatAreNoWholeNumberStoreNothing) {
  w_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w_));
  EditTag(0);
  Scroll(w_, 500);  // key frame 1, bone line 0: 0.25 rad, 0, -1 rad, shown "14 0 -57"
  const TBoneAngles& angles = w_.Doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[0];
  const float kept1 = DegreesToRadians(14), kept3 = DegreesToRadians(-57);
  struct Case {
    TSpinEdit* field;
    const char* text;
    bool taken;
    TBoneAngles stored;
  };
  const Case cases[] = {
      {w_.xoyField, "abc", false, {0.25f, 0, -1}},               // the first key is not taken
      {w_.yozField, "5", true, {kept1, DegreesToRadians(5), kept3}},  // "XOY:" as shown
      {w_.xozField, "12.5", false, {kept1, DegreesToRadians(5), DegreesToRadians(12)}},
      {w_.xoyField, "20", true, {DegreesToRadians(20), DegreesToRadians(5), DegreesToRadians(12)}},
      {w_.yozField, "7,5", false, {DegreesToRadians(20), DegreesToRadians(7), DegreesToRadians(12)}},
      {w_.yozField, "-", true, {DegreesToRadians(20), 0, DegreesToRadians(12)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.field->setFocus();
    Type(c.field, c.text);
    EXPECT_EQ(c.field->Text(), c.text);
    EXPECT_EQ(FramedRed(c.field), !c.taken);
    EXPECT_EQ(c.field->toolTip(), c.taken ? "" : kWholeDegreesTip);
    EXPECT_EQ(angles, c.stored);
  }
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2);

  // the duration keeps its range; the time field goes nowhere
  Type(w_.durationField, "abc");
  EXPECT_EQ(w_.positionBar->maximum(), 1000);
  EXPECT_TRUE(FramedRed(w_.durationField));
  EXPECT_EQ(w_.durationField->toolTip(), kWholeMillisecondsTip);
  Type(w_.durationField, "250");
  EXPECT_EQ(w_.positionBar->maximum(), 250);
  EXPECT_FALSE(FramedRed(w_.durationField));
  EXPECT_EQ(w_.durationField->toolTip(), "");
  Scroll(w_, 100);
  w_.timeField->setFocus();
  w_.timeField->selectAll();
  QTest::keyClicks(w_.timeField, "1.5");
  QTest::keyClick(w_.timeField, Qt::Key_Return);
  EXPECT_EQ(w_.positionBar->value(), 100);
  EXPECT_TRUE(FramedRed(w_.timeField));
  EXPECT_EQ(w_.timeField->toolTip(), kWholeMillisecondsTip);
  EXPECT_TRUE(dialogs_.Log.empty());
}

TEST_F(AnimateWindowTest, ScrollAndBoneClickReadOuts) {
  EditTag(0);
  Scroll(w_, 500);
  EXPECT_EQ(w_.positionLabel->text(), "500 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 1");
  EXPECT_EQ(w_.ChosenBoneLine(), 0) << "scrolling chooses the first bone";
  // key frame 1, bone 0: 0.25 rad, 0, -1 rad in whole degrees
  EXPECT_EQ(Angles(), "14 0 -57");
  ClickLine(w_.boneList, 1);
  EXPECT_EQ(Angles(), "0 86 0");
  Scroll(w_, 250);
  EXPECT_EQ(w_.positionLabel->text(), "250 mc");
  EXPECT_EQ(w_.keyFrameLabel->text(), "(Nothing)");
  EXPECT_EQ(Angles(), "7 0 -57") << "whole degrees interpolated: 0 and 14 give 7";
  Scroll(w_, 900);
  EXPECT_EQ(Angles(), "14 0 -57") << "past the last key frame, the last key frame";
  Scroll(w_, 0);
  EXPECT_EQ(w_.keyFrameLabel->text(), "Position 0");
  EXPECT_TRUE(dialogs_.Log.empty()) << "read-outs show no message and store nothing";
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2);
}

// 0 degrees at 0 and 90 at 1000: the bone shows 22 at 250 (22.5 to the even
// neighbour); a key frame made there holds pi/8 as a float, just above 22.5 degrees.
TEST_F(AnimateWindowTest, HalfwayDegreesGoToTheEvenNeighbour) {
  ChooseArm();
  QTest::mouseClick(w_.addTagButton, Qt::LeftButton);
  Type(w_.durationField, "1000");
  ClickLine(w_.boneList, 0);
  Type(w_.yozField, "1");  // key frame 0
  Scroll(w_, 1000);
  Type(w_.xoyField, "90");
  ASSERT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 2);
  EXPECT_EQ(w_.Doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[0],
            (TBoneAngles{DegreesToRadians(90), DegreesToRadians(1), 0}));
  Scroll(w_, 250);
  EXPECT_EQ(Angles(), "22 1 0");
  ClickLine(w_.boneList, 1);
  Type(w_.xozField, "5");  // a key frame at 250 for bone 2; bone 0 interpolated in radians
  ASSERT_EQ(w_.Doc.Tags().EditedTag.KeyFrameCount, 3);
  EXPECT_FLOAT_EQ(w_.Doc.Tags().EditedTag.KeyFrames[2].RotationAngles()[0].Angle1,
                  float(std::numbers::pi / 8));
  ClickLine(w_.boneList, 0);
  EXPECT_EQ(Angles(), "23 1 0");
}

TEST_F(AnimateWindowTest, FrameDrawsTheRestModelWithTheChosenBone) {
  EditTag(0);
  Scroll(w_, 500);  // poses the model: bone 0 at 0.25 rad
  ClickLine(w_.boneList, 1);  // bone 2, linking vertex 1
  w_.OnRedrawTimer();
  w_.OnRedrawTimer();
  EXPECT_NE(w_.Doc.Anim().Pose.BoneAngles[0], TBoneAngles{});
  const QImage& img = w_.viewImage->Picture;
  const TViewTransform t = w_.CurrentTransform();
  const TRig& model = *w_.Doc.Anim().SkinnedModel;
  for (int v = 0; v < 3; ++v) {
    const TScreenPointF s = ModelToScreen(t, model.Mesh.Vertices[v]);  // the rest position
    EXPECT_EQ(img.pixel(ToPixel(s.sx - 1), ToPixel(s.sy - 1)) & 0xFFFFFF, v == 1 ? 0xFF0000u : 0x0000FFu)
        << v;
  }
  // bone 2 runs up from the origin, red, over bone 0 (black, drawn first)
  const TScreenPointF mid = ModelToScreen(t, {0, 0, 1});
  EXPECT_EQ(img.pixel(ToPixel(mid.sx), ToPixel(mid.sy)) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(AnimateWindowTest, ZoomedScaleIsTheOneSaved) {
  const float scale = w_.Doc.Anim().SkinnedModel->Mesh.Scale;
  for (int i = 0; i < 3; ++i) QTest::mouseClick(w_.zoomInButton, Qt::LeftButton);
  QTest::mouseClick(w_.panLeftButton, Qt::LeftButton);
  QTest::mouseClick(w_.panDownButton, Qt::LeftButton);
  EXPECT_EQ(w_.View.PanX, 20);
  EXPECT_EQ(w_.View.PanY, -20);
  EXPECT_FLOAT_EQ(w_.Doc.Anim().SkinnedModel->Mesh.Scale, scale * 3.375f);
  // opened on a RIG file, "Save model" writes back there without a question
  QAction* save = w_.popupMenu->findChild<QAction*>("N1");
  ASSERT_NE(save, nullptr);
  save->trigger();
  EXPECT_TRUE(dialogs_.Log.empty());
  TAnimData back;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(dir_.Path("small.RIG")), back));
  EXPECT_EQ(back.SkinnedModel->Mesh.Scale, w_.Doc.Anim().SkinnedModel->Mesh.Scale);
  EXPECT_EQ(back.ScriptIdentifier, "Hero");
}

// "Export glTF..." sits below a separator of its own; it asks for the name,
// appends ".glb", asks before overwriting and writes the window's model.
TEST_F(AnimateWindowTest, ExportGltfAsksForTheNameAndWritesTheModel) {
  const QList<QAction*> all = w_.popupMenu->actions();
  QAction* const exportEntry = w_.popupMenu->findChild<QAction*>("NExportGltf");
  const qsizetype at = all.indexOf(exportEntry);
  ASSERT_GE(at, 1);
  EXPECT_TRUE(all[at - 1]->isSeparator());
  EXPECT_EQ(exportEntry->text(), "Export glTF...");

  const std::vector<uint8_t> want = EncodeGltf(w_.Doc.Anim(), *w_.AnimTexture);
  ASSERT_GT(want.size(), 12u);
  const std::string path = dir_.Path("out.glb");
  dialogs_.SaveAnswers = {dir_.Path("out"), std::nullopt, path, path};
  dialogs_.YesNoAnswers = {false, true};
  exportEntry->trigger();  // a new file: no question
  EXPECT_EQ(ReadWholeFile(path), want);
  TTempDir::Write(path, {'o', 'l', 'd'});
  exportEntry->trigger();  // cancelled
  exportEntry->trigger();  // No
  EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  exportEntry->trigger();  // Yes
  EXPECT_EQ(ReadWholeFile(path), want);
  ASSERT_EQ(dialogs_.Log.size(), 6u);
  for (const size_t i : {0, 1, 2, 4}) {
    EXPECT_EQ(dialogs_.Log[i].Kind, "SaveFile");
    EXPECT_EQ(dialogs_.Log[i].Text, "glTF binary *.glb|*.glb");
  }
  for (const size_t i : {3, 5}) {
    EXPECT_EQ(dialogs_.Log[i].Kind, "YesNo");
    EXPECT_EQ(dialogs_.Log[i].Text, "Overwrite existing file?");
    EXPECT_EQ(dialogs_.Log[i].Caption, "Save");
  }

  // a model the form cannot hold is refused before any dialog, with the reason
  rigbuilder::TRigSpec flat = SmallRig();
  flat.Faces.clear();
  flat.TexFaces.clear();
  const std::string flatPath = dir_.Path("flat.RIG");
  TTempDir::Write(flatPath, rigbuilder::RigOf(flat, SmallTags(), "Hero"));
  ASSERT_TRUE(w_.StartAnimationMode(flatPath, 2, kTexture));
  dialogs_.Log.clear();
  exportEntry->trigger();
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"The model has no triangles to export."});
  EXPECT_EQ(dialogs_.Log.size(), 1u);
}

TEST_F(AnimateWindowTest, ExitEndsAtOnceAndAboutIsModal) {
  EditTag(0);
  QSignalSpy exits(&w_, &TAnimationWindow::ExitRequested);
  w_.popupMenu->findChild<QAction*>("N2")->trigger();
  EXPECT_EQ(exits.count(), 1);
  EXPECT_TRUE(dialogs_.Log.empty()) << "no question, nothing saved";

  TAboutBox about;
  w_.AboutBox = &about;
  bool shown = false;
  QTimer::singleShot(0, &about, [&] {
    shown = about.isVisible() && about.isModal();
    QTest::keyClick(&about, Qt::Key_Return);
  });
  w_.popupMenu->findChild<QAction*>("N4")->trigger();
  EXPECT_TRUE(shown);
}

TEST_F(AnimateWindowTest, PerspectiveTabOwnsTheOutputWindowWhileChosen) {
  TOutputWindow gl;
  w_.OutputWindow = &gl;
  for (int entry = 0; entry < 2; ++entry) {
    w_.viewTabs->setCurrentIndex(kPerspective);
    ASSERT_TRUE(w_.AnimPerspectiveActive) << dialogs_.Messages().size();
    EXPECT_TRUE(gl.isVisible());
    EXPECT_TRUE(gl.HasContext());
    EXPECT_EQ(gl.geometry(),
              QRect(0, 768 - w_.viewImage->height(), w_.viewImage->width(), w_.viewImage->height()));
    w_.OnRedrawTimer();
    // the perspective frame poses the model; the orthographic ones never do
    EXPECT_EQ(w_.Doc.Anim().Pose.PosedVertices.size(), w_.Doc.Anim().SkinnedModel->Mesh.Vertices.size());
    // the camera buttons move the camera here, not the pan
    QTest::mouseClick(w_.zoomInButton, Qt::LeftButton);
    QTest::mouseClick(w_.panRightButton, Qt::LeftButton);
    w_.viewTabs->setCurrentIndex(kTop);
    EXPECT_FALSE(w_.AnimPerspectiveActive);
    EXPECT_FALSE(gl.isVisible());
    EXPECT_FALSE(gl.HasContext());
  }
  EXPECT_EQ(w_.View.CameraDistance, 8);
  EXPECT_FLOAT_EQ(w_.View.CameraAzimuth, -0.6f);
  EXPECT_EQ(w_.View.PanX, 0);
  w_.OutputWindow = nullptr;
}

// A locale with other digits and another minus sign changes nothing in the
// fields: the handlers read what the fields show.
TEST(AnimateLocale, FieldsShowAndReadPlainDigits) {
  TTempDir dir;
  ScriptedDialogs dialogs;
  QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
  TAnimationWindow w(dialogs, kScreen);
  QLocale::setDefault(QLocale::c());
  ASSERT_TRUE(w.StartAnimationMode(WriteSmallRig(dir), 2, kTexture));
  w.bodyPartBox->setCurrentIndex(0);
  w.tagList->setCurrentRow(0);
  w.OnEditTag();
  EXPECT_EQ(w.durationField->Text(), "1000");
  EXPECT_EQ(w.positionBar->maximum(), 1000);
  w.positionBar->setSliderPosition(500);
  EXPECT_EQ(w.xozField->Text(), "-57");
  w.xozField->stepDown();
  EXPECT_EQ(w.Doc.Tags().EditedTag.KeyFrames[1].RotationAngles()[0].Angle3, DegreesToRadians(-58));
}

// ---- start-up on other files

// Asks for the identifier once the body part choice is filled.
class TIdentifierDialogs : public ScriptedDialogs {
 public:
  const QComboBox* Box = nullptr;
  std::vector<int> BodyPartsAtQuestion;
  std::string InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultText) override {
    if (Box) BodyPartsAtQuestion.push_back(Box->count());
    return ScriptedDialogs::InputBox(caption, prompt, defaultText);
  }
};

TEST(AnimateStartUp, OnAnSksFileAsksForTheIdentifierUntilItFits) {
  TTempDir dir;
  TIdentifierDialogs dialogs;
  dialogs.InputAnswers = {"Held\xE2\x98\x83", "H\xC3\xA9ros"};  // a snowman; then an e acute
  TAnimationWindow w(dialogs, kScreen);
  dialogs.Box = w.bodyPartBox;
  ASSERT_TRUE(w.StartAnimationMode(WriteSmallSks(dir), 1, kTexture));
  // the first frame is drawn at once, not a tick later: the mesh's blue boxes are there
  int blue = 0;
  const QImage& picture = w.viewImage->Picture;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) blue += picture.pixel(x, y) == qRgb(0, 0, 255);
  EXPECT_GT(blue, 0);
  EXPECT_EQ(dialogs.BodyPartsAtQuestion, (std::vector<int>{1, 1}));
  ASSERT_EQ(dialogs.Log.size(), 3u);
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(dialogs.Log[i].Kind, "InputBox");
    EXPECT_EQ(dialogs.Log[i].Caption, "Automation-object");
    EXPECT_EQ(dialogs.Log[i].Text, "Enter the VBScript model identifier!");
  }
  EXPECT_EQ(dialogs.Log[1].Text, kIdentifierNotLatin1);
  EXPECT_EQ(w.Doc.Anim().ScriptIdentifier, "H\xE9ros");
  EXPECT_EQ(w.Doc.AnimSkeletonFileName(), dir.Path("small.sks"));
  EXPECT_TRUE(w.Doc.ModelFileName().empty());
  for (int p = 0; p < 256; ++p) EXPECT_EQ(w.Doc.Anim().TagCounts[p], 0);

  // the first "Save model" asks for the file; the identifier goes into it
  dialogs.SaveAnswers = {dir.Path("hero")};
  w.OnSaveModel();
  EXPECT_EQ(w.Doc.ModelFileName(), dir.Path("hero.RIG"));
  TAnimData back;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(dir.Path("hero.RIG")), back));
  EXPECT_EQ(back.ScriptIdentifier, "H\xE9ros");
}

TEST(AnimateStartUp, CancelledIdentifierIsEmpty) {
  TTempDir dir;
  ScriptedDialogs dialogs;
  dialogs.InputAnswers = {ScriptedDialogs::DefaultMarker};
  TAnimationWindow w(dialogs, kScreen);
  ASSERT_TRUE(w.StartAnimationMode(WriteSmallSks(dir), 1, kTexture));
  EXPECT_EQ(w.Doc.Anim().ScriptIdentifier, "");
  EXPECT_TRUE(w.isVisible());
}

// A file the readers refuse, or a texture that cannot be read: the message,
// then no model, no window, no frame.
TEST(AnimateStartUp, RefusedFilesLeaveNoModelToDraw) {
  TTempDir dir;
  const std::string sks = WriteSmallSks(dir), rig = WriteSmallRig(dir);
  struct Case {
    std::string file;
    uint8_t mode;
    std::string texture, message;
  };
  const Case cases[] = {{sks, 2, kTexture, "Wrong MarloEngine Model file!"},
                        {rig, 1, kTexture, "Wrong Skinned Skeleton file!"},
                        {dir.Path("none.RIG"), 2, kTexture, "File not found"},
                        {rig, 2, dir.Path("none.bmp"), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.texture);
    ScriptedDialogs dialogs;
    TAnimationWindow w(dialogs, kScreen);
    EXPECT_FALSE(w.StartAnimationMode(c.file, c.mode, c.texture));
    ASSERT_EQ(dialogs.Log.size(), 1u) << "one message and no question";
    EXPECT_EQ(dialogs.Log[0].Kind, "Message");
    if (!c.message.empty()) {
      EXPECT_EQ(dialogs.Log[0].Text, c.message);
    }
    EXPECT_EQ(w.Doc.Anim().SkinnedModel, nullptr);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.redrawTimer->isActive());
    w.OnRedrawTimer();
    w.viewTabs->setCurrentIndex(kBack);
    w.OnViewButton(kZoomIn);
    w.OnSaveModel();
    EXPECT_EQ(dialogs.Log.size(), 1u);
  }
}

// The example RIG file opens as a new user would open it.
TEST(AnimateStartUp, ExampleCharacterOpensWithItsTags) {
  ScriptedDialogs dialogs;
  TAnimationWindow w(dialogs, kScreen);
  ASSERT_TRUE(w.StartAnimationMode(std::string(MARLO_EXAMPLES) + "/Character.RIG", 2, kTexture));
  EXPECT_TRUE(dialogs.Log.empty());
  w.bodyPartBox->setCurrentIndex(1);
  EXPECT_EQ(Lines(w.tagList), QStringList{"Arms - Tag 0"});
  w.tagList->setCurrentRow(0);
  QTest::mouseClick(w.editTagButton, Qt::LeftButton);
  EXPECT_EQ(Lines(w.boneList), (QStringList{"Bone 2", "Bone 3", "Bone 4", "Bone 5"}));
  Scroll(w, 500);
  EXPECT_EQ(w.keyFrameLabel->text(), "Position 1");
  w.OnRedrawTimer();
  EXPECT_FLOAT_EQ(w.Doc.Anim().Pose.BoneAngles[4].Angle2, DegreesToRadians(150));
}

}  // namespace

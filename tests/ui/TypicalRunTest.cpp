// The whole typical run through the real windows, from the MSH mesh to the RIG
// file: clicks, rectangles and typing on the widgets, dialogs scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "app/animate/AnimationWindow.h"
#include "app/ConnectList.h"
#include "app/ViewImage.h"
#include "files/RigFile.h"
#include "app/Program.h"
#include "app/modeller/ModellerWindow.h"
#include "platform/FileIo.h"
#include "support/RigBuilder.h"
#include "support/KeyFrameArrays.h"
#include "support/ListLines.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

const std::string kExampleMesh = std::string(MARLO_EXAMPLES) + "/Character.MSH";
const std::string kExampleTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";

// The cast drops the fraction, so a click lands up to one pixel off the exact place of p. The
// transform is read at each call, so the pixel holds just for the view shown at that moment.
QPoint Pixel(const TModellerWindow& w, const TVec3& p) {
  const TScreenPointF s = ModelToScreen(w.CurrentTransform(), p);
  return {int(s.sx), int(s.sy)};
}

// A selection rectangle dragged over the view from one corner to the other.
void Drag(TModellerWindow& w, QPoint from, QPoint to) {
  QTest::mousePress(w.viewImage, Qt::LeftButton, {}, from);
  QTest::mouseMove(w.viewImage, (from + to) / 2);
  QTest::mouseMove(w.viewImage, to);
  QTest::mouseRelease(w.viewImage, Qt::LeftButton, {}, to);
}

// The same d goes to both axes, so calls with -6 and 6 give opposite corners of a square: around
// (100, 200) they are (94, 194) and (106, 206).
QPoint Around(QPoint p, int d) { return p + QPoint(d, d); }

void Type(QWidget* field, const QString& text) {
  // keyClicks types at the cursor and leaves the old text in place. A spin box is never empty
  // here, so its text is selected first and the typed number replaces it.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
  QTest::keyClicks(field, text);
}

TEST(TypicalRun, FromTheMeshToASavedRigFile) {
  TTempDir dir;
  ScriptedDialogs dialogs;
  // The answers stand in the order the dialogs ask for them: the mesh first, then its texture.
  dialogs.OpenAnswers = {kExampleMesh, kExampleTexture};
  dialogs.InputAnswers = {"1.8"};
  TProgram program(dialogs, {1024, 768});
  TModellerWindow& w = program.Modeller;
  ASSERT_EQ(program.Start().Kind, TStartUpResult::kModeller);
  w.show();
  w.activateWindow();
  // Qt gives keyboard focus just to widgets of the active window, so the hasFocus checks below
  // would fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  // two skeleton vertices clicked in the Front view, x box focused: the hips and the neck
  const TVec3 hips{0, 0, 0.9f}, neck{0, 0, 1.46f};
  // Each round opens the form, fills it by a click in the view and accepts it. The order fixes the
  // numbers used later: hips is vertex 0, neck is vertex 1.
  for (const TVec3& p : {hips, neck}) {
    QTest::mouseClick(w.addVertexButton, Qt::LeftButton);
    ASSERT_TRUE(w.EditPanel().xField->hasFocus());
    QTest::mouseClick(w.viewImage, Qt::LeftButton, {}, Pixel(w, p));
    QTest::mouseClick(w.EditPanel().okButton, Qt::LeftButton);
  }
  ASSERT_EQ(w.Doc.Rig().Skeleton.SkelVertexCount, 2);
  // The model length that one pixel covers: at a scale of 200 it is 0.005, and the tolerance below
  // is then 0.0075.
  const float pixel = 1 / w.Doc.Rig().Mesh.Scale;
  for (int i = 0; i < 2; ++i) {
    const TVec3 want = i == 0 ? hips : neck;
    EXPECT_NEAR(w.Doc.Rig().Skeleton.SkelVertices[i].x, want.x, 1.5f * pixel);
    // A click in the Front view gives x and z alone, so y has no rounding to allow for and must be
    // exactly 0.
    EXPECT_EQ(w.Doc.Rig().Skeleton.SkelVertices[i].y, 0);
    EXPECT_NEAR(w.Doc.Rig().Skeleton.SkelVertices[i].z, want.z, 1.5f * pixel);
  }

  // a bone from the hips to the neck linking the torso (start box, end box, then
  // the connect list with OR)
  QTest::mouseClick(w.addBoneButton, Qt::LeftButton);
  ASSERT_TRUE(w.EditPanel().startVertexBox->hasFocus());
  // The focused control decides what a rectangle fills. The start box has the focus from the
  // opening of the form; the end box and the connect list must be given it before their drags. The
  // square is laid around the stored vertex, which can differ from hips by the rounding of the
  // click.
  Drag(w, Around(Pixel(w, w.Doc.Rig().Skeleton.SkelVertices[0]), -6),
       Around(Pixel(w, w.Doc.Rig().Skeleton.SkelVertices[0]), 6));
  w.EditPanel().endVertexBox->setFocus();
  Drag(w, Around(Pixel(w, w.Doc.Rig().Skeleton.SkelVertices[1]), -6),
       Around(Pixel(w, w.Doc.Rig().Skeleton.SkelVertices[1]), 6));
  ASSERT_EQ(w.EditPanel().startVertexBox->currentIndex(), 0);
  ASSERT_EQ(w.EditPanel().endVertexBox->currentIndex(), 1);
  w.EditPanel().connectList->setFocus();
  ASSERT_TRUE(w.EditPanel().operationButtons[1]->isChecked());  // OR
  // The heights 1.45 and 0.97 keep the rectangle between the neck at 1.46 and the hips at 0.9.
  Drag(w, Pixel(w, {0.2f, 0, 1.45f}), Pixel(w, {-0.2f, 0, 0.97f}));
  ASSERT_GT(w.EditPanel().connectList->model()->rowCount(), 0);
  QTest::mouseClick(w.EditPanel().okButton, Qt::LeftButton);
  ASSERT_EQ(w.Doc.Rig().Skeleton.BoneCount, 1);
  const std::vector<uint16_t> links = rigbuilder::LinksOf(w.Doc.Rig().Skeleton, 0);
  // The corners were cut to whole pixels, so a linked vertex may lie up to one pixel beyond the
  // heights asked for.
  for (uint16_t v : links) {
    EXPECT_GE(w.Doc.Rig().Mesh.Vertices[v].z, 0.97f - pixel);
    EXPECT_LE(w.Doc.Rig().Mesh.Vertices[v].z, 1.45f + pixel);
  }

  // a body part, assigned to the bone by typing its name
  QTest::mouseClick(w.bodyPartsButton, Qt::LeftButton);
  // The name is asked for during the click on the next line, so the answer must be in place before
  // it.
  dialogs.InputAnswers = {"Torso"};
  QTest::mouseClick(w.addBodyPartButton, Qt::LeftButton);
  ClickLine(w.bodyPartBoneList, 0);
  w.bodyPartBox->lineEdit()->selectAll();
  QTest::keyClicks(w.bodyPartBox->lineEdit(), "Torso");
  QTest::mouseClick(w.hideBodyPartsButton, Qt::LeftButton);
  // The skeleton counts body parts from 1, so the first one is 1 here, while the animation
  // window's choice and the tag counts below start at 0.
  ASSERT_EQ(w.Doc.Rig().Skeleton.BoneBodyPart[0], 1);

  // "Animate": Yes, the file name, then the identifier
  dialogs.YesNoAnswers = {true};
  // The name has no ending; the file read back below is hero.RIG, so saving adds it.
  dialogs.SaveAnswers = {dir.Path("hero")};
  dialogs.InputAnswers = {"Hero"};
  QTest::mouseClick(w.animateButton, Qt::LeftButton);
  ASSERT_NE(program.Animation, nullptr);
  TAnimationWindow& a = *program.Animation;
  ASSERT_TRUE(a.isVisible());
  a.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a));

  // the body part, a new tag of 1000 ms, the bone at 30 degrees at 0 and -45 at 500
  a.bodyPartBox->setFocus();
  QTest::keyClicks(a.bodyPartBox, "Torso");
  ASSERT_EQ(a.ChosenBodyPart(), 0);
  QTest::mouseClick(a.addTagButton, Qt::LeftButton);
  Type(a.durationField, "1000");
  ClickLine(a.boneList, 0);
  Type(a.xoyField, "30");
  // setSliderPosition acts as a move of the slider and also sends actionTriggered, which setValue
  // does not.
  a.positionBar->setSliderPosition(500);
  EXPECT_EQ(a.positionLabel->text(), "500 mc");
  EXPECT_EQ(a.xoyField->Text(), "30") << "the previous key frame's angle";
  // No button adds a key frame: typing an angle at 500 makes the second one, and the 30 typed at 0
  // stays in the first.
  Type(a.xoyField, "-45");
  QTest::mouseClick(a.okButton, Qt::LeftButton);

  dialogs.SaveAnswers = {dir.Path("hero")};
  a.popupMenu->findChild<QAction*>("N1")->trigger();
  // The streamed front() is evaluated just when the check fails, so it is not called on an empty
  // list.
  EXPECT_TRUE(dialogs.Messages().empty()) << dialogs.Messages().front();

  TAnimData rig;
  // The file is parsed back from disk, and the comparisons with the modeller's rig are exact:
  // saving must not round a coordinate.
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(dir.Path("hero.RIG")), rig));
  EXPECT_EQ(rig.ScriptIdentifier, "Hero");
  const TRig& model = *rig.SkinnedModel;
  EXPECT_EQ(model.Mesh.Vertices, w.Doc.Rig().Mesh.Vertices);
  EXPECT_EQ(model.Mesh.Scale, w.Doc.Rig().Mesh.Scale);
  ASSERT_EQ(model.Skeleton.SkelVertexCount, 2);
  EXPECT_EQ(model.Skeleton.SkelVertices[1], w.Doc.Rig().Skeleton.SkelVertices[1]);
  ASSERT_EQ(model.Skeleton.BoneCount, 1);
  EXPECT_EQ(rigbuilder::LinksOf(model.Skeleton, 0), links);
  ASSERT_EQ(model.Skeleton.BodyPartCount, 1);
  EXPECT_EQ(model.Skeleton.BodyPartNames[1], "Torso");
  EXPECT_EQ(model.Skeleton.BoneBodyPart[0], 1);
  ASSERT_EQ(rig.TagCounts[0], 1);
  const TTag& tag = *rig.Tag(0, 0);
  EXPECT_EQ(tag.Duration, 1000);
  ASSERT_EQ(tag.KeyFrameCount, 2);
  const int32_t times[] = {0, 500};
  const int degrees[] = {30, -45};
  for (int k = 0; k < 2; ++k) {
    const TKeyFrame& frame = tag.KeyFrames[k];
    EXPECT_EQ(frame.Time, times[k]);
    EXPECT_EQ(BonesOf(frame), std::vector<uint16_t>{0});
    ASSERT_EQ(frame.RotationAngles().size(), 1u);
    // The angle typed in xoyField is the first of the three, kept in radians: 30 gives about 0.524
    // and -45 about -0.785. Equality is exact, so the expected value has to come from
    // DegreesToRadians too.
    EXPECT_EQ(frame.RotationAngles()[0], (TBoneAngles{DegreesToRadians(degrees[k]), 0, 0})) << k;
  }
}

}  // namespace

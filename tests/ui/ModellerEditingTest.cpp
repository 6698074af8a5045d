// The modeller's editors driven through the real widgets: typing into the
// coordinate boxes, clicks and rectangles in the view, the bone form and the body
// part panel. Dialogs are scripted, so every message is asserted exactly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/ConnectList.h"
#include "app/ViewImage.h"
#include "model/TextForms.h"
#include "app/modeller/ModellerWindow.h"
#include "modeller/Selection.h"
#include "support/ModellerRig.h"
#include "support/RigBuilder.h"
#include "support/ListLines.h"
#include "support/ModellerWindow.h"
#include "support/ScriptedDialogs.h"

namespace {

// Drives one modeller window per test through clicks, keys and drags, then compares the widgets
// with the document behind them. Opening a form sets the edit mode, the focused control decides
// what a click or rectangle in the view fills, and OK or Cancel ends the edit. Where a test needs
// bones at once, it writes them into the rig with LoadChanged and rebuilds the bone list itself.
// The dialog log grows through a test, so it is cleared wherever a later check expects an exact
// list of messages.
class ModellerEditing : public TModellerWindowTest {};

// The box judges the whole text after each key and not the key alone. That is why the minus is
// typed in front of an existing 5, and why an e is refused at the end of 1 but accepted between 1
// and 5.
TEST_F(ModellerEditing, CoordinateBoxKeepsOnlyNumbers) {
  Click(w->addVertexButton);
  ASSERT_EQ(w->Doc.Edit().EditMode, TEditMode::kAddVertex);
  QLineEdit* box = w->EditPanel().xField;
  ASSERT_TRUE(box->hasFocus());
  QTest::keyClicks(box, "-");
  EXPECT_EQ(box->text(), "");  // a lone sign is no number
  QTest::keyClicks(box, "5");
  QTest::keyClick(box, Qt::Key_Home);
  QTest::keyClicks(box, "-");
  EXPECT_EQ(box->text(), "-5");
  box->clear();
  QTest::keyClicks(box, "1e");
  EXPECT_EQ(box->text(), "1");
  EXPECT_EQ(box->cursorPosition(), 1);
  box->clear();
  QTest::keyClicks(box, "15");
  box->setCursorPosition(1);
  QTest::keyClicks(box, "e");
  EXPECT_EQ(box->text(), "1e5");
  box->clear();
  QTest::keyClicks(box, "1,5");  // the comma is refused, the 5 then accepted
  EXPECT_EQ(box->text(), "15");
  box->clear();
  QTest::keyClicks(box, ".");
  EXPECT_EQ(box->text(), ".");  // a lone point is 0
  QTest::keyClicks(box, " ");
  EXPECT_EQ(box->text(), ".");  // trailing spaces are refused
  // the selection comes back with the text
  box->setText("123");
  box->setSelection(1, 2);
  QTest::keyClicks(box, "x");
  // the caret is put back where the change left it
  EXPECT_EQ(box->text(), "123");
  // The x replaces the selected 23, giving 1x with the caret at 2. That is refused: the text
  // returns to 123, the caret stays at 2, and nothing is selected any more.
  EXPECT_EQ(box->cursorPosition(), 2);
  EXPECT_FALSE(box->hasSelectedText());
}

TEST_F(ModellerEditing, VertexOkNeedsAllThreeBoxesInBothModes) {
  Click(w->addVertexButton);
  w->EditPanel().xField->setText("1");
  w->EditPanel().yField->setText("2");
  Click(w->EditPanel().okButton);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"The point won't be added. Fill all the fields!"});
  EXPECT_EQ(w->Doc.Rig().Skeleton.SkelVertexCount, 0);
  EXPECT_TRUE(w->EditPanel().editGroup->isVisible());
  // A lone point counts as a filled box and is stored as 0, so this OK succeeds where the empty
  // box was refused.
  w->EditPanel().zField->setText(".");
  Click(w->EditPanel().okButton);
  ASSERT_EQ(w->Doc.Rig().Skeleton.SkelVertexCount, 1);
  EXPECT_EQ(LineText(w->vertexList, 0), "(1.0000;2.0000;0.0000)");
  EXPECT_FALSE(w->EditPanel().editGroup->isVisible());
  EXPECT_TRUE(w->vertexGroup->isEnabled());
  EXPECT_EQ(w->Doc.Edit().EditMode, TEditMode::kIdle);

  dialogs.Log.clear();
  w->vertexList->setCurrentRow(0);
  Click(w->editVertexButton);
  ASSERT_EQ(w->Doc.Edit().EditMode, TEditMode::kEditVertex);
  EXPECT_EQ(w->EditPanel().xField->text(), "1.0000");
  w->EditPanel().zField->clear();
  Click(w->EditPanel().okButton);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Changes are not accepted. Fill all the fields!"});
  // A refused OK leaves the form in its mode, so the user can complete the boxes and press OK
  // again without losing the other values.
  EXPECT_EQ(w->Doc.Edit().EditMode, TEditMode::kEditVertex);
  // The list shows four decimals, so -0.123456 is rounded to -0.1235.
  w->EditPanel().zField->setText("-0.123456");
  Click(w->EditPanel().okButton);
  EXPECT_EQ(LineText(w->vertexList, 0), "(1.0000;2.0000;-0.1235)");
}

TEST_F(ModellerEditing, ClickInTheFrontViewFillsTheBoxesFromTheFocusedOne) {
  Click(w->addVertexButton);
  ASSERT_TRUE(w->EditPanel().xField->hasFocus());
  const QPoint p = At({0.25f, 0, 1.0f});
  QTest::mouseMove(w->viewImage, p);
  QTest::mouseClick(w->viewImage, Qt::LeftButton, {}, p);
  TVec3 m;
  // The expected text is worked out from the pixel that was clicked. At rounds to whole pixels, so
  // converting back need not give exactly 0.25 and 1.0.
  ScreenToModel(w->CurrentTransform(), p.x(), p.y(), m);
  EXPECT_EQ(w->EditPanel().xField->text().toStdString(), CoordText(m.x));
  // The front view shows x and z only; the depth it cannot give is filled with zero.
  EXPECT_EQ(w->EditPanel().yField->text(), "0.0000");
  EXPECT_EQ(w->EditPanel().zField->text().toStdString(), CoordText(m.z));
  EXPECT_TRUE(w->EditPanel().okButton->hasFocus());
  EXPECT_TRUE(w->cursorLabel->text().startsWith("Cursor position: ("));
  EXPECT_TRUE(w->cursorLabel->text().endsWith(QString(" Screen coord-s: (%1;%2)").arg(p.x()).arg(p.y())));

  // with the focus in the y box only y and z are filled
  w->EditPanel().xField->setText("7");
  w->EditPanel().yField->setFocus();
  QTest::mouseClick(w->viewImage, Qt::LeftButton, {}, p);
  // The 7 is a marker: had the filling begun at the first box again, the click would have replaced
  // it. The y box had to be focused anew, because the first click moved the focus to OK.
  EXPECT_EQ(w->EditPanel().xField->text(), "7");
  EXPECT_EQ(w->EditPanel().yField->text(), "0.0000");
  EXPECT_TRUE(w->EditPanel().okButton->hasFocus());
}

TEST_F(ModellerEditing, DeletingAVertexRenumbersTheBonesOrRefuses) {
  AddVertex({0, 0, 0.5f});
  AddVertex({0, 0, 1.0f});
  AddVertex({0, 0, 1.5f});
  LoadChanged(w->Doc, [](TRig& rig) {
    rig.Skeleton.BoneCount = 1;
    rigbuilder::SetBone(rig.Skeleton, 0, {1, 2, {0}});
  });
  // The bone was written straight into the rig, so the list widget is brought up to date by hand.
  w->RebuildBoneList();
  w->vertexList->setCurrentRow(1);
  Click(w->deleteVertexButton);
  EXPECT_EQ(dialogs.Messages(),
            std::vector<std::string>{"Bones are connected to this point. Delete them first."});
  // Vertex 0 carries no bone and may go. The vertices behind it move down by one, so the bone from
  // 1 to 2 must become 0 to 1 to keep joining the same points.
  w->vertexList->setCurrentRow(0);
  Click(w->deleteVertexButton);
  EXPECT_EQ(w->Doc.Rig().Skeleton.SkelVertexCount, 2);
  EXPECT_EQ(LineCount(w->vertexList), 2);
  EXPECT_EQ(w->Doc.Rig().Skeleton.Bones[0].StartVertex, 0);
  EXPECT_EQ(w->Doc.Rig().Skeleton.Bones[0].EndVertex, 1);
}

TEST_F(ModellerEditing, RectanglesChooseStartEndAndLinksOfANewBone) {
  const TVec3 a{0, 0, 1.0f}, b{0, 0, 1.4f};
  AddVertex(a);
  AddVertex(b);
  Click(w->addBoneButton);
  ASSERT_EQ(w->Doc.Edit().EditMode, TEditMode::kAddBone);
  EXPECT_TRUE(w->EditPanel().operationButtons[1]->isChecked());  // OR on opening
  EXPECT_EQ(w->EditPanel().startVertexBox->count(), 2);
  EXPECT_EQ(w->EditPanel().startVertexBox->itemText(1).toStdString(), "-1. (0.0000;0.0000;1.4000)");
  EXPECT_EQ(w->EditPanel().startVertexBox->currentIndex(), -1);

  // both boxes empty: a click with the end box focused finds them equal
  w->EditPanel().endVertexBox->setFocus();
  QTest::mouseClick(w->viewImage, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Select another one!"});
  dialogs.Log.clear();

  // a rectangle over both vertices is refused
  w->EditPanel().startVertexBox->setFocus();
  // Screen y grows downwards, so this runs from 8 pixels left of and below a to 8 pixels right of
  // and above b, and holds both points.
  Drag(At(a) + QPoint(-8, 8), At(b) + QPoint(8, -8));
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Select only one point!"});
  EXPECT_EQ(w->EditPanel().startVertexBox->currentIndex(), -1);
  dialogs.Log.clear();

  // dragged up and to the left around a alone
  Drag(At(a) + QPoint(8, 8), At(a) + QPoint(-8, -8));
  EXPECT_EQ(w->EditPanel().startVertexBox->currentIndex(), 0);
  w->EditPanel().endVertexBox->setFocus();
  Drag(At(a) + QPoint(-8, -8), At(a) + QPoint(8, 8));
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Select another one!"});
  // The refused pick leaves the end box empty; it does not fall back to the start vertex.
  EXPECT_EQ(w->EditPanel().endVertexBox->currentIndex(), -1);
  dialogs.Log.clear();
  Drag(At(b) + QPoint(-8, -8), At(b) + QPoint(8, 8));
  EXPECT_EQ(w->EditPanel().endVertexBox->currentIndex(), 1);

  // OR then XOR with the same rectangle in the connect list
  Click(w->EditPanel().operationButtons[1]);
  // The click on the operation also moves the focus to the connect list. Without that, the next
  // rectangle would still pick an end vertex.
  EXPECT_TRUE(w->EditPanel().connectList->hasFocus());
  const QPoint from = At({0.3f, 0, 1.6f}), to = At({-0.3f, 0, 1.2f});
  Drag(from, to);
  const QAbstractItemModel* connect = w->EditPanel().connectList->model();
  const int linked = connect->rowCount();
  ASSERT_GT(linked, 0);
  std::vector<uint16_t> expect;
  TVec3 lo, hi;
  ScreenToModel(w->CurrentTransform(), from.x(), from.y(), lo);
  ScreenToModel(w->CurrentTransform(), to.x(), to.y(), hi);
  // The expected links are found independently of the window: every mesh vertex strictly inside
  // the rectangle in x and z, whatever its y, since the front view looks along y. The corners come
  // from whole pixels, as the drag's do, and min and max make the drag's direction irrelevant.
  for (int i = 0; i < w->Doc.Rig().Mesh.VertexCount; ++i) {
    const TVec3& v = w->Doc.Rig().Mesh.Vertices[i];
    if (v.x > std::min(lo.x, hi.x) && v.x < std::max(lo.x, hi.x) && v.z > std::min(lo.z, hi.z) &&
        v.z < std::max(lo.z, hi.z))
      expect.push_back(static_cast<uint16_t>(i));
  }
  ASSERT_EQ(static_cast<int>(expect.size()), linked);
  EXPECT_EQ(connect->index(0, 0).data().toString().toStdString(), ConnectLine(expect[0]));
  // XOR with the same rectangle flips each linked vertex back out, so the list must end empty. The
  // OR after it links them again, because OK needs linked vertices.
  Click(w->EditPanel().operationButtons[2]);
  Drag(from, to);
  EXPECT_EQ(connect->rowCount(), 0);
  Click(w->EditPanel().operationButtons[1]);
  Drag(from, to);

  Click(w->EditPanel().okButton);
  EXPECT_TRUE(dialogs.Messages().empty());
  ASSERT_EQ(w->Doc.Rig().Skeleton.BoneCount, 1);
  EXPECT_EQ(w->Doc.Rig().Skeleton.Bones[0].StartVertex, 0);
  EXPECT_EQ(w->Doc.Rig().Skeleton.Bones[0].EndVertex, 1);
  EXPECT_EQ(rigbuilder::LinksOf(w->Doc.Rig().Skeleton, 0), expect);
  EXPECT_EQ(LineText(w->boneList, 0), "Bone 0");
  // OK copies the choice into the bone and then clears the flags, so they cannot leak into the
  // next bone's form.
  for (int i = 0; i < w->Doc.Rig().Mesh.VertexCount; ++i) ASSERT_EQ(w->Doc.Flags().MeshVertexChosen[i], 0);
  EXPECT_FALSE(w->EditPanel().editGroup->isVisible());
}

TEST_F(ModellerEditing, BoneOkMessagesAndCancel) {
  AddVertex({0, 0, 1});
  Click(w->addBoneButton);
  Click(w->EditPanel().okButton);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"A bone must have start and end!"});
  w->EditPanel().startVertexBox->setCurrentIndex(0);
  // With both ends set, even to the same vertex, OK gets past its first check and stops at the
  // missing mesh links.
  w->EditPanel().endVertexBox->setCurrentIndex(0);  // the lists may give the same point
  Click(w->EditPanel().okButton);
  EXPECT_EQ(dialogs.Messages().back(),
            "Mesh vertices are supposed to be connected to the skeleton bones!");
  // a rectangle around mesh vertex 3, which catches the vertices close to it too
  const TViewTransform t = w->CurrentTransform();
  const TScreenPointF p = ModelToScreen(t, w->Doc.Rig().Mesh.Vertices[3]);
  w->Doc.ClearSelectionOnRelease();
  // The rectangle starts 2 pixels left of and above the vertex and is 4 wide and high, so the
  // vertex lies in its middle. The pick only marks points; CombineChosen with OR then turns them
  // into the form's choice, so the order matters.
  w->Doc.PickRectangle(t, int(p.sx) - 2, int(p.sy) - 2, 4, 4);
  ASSERT_TRUE(w->Doc.CombineChosen(kOpOr).List);
  ASSERT_EQ(w->Doc.Flags().MeshVertexChosen[3], 1);
  Click(w->EditPanel().cancelButton);
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneCount, 0);
  // Cancel must drop the choice as well as the bone.
  EXPECT_EQ(w->Doc.Flags().MeshVertexChosen[3], 0);
  EXPECT_EQ(w->Doc.Edit().EditMode, TEditMode::kIdle);
}

TEST_F(ModellerEditing, BodyPartPanelAddsAssignsAndRefusesToDeleteAUsedOne) {
  AddVertex({0, 0, 1});
  LoadChanged(w->Doc, [](TRig& rig) {
    rig.Skeleton.BoneCount = 2;
    rigbuilder::SetBone(rig.Skeleton, 0, {0, 0, {1}});
    rigbuilder::SetBone(rig.Skeleton, 1, {0, 0, {2}});
  });
  w->RebuildBoneList();

  Click(w->bodyPartsButton);
  EXPECT_TRUE(w->bodyPartGroup->isVisible());
  EXPECT_FALSE(w->vertexGroup->isEnabled());
  EXPECT_TRUE(w->modeGroup->isEnabled());
  EXPECT_EQ(LineCount(w->bodyPartBoneList), 2);
  EXPECT_EQ(w->bodyPartBox->currentText(), "(Nothing)");

  // The middle answer stands for a cancelled input box, so three clicks add two names.
  dialogs.InputAnswers = {"Arm", ScriptedDialogs::DefaultMarker, "Leg"};
  Click(w->addBodyPartButton);
  Click(w->addBodyPartButton);  // cancelled: nothing added
  Click(w->addBodyPartButton);
  ASSERT_EQ(dialogs.Log[0].Kind, "InputBox");
  EXPECT_EQ(dialogs.Log[0].Caption, "Model Edit");
  EXPECT_EQ(dialogs.Log[0].Text, "New bodypart name");
  ASSERT_EQ(LineCount(w->bodyPartList), 2);
  EXPECT_EQ(w->bodyPartBox->count(), 3);
  EXPECT_EQ(w->bodyPartBox->currentIndex(), -1);

  ClickLine(w->bodyPartBoneList, 1);
  // Choosing a bone in the panel's list chooses it in the main bone list too, so both show the
  // same bone.
  EXPECT_EQ(ChosenLine(w->boneList), 1);
  EXPECT_EQ(w->bodyPartBox->currentText(), "(Nothing)");
  w->bodyPartBox->setFocus();
  QTest::keyClick(w->bodyPartBox, Qt::Key_Down);  // "Arm"
  QTest::keyClick(w->bodyPartBox, Qt::Key_Down);  // "Leg"
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[1], 2);
  w->bodyPartBox->setEditText("Hand");  // names no line: the bone keeps its body part
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[1], 2);

  w->bodyPartList->setCurrentRow(1);
  Click(w->deleteBodyPartButton);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{
                                    "Unable to delete the bodypart! The bones do already belong to it!"});
  w->bodyPartList->setCurrentRow(0);
  Click(w->deleteBodyPartButton);  // "Arm" is free: "Leg" becomes body part 1 and the bone follows it
  EXPECT_EQ(w->Doc.Rig().Skeleton.BodyPartCount, 1);
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[1], 1);
  EXPECT_EQ(LineText(w->bodyPartList, 0), "Leg");

  // a name the files cannot hold in 8 bits is refused, nothing stored
  dialogs.Log.clear();
  dialogs.InputAnswers = {"\xE6\x97\xA5"};
  Click(w->addBodyPartButton);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_NE(dialogs.Messages()[0].find("ISO 8859-1"), std::string::npos);
  // The count is still 1, so the refusal came before the name reached the skeleton.
  EXPECT_EQ(w->Doc.Rig().Skeleton.BodyPartCount, 1);

  Click(w->hideBodyPartsButton);
  EXPECT_FALSE(w->bodyPartGroup->isVisible());
  EXPECT_TRUE(w->vertexGroup->isEnabled());
}

// Names may repeat: the line chosen decides the body part, not the first line
// that carries the same text.
TEST_F(ModellerEditing, BodyPartBoxStoresTheChosenLineWhenNamesRepeat) {
  AddVertex({0, 0, 1});
  LoadChanged(w->Doc, [](TRig& rig) {
    rig.Skeleton.BoneCount = 1;
    rigbuilder::SetBone(rig.Skeleton, 0, {0, 0, {1}});
  });
  w->RebuildBoneList();
  Click(w->bodyPartsButton);
  dialogs.InputAnswers = {"Arm", "Arm"};
  Click(w->addBodyPartButton);
  Click(w->addBodyPartButton);
  ASSERT_EQ(w->Doc.Rig().Skeleton.BodyPartCount, 2);

  ClickLine(w->bodyPartBoneList, 0);
  w->bodyPartBox->setFocus();
  QTest::keyClick(w->bodyPartBox, Qt::Key_Down);  // the first "Arm"
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 1);
  QTest::keyClick(w->bodyPartBox, Qt::Key_Down);  // the second "Arm"
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 2);
  // leaving the box keeps the choice, and clicking the bone again shows it
  w->bodyPartList->setFocus();
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 2);
  // The row is cleared first so that the click below is a real change of row and has to fill the
  // box anew from the stored number.
  w->bodyPartBoneList->setCurrentRow(-1);
  ClickLine(w->bodyPartBoneList, 0);
  EXPECT_EQ(w->bodyPartBox->currentIndex(), 2);
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 2);
}

// A right click on the view is a press and a release like any other: the
// release ends the rectangle and starts the timer before the popup menu opens.
TEST_F(ModellerEditing, RightClickOnTheViewReleasesBeforeThePopupMenu) {
  AddVertex({0, 0, 1});
  Click(w->addBoneButton);
  ASSERT_EQ(w->Doc.Edit().EditMode, TEditMode::kAddBone);
  // The flags start at the values that fail, so the checks below cannot pass if the menu never
  // opens. They are declared before the timer whose callback refers to them, and so outlive it.
  bool menuSeen = false, rectangleWithMenu = true, timerWithMenu = false;
  QTimer closer;  // closes the popup menu whenever it is open
  // An open popup can hold control in its own event loop. A timer still fires there, so it can
  // record the state while the menu is up and then close it to let the test go on.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return;
    menuSeen = popup == static_cast<QWidget*>(w->popupMenu);
    rectangleWithMenu = w->selectionShape->isVisible();
    timerWithMenu = w->redrawTimer->isActive();
    popup->close();
  });
  closer.start(20);
  // through the window, as the window system delivers a click
  QWindow* window = w->windowHandle();
  const QPoint at = w->viewImage->mapTo(w.get(), QPoint(60, 60));
  QTest::mousePress(window, Qt::RightButton, {}, at);
  QTest::mouseRelease(window, Qt::RightButton, {}, at);
  // Waits at most 50 * 20 ms, about a second, and stops as soon as the menu has been seen.
  for (int i = 0; i < 50 && !menuSeen; ++i) QTest::qWait(20);
  EXPECT_TRUE(menuSeen);
  EXPECT_FALSE(rectangleWithMenu);
  EXPECT_TRUE(timerWithMenu);
  EXPECT_FALSE(w->selectionShape->isVisible());
  EXPECT_TRUE(w->redrawTimer->isActive());
}

TEST_F(ModellerEditing, TimerStopsOnPressAndRunsAgainOnMoveAndRelease) {
  AddVertex({0, 0, 1});
  Click(w->addBoneButton);
  ASSERT_TRUE(w->redrawTimer->isActive());
  QTest::mousePress(w->viewImage, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_FALSE(w->redrawTimer->isActive());
  EXPECT_TRUE(w->selectionShape->isVisible());
  QTest::mouseMove(w->viewImage, QPoint(30, 20));
  EXPECT_TRUE(w->redrawTimer->isActive());
  // The size is signed and measured from the press: 30 - 50 = -20 across and 20 - 50 = -30 down. A
  // drag up and to the left therefore stays negative.
  EXPECT_EQ(w->selectionShape->SizeW, -20);
  EXPECT_EQ(w->selectionShape->SizeH, -30);
  QTest::mouseRelease(w->viewImage, Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_FALSE(w->selectionShape->isVisible());
  EXPECT_TRUE(w->redrawTimer->isActive());
}

// The bone form's line names what a rectangle does now, as the focus and the
// operation move by keys and clicks; the whole text fits its place.
TEST_F(ModellerEditing, BoneFormNamesWhatARectangleDoes) {
  // Returns an action to run later, so the key and modifiers are captured by value. The key goes
  // to the window and not to one widget, so that Qt sends it to whatever has the focus and Tab
  // really moves on.
  const auto key = [this](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    return [this, k, mods] { QTest::keyClick(w->windowHandle(), k, mods); };
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* shown;  // null: the line is hidden
  };
  // The steps form one chain: each starts from the focus and operation the previous one left, so
  // moving or removing one changes what the later ones should show. The rectangle and click steps
  // check that using the view does not change the line.
  const Step steps[] = {
      {"open the form", [this] { Click(w->addBoneButton); }, "Rectangle: picks the start vertex"},
      {"Tab", key(Qt::Key_Tab), "Rectangle: picks the end vertex"},
      {"Tab", key(Qt::Key_Tab), "Rectangle: links vertices (OR)"},
      {"XOR", [this] { Click(w->EditPanel().operationButtons[2]); }, "Rectangle: links vertices (XOR)"},
      {"AND", [this] { Click(w->EditPanel().operationButtons[0]); }, "Rectangle: links vertices (AND)"},
      {"a rectangle", [this] { Drag(QPoint(5, 5), QPoint(20, 20)); }, "Rectangle: links vertices (AND)"},
      {"Tab to the operation", key(Qt::Key_Tab), "Rectangle: only selects points"},
      {"a click in the view", [this] { QTest::mouseClick(w->viewImage, Qt::LeftButton, {}, QPoint(9, 9)); },
       "Rectangle: only selects points"},
      {"back to the start box", [this] { w->EditPanel().startVertexBox->setFocus(); },
       "Rectangle: picks the start vertex"},
      {"Shift+Tab", key(Qt::Key_Backtab, Qt::ShiftModifier), "Rectangle: only selects points"},
      {"Cancel", [this] { Click(w->EditPanel().cancelButton); }, nullptr},
      {"the vertex form", [this] { Click(w->addVertexButton); }, nullptr},
  };
  auto* line = w->findChild<QLabel*>("lblRectangleTarget");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->property("marloAdded").toBool());
  EXPECT_FALSE(line->isVisible());
  for (const Step& step : steps) {
    step.act();
    if (!step.shown) {
      EXPECT_FALSE(line->isVisible()) << step.name;
      // A hidden line has no text or width worth checking, so the step ends here.
      continue;
    }
    EXPECT_TRUE(line->isVisible()) << step.name;
    EXPECT_EQ(line->text().toStdString(), step.shown) << step.name;
    // Measured with the label's own font, so a longer wording that would be cut off fails at the
    // step that shows it.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << step.name;
  }
}

}  // namespace

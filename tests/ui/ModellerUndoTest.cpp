// Undo and redo in the modeller window, through the real keys and the popup
// menu's entries: the lists and their chosen lines come back, an open panel is
// closed first, a coordinate box keeps its own text undo, the rectangles of a
// bone edit undo with the form open, and Ctrl+S saves.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "files/SksFile.h"
#include "app/ConnectList.h"
#include "app/modeller/ModellerWindow.h"
#include "support/PopupMenu.h"
#include "support/ModellerRig.h"
#include "support/RigBuilder.h"
#include "support/ListLines.h"
#include "support/ModellerWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

class ModellerUndo : public TModellerWindowTest {
 protected:
  // A key with Ctrl, sent as the window system would: to the focused control.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w.get(), key, mods);
  }

  // Whether the popup menu shows Undo and Redo enabled.
  std::pair<bool, bool> MenuEntries() {
    w->popupMenu->popup(w->mapToGlobal(QPoint(100, 100)));
    const std::pair<bool, bool> enabled{w->undoEntry->isEnabled(), w->redoEntry->isEnabled()};
    w->popupMenu->hide();
    return enabled;
  }

  // A click on an entry of the open popup menu; a greyed entry does nothing.
  void ClickMenuEntry(QAction* entry) {
    ClickPopupEntry(*w, *w->popupMenu, entry);
  }

  // A bone from vertex `start` to `end`, linked to the mesh vertices inside the
  // rectangle from `from` to `to`, through the bone form.
  void AddBone(int start, int end, QPoint from, QPoint to) {
    Click(w->addBoneButton);
    w->EditPanel().startVertexBox->setCurrentIndex(start);
    w->EditPanel().endVertexBox->setCurrentIndex(end);
    Click(w->EditPanel().operationButtons[1]);  // OR, and the focus in the connect list
    Drag(from, to);
    Click(w->EditPanel().okButton);
  }
};

TEST_F(ModellerUndo, KeysUndoAndRedoAndChooseTheLineAgain) {
  AddVertex({0, 0, 0.5f});
  AddVertex({0, 0, 1.0f});
  AddVertex({0, 0, 1.5f});
  const QStringList three = Lines(w->vertexList);
  w->vertexList->setCurrentRow(1);
  Click(w->deleteVertexButton);
  const QStringList two = Lines(w->vertexList);
  ASSERT_EQ(two.size(), 2);

  w->vertexList->setFocus();
  Key(Qt::Key_Z);
  EXPECT_EQ(Lines(w->vertexList), three);
  EXPECT_EQ(ChosenLine(w->vertexList), 1);  // the line deleted is chosen again
  EXPECT_EQ(w->Doc.Flags().SkelVertexSelected[1], 1);  // and the view shows it selected
  Key(Qt::Key_Y);
  EXPECT_EQ(Lines(w->vertexList), two);
  EXPECT_EQ(ChosenLine(w->vertexList), -1);
  Key(Qt::Key_Z);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Lines(w->vertexList), two);

  // every step since the window opened, and no further
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Z);
  EXPECT_EQ(LineCount(w->vertexList), 0);
  Key(Qt::Key_Z);
  EXPECT_EQ(LineCount(w->vertexList), 0);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Y);
  EXPECT_EQ(Lines(w->vertexList), two);
  EXPECT_FALSE(w->Doc.CanRedo());

  // a bone deleted comes back with its line chosen, so the view highlights it
  const QPoint from = At({0.3f, 0, 1.6f}), to = At({-0.3f, 0, 1.2f});
  AddBone(0, 1, from, to);
  AddBone(1, 0, from, to);
  ASSERT_EQ(LineCount(w->boneList), 2);
  const std::vector<uint16_t> links = rigbuilder::LinksOf(w->Doc.Rig().Skeleton, 0);
  ASSERT_FALSE(links.empty());
  w->boneList->setCurrentRow(0);
  Click(w->deleteBoneButton);
  ASSERT_EQ(LineCount(w->boneList), 1);
  Key(Qt::Key_Z);
  EXPECT_EQ(LineCount(w->boneList), 2);
  EXPECT_EQ(w->SelectedBone(), 0);
  EXPECT_EQ(rigbuilder::LinksOf(w->Doc.Rig().Skeleton, 0), links);
  EXPECT_EQ(w->Doc.Rig().Skeleton.Bones[0].EndVertex, 1);
}

TEST_F(ModellerUndo, MenuEntriesAreGreyedWhenThereIsNothingToTakeBackOrMakeAgain) {
  QStringList names;
  for (QAction* a : w->popupMenu->actions())
    names << (a->isSeparator() ? "-" : a->objectName());
  EXPECT_EQ(names, (QStringList{"N5", "N2", "N1", "-", "N7", "-", "NUndo", "NRedo", "-", "NCheckRig", "NTurnMesh",
                                "NLinkToNearestBones", "NMirrorSkeleton", "-", "NSkeleton", "NShade"}));

  EXPECT_EQ(MenuEntries(), std::make_pair(false, false));
  ClickMenuEntry(w->undoEntry);  // greyed: nothing happens
  EXPECT_EQ(LineCount(w->vertexList), 0);

  AddVertex({0, 0, 1});
  EXPECT_EQ(MenuEntries(), std::make_pair(true, false));
  ClickMenuEntry(w->undoEntry);
  EXPECT_EQ(LineCount(w->vertexList), 0);
  EXPECT_EQ(MenuEntries(), std::make_pair(false, true));
  ClickMenuEntry(w->redoEntry);
  EXPECT_EQ(LineCount(w->vertexList), 1);
  EXPECT_EQ(MenuEntries(), std::make_pair(true, false));

  // a new edit after an undo: nothing left to redo
  AddVertex({0, 0, 2});
  ClickMenuEntry(w->undoEntry);
  AddVertex({0, 0, 3});
  EXPECT_EQ(MenuEntries(), std::make_pair(true, false));
  EXPECT_EQ(LineText(w->vertexList, 1), "(0.0000;0.0000;3.0000)");
}

// The history keeps its budget: once it drops the oldest steps, the Undo entry
// tells it at the first step kept.
TEST_F(ModellerUndo, TheUndoEntryTellsWhenOlderStepsWereDropped) {
  const auto undoText = [&] {
    w->popupMenu->popup(w->mapToGlobal(QPoint(100, 100)));
    const QString text = w->undoEntry->text();
    w->popupMenu->hide();
    return text;
  };
  AddVertex({0, 0, 1});
  ClickMenuEntry(w->undoEntry);
  EXPECT_EQ(undoText(), "Undo") << "back at the start";
  ClickMenuEntry(w->redoEntry);
  w->Doc.SetUndoBudget(1);  // only the newest step stays
  AddVertex({0, 0, 2});
  EXPECT_EQ(undoText(), "Undo");
  ClickMenuEntry(w->undoEntry);
  EXPECT_EQ(undoText(), "Undo (older steps were dropped)");
  EXPECT_EQ(MenuEntries(), std::make_pair(false, true));
  EXPECT_EQ(LineCount(w->vertexList), 1) << "the first vertex stays";
  ClickMenuEntry(w->redoEntry);
  EXPECT_EQ(undoText(), "Undo");
}

TEST_F(ModellerUndo, AnOpenPanelIsClosedFirst) {
  AddVertex({0, 0, 1});
  LoadChanged(w->Doc, [](TRig& rig) {
    rig.Skeleton.BoneCount = 1;
    rigbuilder::SetBone(rig.Skeleton, 0, {0, 0, {1}});
  });
  w->RebuildBoneList();

  // the body part panel, Ctrl+Z pressed in the body part box itself
  Click(w->bodyPartsButton);
  dialogs.InputAnswers = {"Arm"};
  Click(w->addBodyPartButton);
  ClickLine(w->bodyPartBoneList, 0);
  w->bodyPartBox->setFocus();
  QTest::keyClick(w->bodyPartBox, Qt::Key_Down);
  ASSERT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 1);
  w->boneList->setCurrentRow(-1);
  Key(Qt::Key_Z);
  EXPECT_FALSE(w->bodyPartGroup->isVisible());
  EXPECT_TRUE(w->vertexGroup->isEnabled());
  EXPECT_TRUE(w->boneGroup->isEnabled());
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 0);
  EXPECT_EQ(w->SelectedBone(), 0);  // the bone whose body part came back
  Key(Qt::Key_Z);
  EXPECT_EQ(w->Doc.Rig().Skeleton.BodyPartCount, 0);
  Key(Qt::Key_Y);
  Key(Qt::Key_Y);
  EXPECT_EQ(w->Doc.Rig().Skeleton.BodyPartCount, 1);
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 1);
  Click(w->bodyPartsButton);  // the panel shows the state the redo made
  EXPECT_EQ(Lines(w->bodyPartList), QStringList{"Arm"});
  EXPECT_EQ(w->bodyPartBox->currentText(), "Arm");
  Click(w->hideBodyPartsButton);

  // the Edit panel, adding a point: closed as Cancel, then the last edit undone
  Click(w->addVertexButton);
  w->EditPanel().xField->setText("5");
  w->EditPanel().okButton->setFocus();
  Key(Qt::Key_Z);
  EXPECT_FALSE(w->EditPanel().editGroup->isVisible());
  EXPECT_EQ(w->Doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_TRUE(w->vertexGroup->isEnabled());
  EXPECT_TRUE(w->modeGroup->isEnabled());
  EXPECT_EQ(w->EditPanel().xField->text(), "");
  EXPECT_EQ(w->Doc.Rig().Skeleton.BoneBodyPart[0], 0);
  EXPECT_EQ(LineCount(w->vertexList), 1);
}

// What a coordinate box holds is not in the document until OK: its own Ctrl+Z
// takes back typing, and the document's redo keys do nothing there.
TEST_F(ModellerUndo, ACoordinateBoxKeepsItsOwnTextUndo) {
  AddVertex({0, 0, 1});
  AddVertex({0, 0, 2});
  w->vertexList->setFocus();
  Key(Qt::Key_Z);
  ASSERT_EQ(LineCount(w->vertexList), 1);
  ASSERT_TRUE(w->Doc.CanRedo());

  Click(w->addVertexButton);
  ASSERT_TRUE(w->EditPanel().xField->hasFocus());
  QTest::keyClicks(w->EditPanel().xField, "12");
  Key(Qt::Key_Z);
  EXPECT_NE(w->EditPanel().xField->text(), "12");
  Key(Qt::Key_Y);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(w->EditPanel().editGroup->isVisible());
  EXPECT_EQ(LineCount(w->vertexList), 1);
  EXPECT_TRUE(w->Doc.CanRedo());

  // from the OK button the document's redo applies, cancelling the point
  w->EditPanel().okButton->setFocus();
  Key(Qt::Key_Y);
  EXPECT_FALSE(w->EditPanel().editGroup->isVisible());
  EXPECT_EQ(LineCount(w->vertexList), 2);
}

TEST_F(ModellerUndo, RectanglesUndoWhileTheBoneFormStaysOpen) {
  AddVertex({0, 0, 1.0f});
  AddVertex({0, 0, 1.4f});
  Click(w->addBoneButton);
  Click(w->EditPanel().operationButtons[1]);
  ASSERT_TRUE(w->EditPanel().connectList->hasFocus());
  Drag(At({0.3f, 0, 1.6f}), At({-0.3f, 0, 1.2f}));
  const QStringList wide = Lines(w->EditPanel().connectList);
  ASSERT_FALSE(wide.isEmpty());
  Click(w->EditPanel().operationButtons[2]);  // XOR with a smaller rectangle inside the first
  Drag(At({0.3f, 0, 1.6f}), At({-0.3f, 0, 1.4f}));
  const QStringList narrow = Lines(w->EditPanel().connectList);
  ASSERT_LT(narrow.size(), wide.size());
  ASSERT_TRUE(w->EditPanel().connectList->hasFocus());

  Key(Qt::Key_Z);
  EXPECT_EQ(Lines(w->EditPanel().connectList), wide);
  EXPECT_TRUE(w->EditPanel().editGroup->isVisible());
  Key(Qt::Key_Z);
  EXPECT_TRUE(Lines(w->EditPanel().connectList).isEmpty());
  EXPECT_TRUE(w->EditPanel().editGroup->isVisible());
  EXPECT_EQ(w->Doc.Edit().EditMode, TEditMode::kAddBone);
  Key(Qt::Key_Y);
  Key(Qt::Key_Y);
  EXPECT_EQ(Lines(w->EditPanel().connectList), narrow);
  Key(Qt::Key_Z);
  Key(Qt::Key_Z);
  // past the form's first rectangle: the form is cancelled, the last point goes
  Key(Qt::Key_Z);
  EXPECT_FALSE(w->EditPanel().editGroup->isVisible());
  EXPECT_EQ(w->Doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_EQ(LineCount(w->vertexList), 1);
  for (int i = 0; i < w->Doc.Rig().Mesh.VertexCount; ++i) ASSERT_EQ(w->Doc.Flags().MeshVertexChosen[i], 0);
}

// Ctrl+S is "Save mesh and skeleton", from any control; a save leaves the
// history alone, so an undo after it brings back the state before the edit.
TEST_F(ModellerUndo, CtrlSSavesAndAnUndoAfterASaveGoesBackBeforeIt) {
  TTempDir dir;
  const std::string file = dir.Path("hero.sks");
  const std::vector<uint8_t> empty = EncodeSks(w->Doc.Rig());
  AddVertex({0, 0, 1});
  dialogs.SaveAnswers = {file};
  w->vertexList->setFocus();
  Key(Qt::Key_S);
  ASSERT_EQ(dialogs.Log.size(), 1u);
  EXPECT_EQ(dialogs.Log[0].Kind, "SaveFile");
  EXPECT_EQ(w->Doc.SkeletonFileName(), file);
  const std::vector<uint8_t> one = TTempDir::Read(file);
  EXPECT_EQ(one, EncodeSks(w->Doc.Rig()));
  EXPECT_NE(one, empty);

  Key(Qt::Key_Z);
  Click(w->addVertexButton);  // saving works with the Edit panel open, from a coordinate box
  ASSERT_TRUE(w->EditPanel().xField->hasFocus());
  Key(Qt::Key_S);
  EXPECT_EQ(dialogs.Log.size(), 1u);  // the file has a name now: no question
  EXPECT_EQ(TTempDir::Read(file), empty);
  Click(w->EditPanel().cancelButton);
  Key(Qt::Key_Y);
  Key(Qt::Key_S);
  EXPECT_EQ(TTempDir::Read(file), one);
}

// "Turn mesh", the popup menu's entry after "Check rig", asks for the axis,
// turns the mesh and the skeleton, shows the moved vertices in the list, and
// is one step.
TEST_F(ModellerUndo, TurnMeshAsksForTheAxisAndIsOneStep) {
  const QList<QAction*> entries = w->popupMenu->actions();
  const qsizetype at = entries.indexOf(w->checkRigEntry) + 1;
  ASSERT_GT(at, 0);
  ASSERT_EQ(entries[at]->text(), "Turn mesh");
  QAction* turn = entries[at];
  AddVertex({0, 0, 0.5f});
  const std::vector<uint8_t> before = EncodeSks(w->Doc.Rig());
  const QStringList vertexBefore = Lines(w->vertexList);

  // an answer that is no axis turns nothing; an empty one (Cancel) says nothing
  dialogs.InputAnswers = {"w", ScriptedDialogs::DefaultMarker};
  ClickMenuEntry(turn);
  ClickMenuEntry(turn);
  ASSERT_EQ(dialogs.Log.size(), 3u);
  EXPECT_EQ(dialogs.Log[0].Kind, "InputBox");
  EXPECT_EQ(dialogs.Log[0].Caption, "Turn mesh");
  EXPECT_EQ(dialogs.Log[0].Text, kTurnMeshPrompt);
  EXPECT_EQ(dialogs.Log[1].Text, kTurnMeshRefusal);
  EXPECT_EQ(dialogs.Log[2].Kind, "InputBox");
  EXPECT_EQ(EncodeSks(w->Doc.Rig()), before);

  // about Y the standing character lies on its side: its height is its width now
  Click(w->addVertexButton);  // an open panel is closed by the turn
  dialogs.InputAnswers = {"y"};
  ClickMenuEntry(turn);
  EXPECT_TRUE(w->EditPanel().editGroup->isHidden());
  const std::vector<uint8_t> after = EncodeSks(w->Doc.Rig());
  EXPECT_NE(after, before);
  EXPECT_LT(w->Doc.MaxHeight(), 1.0f);
  EXPECT_NE(Lines(w->vertexList), vertexBefore);
  const QStringList vertexAfter = Lines(w->vertexList);

  Key(Qt::Key_Z);
  EXPECT_EQ(EncodeSks(w->Doc.Rig()), before);
  EXPECT_EQ(w->Doc.MaxHeight(), 1.8f);
  EXPECT_EQ(Lines(w->vertexList), vertexBefore);
  Key(Qt::Key_Y);
  EXPECT_EQ(EncodeSks(w->Doc.Rig()), after);
  EXPECT_EQ(Lines(w->vertexList), vertexAfter);
}

}  // namespace

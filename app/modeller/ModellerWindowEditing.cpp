// The modeller's editing handlers: the skeleton vertex and bone groups (their
// forms are the Edit panel's), the body part panel, the mouse over the view, undo
// and redo. Each reads its controls, calls one document operation and puts the
// result back; the lists are rebuilt from the tables after every change, so a
// line's index is the table index.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include "app/LineList.h"
#include "app/OutputWindow.h"
#include "app/Controls.h"
#include "app/ViewImage.h"
#include "model/Latin1.h"
#include "model/TextForms.h"
#include "modeller/BodyParts.h"
#include "modeller/BoneEditing.h"
#include "modeller/Picking.h"
#include "modeller/Selection.h"
#include "app/modeller/ModellerWindow.h"
#include "modeller/VertexEditing.h"
#include "views/PerspectivePicking.h"


void TModellerWindow::ConnectEditing() {
  connect(addVertexButton, &QPushButton::clicked, this, &TModellerWindow::OnAddVertex);
  connect(editVertexButton, &QPushButton::clicked, this, &TModellerWindow::OnEditVertex);
  connect(deleteVertexButton, &QPushButton::clicked, this, &TModellerWindow::OnDeleteVertex);
  connect(vertexList, &TLineList::clicked, this, [this] { OnVertexChosen(); });
  connect(vertexList, &TLineList::currentRowChanged, this, [this](int row) {
    if (row >= 0) OnVertexChosen();
  });
  connect(addBoneButton, &QPushButton::clicked, this, &TModellerWindow::OnAddBone);
  connect(editBoneButton, &QPushButton::clicked, this, &TModellerWindow::OnEditBone);
  connect(deleteBoneButton, &QPushButton::clicked, this, &TModellerWindow::OnDeleteBone);
  connect(bodyPartsButton, &QPushButton::clicked, this, &TModellerWindow::OnOpenBodyParts);
  connect(hideBodyPartsButton, &QPushButton::clicked, this, &TModellerWindow::OnHideBodyParts);
  connect(addBodyPartButton, &QPushButton::clicked, this, &TModellerWindow::OnAddBodyPart);
  connect(deleteBodyPartButton, &QPushButton::clicked, this, &TModellerWindow::OnDeleteBodyPart);
  connect(bodyPartBoneList, &TLineList::clicked, this, [this] { OnBodyPartBoneChosen(); });
  connect(bodyPartBoneList, &TLineList::currentRowChanged, this, [this](int row) {
    if (row >= 0) OnBodyPartBoneChosen();
  });
  connect(bodyPartBox, &QComboBox::activated, this, [this] { OnBodyPartBoxChange(); });
  connect(bodyPartBox, &QComboBox::editTextChanged, this, [this] { OnBodyPartBoxChange(); });
  viewImage->OnMouseDown = [this](int x, int y) { OnViewMouseDown(x, y); };
  viewImage->OnMouseMove = [this](int x, int y) { OnViewMouseMove(x, y); };
  viewImage->OnMouseUp = [this](int x, int y) { OnViewMouseUp(x, y); };
  selectionShape->OnMouseMove = [this](int x, int y) { OnSelectionShapeMove(x, y); };

  // The keys work wherever the focus is in this window. A coordinate box keeps
  // the undo and redo keys for its own text, which is not part of the document
  // until OK; the body part box hands them on (eventFilter), as its text is the
  // body part assignment itself.
  AddEditKeys([this] { if (!editPanel_->CoordinateBoxFocused()) OnUndo(); },
              [this] { if (!editPanel_->CoordinateBoxFocused()) OnRedo(); }, [this] { OnSave(); });
  bodyPartBox->installEventFilter(this);
}

int TModellerWindow::SelectedBone() const { return SelectedRow(boneList); }

void TModellerWindow::StartRedrawTimer() {
  // like switching a running timer on: a running timer keeps its interval
  if (!redrawTimer->isActive()) redrawTimer->start();
}

namespace {

// A line per bone: its text is its number alone.
void FillBoneLines(TLineList* list, int boneCount) {
  list->Fill(boneCount, [](int row) { return Q(BoneLine(row)); });
}

}  // namespace

void TModellerWindow::RebuildVertexList() {
  const TSkeleton& skel = Doc.Rig().Skeleton;
  // the list shows the table as it is now, whatever the document does before the next rebuild
  vertexList->Fill(skel.SkelVertexCount,
                 [vertices = std::vector<TVec3>(skel.SkelVertices.begin(),
                                                skel.SkelVertices.begin() + skel.SkelVertexCount)](int row) {
                   return Q(VertexLine(vertices[static_cast<size_t>(row)]));
                 });
}

void TModellerWindow::RebuildBoneList() { FillBoneLines(boneList, Doc.Rig().Skeleton.BoneCount); }

// ---- skeleton vertices ----

void TModellerWindow::OnAddVertex() {
  if (!CanAddSkelVertex(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many skeleton vertices!");
    return;
  }
  editPanel_->OpenVertexForm(TEditMode::kAddVertex, SelectedRow(vertexList));
}

void TModellerWindow::OnEditVertex() {
  if (SelectedRow(vertexList) < 0) return;
  editPanel_->OpenVertexForm(TEditMode::kEditVertex, SelectedRow(vertexList));
}

void TModellerWindow::OnDeleteVertex() {
  const int v = SelectedRow(vertexList);
  if (v < 0) return;
  const TEditResult deleted = Doc.DeleteSkelVertex(v);
  if (deleted.Refusal) {
    dialogs_.Message(*deleted.Refusal);
    return;
  }
  ShowChange(deleted.Changed);
}

void TModellerWindow::OnVertexChosen() { Doc.SelectSkelVertex(SelectedRow(vertexList)); }

// ---- bones ----

void TModellerWindow::OnAddBone() {
  if (!CanAddBone(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many bones!");
    return;
  }
  editPanel_->OpenBoneForm(TEditMode::kAddBone, SelectedRow(boneList));
}

void TModellerWindow::OnEditBone() {
  if (SelectedRow(boneList) < 0) return;
  editPanel_->OpenBoneForm(TEditMode::kEditBone, SelectedRow(boneList));
}

void TModellerWindow::OnDeleteBone() {
  const int b = SelectedRow(boneList);
  if (b < 0) return;
  ShowChange(Doc.DeleteBone(b));
}

bool TModellerWindow::ViewClickUsesFocus(const QWidget* focused) const {
  return editPanel_->ClickUsesFocus(focused);
}

// ---- body parts ----

void TModellerWindow::FillBodyPartLists() {
  const QSignalBlocker block(bodyPartBox);
  bodyPartList->clear();
  bodyPartBox->clear();
  bodyPartBox->addItem("(Nothing)");
  for (int k = 1; k <= Doc.Rig().Skeleton.BodyPartCount; ++k) {
    const QString name = Q(Latin1ToUtf8(Doc.Rig().Skeleton.BodyPartNames[k]));
    bodyPartList->addItem(name);
    bodyPartBox->addItem(name);
  }
  bodyPartBox->setCurrentIndex(-1);
}

void TModellerWindow::OnOpenBodyParts() {
  vertexGroup->setEnabled(false);
  boneGroup->setEnabled(false);
  editPanel_->editGroup->setEnabled(false);
  bodyPartGroup->show();
  bodyPartList->clear();
  {
    const QSignalBlocker block(bodyPartBoneList);
    FillBodyPartLists();
    FillBoneLines(bodyPartBoneList, Doc.Rig().Skeleton.BoneCount);
  }
  if (Doc.Rig().Skeleton.BoneCount > 0) {
    const QSignalBlocker block(bodyPartBoneList);
    bodyPartBoneList->setCurrentRow(0);
    const QSignalBlocker block3(bodyPartBox);
    bodyPartBox->setCurrentIndex(Doc.Rig().Skeleton.BoneBodyPart[0]);
  }
}

void TModellerWindow::OnHideBodyParts() {
  editPanel_->editGroup->setEnabled(true);
  vertexGroup->setEnabled(true);
  boneGroup->setEnabled(true);
  bodyPartGroup->hide();
}

void TModellerWindow::OnAddBodyPart() {
  if (!CanAddBodyPart(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many body parts!");
    return;
  }
  const std::string answer = dialogs_.InputBox("Model Edit", "New bodypart name", "");
  if (answer.empty()) return;
  const std::optional<std::string> name = Utf8ToLatin1(answer);
  if (!name) {
    dialogs_.Message("A body part name can hold only Western European (ISO 8859-1) characters.");
    return;
  }
  const TEditResult added = Doc.AddBodyPart(*name);
  if (added.Refusal) {
    dialogs_.Message(*added.Refusal);
    return;
  }
  ShowChange(added.Changed);
}

void TModellerWindow::OnDeleteBodyPart() {
  const int line = SelectedRow(bodyPartList);
  if (line < 0) return;
  const TEditResult deleted = Doc.DeleteBodyPart(line + 1);
  if (deleted.Refusal) {
    dialogs_.Message(*deleted.Refusal);
    return;
  }
  ShowChange(deleted.Changed);
}

void TModellerWindow::OnBodyPartBoneChosen() {
  const int bone = SelectedRow(bodyPartBoneList);
  if (bone < 0) return;
  {
    const QSignalBlocker block(bodyPartBox);
    bodyPartBox->setCurrentIndex(Doc.Rig().Skeleton.BoneBodyPart[bone]);
  }
  boneList->setCurrentRow(bone);
}

void TModellerWindow::OnBodyPartBoxChange() {
  const int bone = SelectedRow(bodyPartBoneList);
  if (bone < 0) return;
  // A line chosen from the list counts as it is: names may repeat, so its text
  // alone would name the first of them. Typed text chooses the line it names
  // exactly; any other text chooses none.
  const QString text = bodyPartBox->currentText();
  int line = bodyPartBox->currentIndex();
  if (line < 0 || bodyPartBox->itemText(line) != text)
    line = text.isEmpty() ? -1 : bodyPartBox->findText(text, Qt::MatchExactly);
  Doc.AssignBodyPart(bone, line);
}

bool TModellerWindow::eventFilter(QObject* watched, QEvent* event) {
  // An editable box claims the undo keys for its text before any shortcut sees
  // them; ignored and stopped here, they reach the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride && watched == bodyPartBox &&
      IsUndoOrRedoKey(static_cast<QKeyEvent*>(event))) {
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- the mouse over the view ----

void TModellerWindow::OnViewMouseDown(int x, int y) {
  if (IsVertexForm(Doc.Edit().EditMode) || !editPanel_->IsOpen()) return;
  selectionShape->Start(x, y);
  redrawTimer->stop();
}

void TModellerWindow::OnViewMouseMove(int x, int y) {
  if (selectionShape->isVisible())
    selectionShape->SetSize(x - selectionShape->AnchorX, y - selectionShape->AnchorY);
  TVec3 p;
  ScreenToModel(CurrentTransform(), x, y, p);
  cursorLabel->setText(Q(CursorText(p, x, y)));
  StartRedrawTimer();
}

void TModellerWindow::OnSelectionShapeMove(int x, int y) {
  selectionShape->SetSize(x - selectionShape->AnchorX, y - selectionShape->AnchorY);
}

void TModellerWindow::OnViewMouseUp(int x, int y) {
  StartRedrawTimer();
  Doc.ClearSelectionOnRelease();
  CheckedVertices.clear();
  const TViewTransform t = CurrentTransform();
  if (IsVertexForm(Doc.Edit().EditMode)) {
    const std::optional<TVec3> p = ClickPoint(t, x, y);
    if (!p) return;
    editPanel_->PlaceClickPoint(*p);
    return;
  }
  if (!editPanel_->IsOpen()) return;

  selectionShape->hide();
  const TRectPick pick = Doc.PickRectangle(t, selectionShape->AnchorX, selectionShape->AnchorY,
                                           selectionShape->SizeW, selectionShape->SizeH);
  editPanel_->TakeRectangle(pick);
}

// ---- choosing in the perspective view ----

TPerspectiveCamera TModellerWindow::PerspectiveCamera() const {
  return TPerspectiveCamera(View, Doc.MaxHeight(), OutputWindow ? OutputWindow->width() : 0,
                            OutputWindow ? OutputWindow->height() : 0);
}

void TModellerWindow::OnPerspectivePick(QPoint p) {
  const TSkeleton& skel = Doc.Rig().Skeleton;
  const TSkeletonPick pick =
      PickSkeleton(PerspectiveCamera(), std::span<const TVec3>(skel.SkelVertices).first(skel.SkelVertexCount),
                   std::span<const TBone>(skel.Bones).first(skel.BoneCount), p.x(), p.y());
  if (pick.Kind == TSkeletonPick::kNothing || IsVertexForm(Doc.Edit().EditMode)) return;
  if (editPanel_->IsOpen()) {
    // the bone form: a vertex goes where a rectangle that caught it alone would
    if (pick.Kind != TSkeletonPick::kVertex) return;
    Doc.SelectSkelVertex(pick.Index);
    if (editPanel_->startVertexBox->hasFocus() || editPanel_->endVertexBox->hasFocus())
      editPanel_->TakeRectangle({1, pick.Index, 0});
    return;
  }
  if (pick.Kind == TSkeletonPick::kBone) {
    // the body part panel lists the bones too: its line, which chooses the bone's
    if (!bodyPartGroup->isHidden()) bodyPartBoneList->setCurrentRow(pick.Index);
    else boneList->setCurrentRow(pick.Index);
    return;
  }
  if (!bodyPartGroup->isHidden()) return;
  vertexList->setCurrentRow(pick.Index);
  OnVertexChosen();
}

bool TModellerWindow::PerspectiveRectangleAllowed() const {
  return IsBoneForm(Doc.Edit().EditMode) && editPanel_->IsOpen();
}

void TModellerWindow::OnPerspectiveRectangle(QPoint anchor, QPoint to, bool allVertices) {
  if (!PerspectiveRectangleAllowed()) return;
  Doc.ClearSelectionOnRelease();
  CheckedVertices.clear();
  editPanel_->TakeRectangle(Doc.PickPerspectiveRectangle(PerspectiveCamera(), anchor.x(), anchor.y(), to.x(), to.y(),
                                                  allVertices));
}

// ---- undo and redo ----

void TModellerWindow::UpdateUndoEntries() {
  undoEntry->setEnabled(Doc.CanUndo());
  undoEntry->setText(Doc.History().StartLost() ? kUndoDroppedText : kUndoEntryText);
  redoEntry->setEnabled(Doc.CanRedo());
}

// A step outside the open panel's edit closes the panel first, as Cancel or
// Hide would.
void TModellerWindow::ClosePanels() {
  if (editPanel_->IsOpen()) editPanel_->Close();
  if (!bodyPartGroup->isHidden()) OnHideBodyParts();
}

void TModellerWindow::OnUndo() {
  if (!Doc.CanUndo()) return;
  if (!Doc.UndoStaysInEdit()) ClosePanels();
  ShowChange(Doc.Undo());
}

void TModellerWindow::OnRedo() {
  if (!Doc.CanRedo()) return;
  if (!Doc.RedoStaysInEdit()) ClosePanels();
  ShowChange(Doc.Redo());
}

// The lists of the tables the notice names are rebuilt, with the entry it
// names chosen.
void TModellerWindow::ShowChange(const TChangeNotice& changed) {
  using N = TChangeNotice;
  if (changed.Changed(N::kSkelVertices)) {
    RebuildVertexList();
    // choosing the line selects the vertex in the view, as a click does
    if (changed.Entry(N::kSkelVertices) >= 0) vertexList->setCurrentRow(changed.Entry(N::kSkelVertices));
  }
  if (changed.Changed(N::kBones)) {
    RebuildBoneList();
    if (changed.Entry(N::kBones) >= 0) boneList->setCurrentRow(changed.Entry(N::kBones));
  }
  if (changed.Changed(N::kSelection)) editPanel_->FillConnectList(ChosenVertices(Doc.Flags(), Doc.Rig().Mesh.VertexCount));
  if (changed.Changed(N::kBodyParts)) FillBodyPartLists();
  // the 3D view keeps its triangles while it is shown: a moved mesh needs new ones
  if (changed.Changed(N::kMeshVertices) && viewTabs->currentIndex() == kPerspective) RebuildTexturedArrays();
  UpdateUndoEntries();
}

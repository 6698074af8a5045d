// The modeller's editing handlers: the skeleton vertex and bone groups, the Edit
// panel, the body part panel, the mouse over the view, undo and redo. Each reads
// its controls, calls one document operation and puts the result back; the lists
// are rebuilt from the tables after every change, so a line's index is the table
// index.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include "app/ConnectList.h"
#include "app/LineList.h"
#include "app/OutputWindow.h"
#include "app/Controls.h"
#include "app/ViewImage.h"
#include "model/Latin1.h"
#include "files/NumberGrammar.h"
#include "model/TextForms.h"
#include "modeller/BodyParts.h"
#include "modeller/BoneEditing.h"
#include "modeller/Picking.h"
#include "modeller/Selection.h"
#include "app/modeller/ModellerWindow.h"
#include "modeller/VertexEditing.h"
#include "views/PerspectivePicking.h"


void TModellerWindow::ConnectEditing() {
  BuildRectangleTarget();
  connect(addVertexButton, &QPushButton::clicked, this, &TModellerWindow::OnAddVertex);
  connect(editVertexButton, &QPushButton::clicked, this, &TModellerWindow::OnEditVertex);
  connect(deleteVertexButton, &QPushButton::clicked, this, &TModellerWindow::OnDeleteVertex);
  connect(vertexList, &TLineList::clicked, this, [this] { OnVertexChosen(); });
  connect(vertexList, &TLineList::currentRowChanged, this, [this](int row) {
    if (row >= 0) OnVertexChosen();
  });
  connect(okButton, &QPushButton::clicked, this, &TModellerWindow::OnOK);
  connect(cancelButton, &QPushButton::clicked, this, &TModellerWindow::OnCancel);
  connect(addBoneButton, &QPushButton::clicked, this, &TModellerWindow::OnAddBone);
  connect(editBoneButton, &QPushButton::clicked, this, &TModellerWindow::OnEditBone);
  connect(deleteBoneButton, &QPushButton::clicked, this, &TModellerWindow::OnDeleteBone);
  for (QRadioButton* r : operationButtons)
    connect(r, &QRadioButton::clicked, this, &TModellerWindow::OnOperationChosen);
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
  for (QLineEdit* box : {xField, yField, zField}) {
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, box] { OnCoordinateChange(box); });
  }
  viewImage->OnMouseDown = [this](int x, int y) { OnViewMouseDown(x, y); };
  viewImage->OnMouseMove = [this](int x, int y) { OnViewMouseMove(x, y); };
  viewImage->OnMouseUp = [this](int x, int y) { OnViewMouseUp(x, y); };
  selectionShape->OnMouseMove = [this](int x, int y) { OnSelectionShapeMove(x, y); };

  // The keys work wherever the focus is in this window. A coordinate box keeps
  // the undo and redo keys for its own text, which is not part of the document
  // until OK; the body part box hands them on (eventFilter), as its text is the
  // body part assignment itself.
  AddEditKeys([this] { if (!CoordinateBoxFocused()) OnUndo(); },
              [this] { if (!CoordinateBoxFocused()) OnRedo(); }, [this] { OnSave(); });
  bodyPartBox->installEventFilter(this);
}

int TModellerWindow::SelectedBone() const { return SelectedRow(boneList); }

TVec3 TModellerWindow::TypedPoint() const {
  auto value = [](const QLineEdit* box) {
    return ParseFloatText(box->text().toStdString()).value_or(0.0f);
  };
  return {value(xField), value(yField), value(zField)};
}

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

void TModellerWindow::FillConnectList(std::span<const uint16_t> vertices) { connectList->Fill(vertices); }

// ---- skeleton vertices ----

// While the Edit panel is open, no other vertex, bone or mode action can start.
void TModellerWindow::ShowEditPanel(const char* row1, const char* row2, const char* row3) {
  firstRowCaption->setText(row1);
  secondRowCaption->setText(row2);
  thirdRowCaption->setText(row3);
  vertexGroup->setEnabled(false);
  boneGroup->setEnabled(false);
  modeGroup->setEnabled(false);
  editGroup->show();
}

void TModellerWindow::OpenVertexPanel(TEditMode mode) {
  Doc.BeginVertexEdit(mode, SelectedRow(vertexList));
  ShowEditPanel("x:", "y:", "z:");
  xField->show();
  yField->show();
  zField->show();
  if (mode == TEditMode::kEditVertex) {
    const TVec3& v = Doc.Rig().Skeleton.SkelVertices[Doc.Edit().EditedVertex - 1];
    xField->setText(Q(CoordText(v.x)));
    yField->setText(Q(CoordText(v.y)));
    zField->setText(Q(CoordText(v.z)));
  }
  xField->setFocus();
}

void TModellerWindow::OnAddVertex() {
  if (!CanAddSkelVertex(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many skeleton vertices!");
    return;
  }
  OpenVertexPanel(TEditMode::kAddVertex);
}

void TModellerWindow::OnEditVertex() {
  if (SelectedRow(vertexList) < 0) return;
  OpenVertexPanel(TEditMode::kEditVertex);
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

void TModellerWindow::OnOK() {
  const TEditMode mode = Doc.Edit().EditMode;
  if (IsVertexForm(mode)) {
    if (xField->text().isEmpty() || yField->text().isEmpty() || zField->text().isEmpty()) {
      dialogs_.Message(mode == TEditMode::kAddVertex ? "The point won't be added. Fill all the fields!"
                                 : "Changes are not accepted. Fill all the fields!");
      return;
    }
    if (auto refusal = Doc.AcceptVertex(TypedPoint()).Refusal) {
      dialogs_.Message(*refusal);
      return;
    }
    RebuildVertexList();
    CloseEditPanel();
  } else if (IsBoneForm(mode)) {
    if (auto refusal = Doc.AcceptBone(startVertexBox->currentIndex(), endVertexBox->currentIndex()).Refusal) {
      dialogs_.Message(*refusal);
      return;
    }
    connectList->Clear();
    CloseEditPanel();
    RebuildBoneList();
  }
}

void TModellerWindow::OnCancel() { CloseEditPanel(); }

void TModellerWindow::CloseEditPanel() {
  Doc.CloseEdit();
  ShowRectangleTarget();
  operationGroup->hide();
  for (QLineEdit* box : {xField, yField, zField}) {
    box->clear();
    box->hide();
  }
  startVertexBox->hide();
  endVertexBox->hide();
  connectList->hide();
  editGroup->hide();
  vertexGroup->setEnabled(true);
  boneGroup->setEnabled(true);
  modeGroup->setEnabled(true);
}

// ---- the coordinate boxes ----

bool TModellerWindow::eventFilter(QObject* watched, QEvent* event) {
  // An editable box claims the undo keys for its text before any shortcut sees
  // them; ignored and stopped here, they reach the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride && watched == bodyPartBox &&
      IsUndoOrRedoKey(static_cast<QKeyEvent*>(event))) {
    event->ignore();
    return true;
  }
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
      (watched == startVertexBox || watched == endVertexBox || watched == connectList))
    ShowRectangleTarget();
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn) {
    for (QLineEdit* box : {xField, yField, zField}) {
      if (watched != box) continue;
      if (event->type() == QEvent::FocusIn) {
        // a change that comes without a key (a paste from the menu) falls back
        // to this box's own text, never to another box's
        Doc.SetLastGoodText(box->text().toStdString());
      } else {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
            key->key() == Qt::Key_Delete)
          OnCoordinateKey(box);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// LastGoodText belongs to the coordinate boxes, not to the model: no step records it
void TModellerWindow::OnCoordinateKey(QLineEdit* box) { Doc.SetLastGoodText(box->text().toStdString()); }

void TModellerWindow::OnCoordinateChange(QLineEdit* box) {
  const QString text = box->text();
  if (text.isEmpty()) {
    Doc.SetLastGoodText({});
    return;
  }
  const int caret = box->cursorPosition();
  const int selStart = box->hasSelectedText() ? box->selectionStart() : caret;
  const int selLength = box->hasSelectedText() ? static_cast<int>(box->selectedText().size()) : 0;
  if (IsRealText(text.toStdString())) return;
  box->setText(Q(Doc.Edit().LastGoodText));
  if (selLength > 0) box->setSelection(selStart, selLength);
  else box->setCursorPosition(caret);
}

// ---- bones ----

void TModellerWindow::OpenBonePanel(TEditMode mode) {
  const std::optional<TBoneForEdit> bone = Doc.BeginBoneEdit(mode, SelectedRow(boneList));
  if (mode == TEditMode::kAddBone) connectList->Clear();
  operationGroup->show();
  ShowEditPanel("Start:", "End:", "Connect:");
  const TSkeleton& skel = Doc.Rig().Skeleton;
  QStringList lines;
  lines.reserve(skel.SkelVertexCount);
  for (int i = 0; i < skel.SkelVertexCount; ++i) lines << Q(VertexChoiceLine(i, skel.SkelVertices[i]));
  for (QComboBox* box : {startVertexBox, endVertexBox}) {
    box->show();
    box->clear();
    box->addItems(lines);
    box->setCurrentIndex(-1);
  }
  connectList->show();
  operationButtons[1]->setChecked(true);
  if (bone) {
    startVertexBox->setCurrentIndex(bone->StartLine);
    endVertexBox->setCurrentIndex(bone->EndLine);
    FillConnectList(bone->Links);
  }
  startVertexBox->setFocus();
  ShowRectangleTarget();  // an inactive window hears of no focus change
}

void TModellerWindow::OnAddBone() {
  if (!CanAddBone(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many bones!");
    return;
  }
  OpenBonePanel(TEditMode::kAddBone);
}

void TModellerWindow::OnEditBone() {
  if (SelectedRow(boneList) < 0) return;
  OpenBonePanel(TEditMode::kEditBone);
}

void TModellerWindow::OnDeleteBone() {
  const int b = SelectedRow(boneList);
  if (b < 0) return;
  ShowChange(Doc.DeleteBone(b));
}

void TModellerWindow::OnOperationChosen() { connectList->setFocus(); }

void TModellerWindow::BuildRectangleTarget() {
  // the title row right of "Edit" is the panel's only free line; the label's own
  // background hides the frame line that runs through it
  rectangleTargetLabel = MakeLabel("lblRectangleTarget", "", editGroup, 40, 1, 178, 14);
  rectangleTargetLabel->setProperty("marloAdded", true);
  QFont small = font();
  small.setPixelSize(10);
  rectangleTargetLabel->setFont(small);
  rectangleTargetLabel->setAutoFillBackground(true);
  rectangleTargetLabel->hide();
  // the focus leaving or reaching one of these is what changes the target
  // (eventFilter); the operation counts only for the connect list
  for (QWidget* target : {static_cast<QWidget*>(startVertexBox), static_cast<QWidget*>(endVertexBox),
                          static_cast<QWidget*>(connectList)})
    target->installEventFilter(this);
  for (QRadioButton* r : operationButtons)
    connect(r, &QRadioButton::toggled, this, &TModellerWindow::ShowRectangleTarget);
}

// What OnViewMouseUp does with a rectangle, told by the window's focus (which
// stays while a message box has the keys).
void TModellerWindow::ShowRectangleTarget() {
  const bool boneForm = IsBoneForm(Doc.Edit().EditMode);
  rectangleTargetLabel->setVisible(boneForm);
  if (!boneForm) return;
  const QWidget* focused = focusWidget();
  const char* text = "Rectangle: only selects points";
  if (focused == startVertexBox) {
    text = "Rectangle: picks the start vertex";
  } else if (focused == endVertexBox) {
    text = "Rectangle: picks the end vertex";
  } else if (focused == connectList) {
    const char* links[] = {"Rectangle: links vertices (AND)", "Rectangle: links vertices (OR)",
                           "Rectangle: links vertices (XOR)"};
    const int op = ChosenOperation();
    text = op >= 0 && op < 3 ? links[op] : "Rectangle: changes no links";
  }
  rectangleTargetLabel->setText(text);
}

bool TModellerWindow::ViewClickUsesFocus(const QWidget* focused) const {
  if (IsVertexForm(Doc.Edit().EditMode)) return focused == xField || focused == yField || focused == zField;
  if (IsBoneForm(Doc.Edit().EditMode))
    return focused == startVertexBox || focused == endVertexBox || focused == connectList;
  return false;
}

int TModellerWindow::ChosenOperation() const {
  for (int i = 0; i < 3; ++i)
    if (operationButtons[i]->isChecked()) return i;
  return kOpNone;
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
  editGroup->setEnabled(false);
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
  editGroup->setEnabled(true);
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

// ---- the mouse over the view ----

void TModellerWindow::OnViewMouseDown(int x, int y) {
  if (IsVertexForm(Doc.Edit().EditMode) || editGroup->isHidden()) return;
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
    if (xField->hasFocus()) {
      xField->setText(Q(CoordText(p->x)));
      yField->setFocus();
    }
    if (yField->hasFocus()) {
      yField->setText(Q(CoordText(p->y)));
      zField->setFocus();
    }
    if (zField->hasFocus()) {
      zField->setText(Q(CoordText(p->z)));
      okButton->setFocus();
    }
    return;
  }
  if (editGroup->isHidden()) return;

  selectionShape->hide();
  ApplyRectanglePick(Doc.PickRectangle(t, selectionShape->AnchorX, selectionShape->AnchorY,
                                       selectionShape->SizeW, selectionShape->SizeH));
}

void TModellerWindow::ApplyRectanglePick(const TRectPick& pick) {
  if (startVertexBox->hasFocus()) {
    const TBoxPick r = PickStartVertex(pick);
    if (r.Message) dialogs_.Message(*r.Message);
    if (r.Line != TBoxPick::kKeep) startVertexBox->setCurrentIndex(r.Line);
  } else if (endVertexBox->hasFocus()) {
    const TBoxPick r = PickEndVertex(pick, startVertexBox->currentText().toStdString(),
                                     endVertexBox->currentText().toStdString(), [this](int i) {
                                       return endVertexBox->itemText(i).toStdString();
                                     });
    if (r.Message) dialogs_.Message(*r.Message);
    if (r.Line != TBoxPick::kKeep) endVertexBox->setCurrentIndex(r.Line);
  } else if (connectList->hasFocus()) {
    const TCombineResult combined = Doc.CombineChosen(ChosenOperation());
    if (!combined.List) return;
    FillConnectList(*combined.List);
  }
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
  if (!editGroup->isHidden()) {
    // the bone form: a vertex goes where a rectangle that caught it alone would
    if (pick.Kind != TSkeletonPick::kVertex) return;
    Doc.SelectSkelVertex(pick.Index);
    if (startVertexBox->hasFocus() || endVertexBox->hasFocus()) ApplyRectanglePick({1, pick.Index, 0});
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
  return IsBoneForm(Doc.Edit().EditMode) && !editGroup->isHidden();
}

void TModellerWindow::OnPerspectiveRectangle(QPoint anchor, QPoint to, bool allVertices) {
  if (!PerspectiveRectangleAllowed()) return;
  Doc.ClearSelectionOnRelease();
  CheckedVertices.clear();
  ApplyRectanglePick(Doc.PickPerspectiveRectangle(PerspectiveCamera(), anchor.x(), anchor.y(), to.x(), to.y(),
                                                  allVertices));
}

// ---- undo and redo ----

bool TModellerWindow::CoordinateBoxFocused() const {
  return xField->hasFocus() || yField->hasFocus() || zField->hasFocus();
}

void TModellerWindow::UpdateUndoEntries() {
  undoEntry->setEnabled(Doc.CanUndo());
  undoEntry->setText(Doc.History().StartLost() ? kUndoDroppedText : kUndoEntryText);
  redoEntry->setEnabled(Doc.CanRedo());
}

// A step outside the open panel's edit closes the panel first, as Cancel or
// Hide would.
void TModellerWindow::ClosePanels() {
  if (!editGroup->isHidden()) CloseEditPanel();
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
  if (changed.Changed(N::kSelection)) FillConnectList(ChosenVertices(Doc.Flags(), Doc.Rig().Mesh.VertexCount));
  if (changed.Changed(N::kBodyParts)) FillBodyPartLists();
  // the 3D view keeps its triangles while it is shown: a moved mesh needs new ones
  if (changed.Changed(N::kMeshVertices) && viewTabs->currentIndex() == kPerspective) RebuildTexturedArrays();
  UpdateUndoEntries();
}

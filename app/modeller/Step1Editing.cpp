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
#include "app/frmOutputGL.h"
#include "app/Controls.h"
#include "app/ViewImage.h"
#include "model/Latin1.h"
#include "files/NumberGrammar.h"
#include "model/TextForms.h"
#include "modeller/BodyParts.h"
#include "modeller/BoneEditing.h"
#include "modeller/Picking.h"
#include "modeller/Selection.h"
#include "app/modeller/Step1.h"
#include "modeller/VertexEditing.h"
#include "views/PerspectivePicking.h"


void TFrmModeler::ConnectEditing() {
  BuildRectangleTarget();
  connect(Button2, &QPushButton::clicked, this, &TFrmModeler::Button2Click);
  connect(Button6, &QPushButton::clicked, this, &TFrmModeler::Button6Click);
  connect(Button3, &QPushButton::clicked, this, &TFrmModeler::Button3Click);
  connect(ListBox1, &TLineList::clicked, this, [this] { ListBox1Click(); });
  connect(ListBox1, &TLineList::currentRowChanged, this, [this](int row) {
    if (row >= 0) ListBox1Click();
  });
  connect(Button4, &QPushButton::clicked, this, &TFrmModeler::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TFrmModeler::Button5Click);
  connect(Button14, &QPushButton::clicked, this, &TFrmModeler::Button14Click);
  connect(Button15, &QPushButton::clicked, this, &TFrmModeler::Button15Click);
  connect(Button16, &QPushButton::clicked, this, &TFrmModeler::Button16Click);
  for (QRadioButton* r : RadioItems)
    connect(r, &QRadioButton::clicked, this, &TFrmModeler::RadioGroup1Click);
  connect(Button19, &QPushButton::clicked, this, &TFrmModeler::Button19Click);
  connect(Button13, &QPushButton::clicked, this, &TFrmModeler::Button13Click);
  connect(Button17, &QPushButton::clicked, this, &TFrmModeler::Button17Click);
  connect(Button18, &QPushButton::clicked, this, &TFrmModeler::Button18Click);
  connect(ListBox5, &TLineList::clicked, this, [this] { ListBox5Click(); });
  connect(ListBox5, &TLineList::currentRowChanged, this, [this](int row) {
    if (row >= 0) ListBox5Click();
  });
  connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
  connect(ComboBox3, &QComboBox::editTextChanged, this, [this] { ComboBox3Change(); });
  for (QLineEdit* box : {Edit1, Edit2, Edit3}) {
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, box] { EditChange(box); });
  }
  Image1->OnMouseDown = [this](int x, int y) { Image1MouseDown(x, y); };
  Image1->OnMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
  Image1->OnMouseUp = [this](int x, int y) { Image1MouseUp(x, y); };
  Shape1->OnMouseMove = [this](int x, int y) { Shape1MouseMove(x, y); };

  // The keys work wherever the focus is in this window. A coordinate box keeps
  // the undo and redo keys for its own text, which is not part of the document
  // until OK; the body part box hands them on (eventFilter), as its text is the
  // body part assignment itself.
  AddEditKeys([this] { if (!CoordinateBoxFocused()) NUndoClick(); },
              [this] { if (!CoordinateBoxFocused()) NRedoClick(); }, [this] { N5Click(); });
  ComboBox3->installEventFilter(this);
}

int TFrmModeler::SelectedBone() const { return SelectedRow(ListBox2); }

// Text that does not parse becomes 0, and so does an empty box. Button4Click therefore has to test
// for empty boxes before it calls this, or a forgotten field would be accepted as a real
// coordinate.
TVec3 TFrmModeler::TypedPoint() const {
  auto value = [](const QLineEdit* box) {
    return ParseFloatText(box->text().toStdString()).value_or(0.0f);
  };
  return {value(Edit1), value(Edit2), value(Edit3)};
}

// QTimer::start() on a running timer begins its interval again, so calling it for every mouse move
// would keep putting off the next tick. The test avoids that.
void TFrmModeler::StartTimer1() {
  // like switching a running timer on: a running timer keeps its interval
  if (!Timer1->isActive()) Timer1->start();
}

namespace {

// A line per bone: its text is its number alone.
void FillBoneLines(TLineList* list, int boneCount) {
  list->Fill(boneCount, [](int row) { return Q(BoneLine(row)); });
}

}  // namespace

void TFrmModeler::RebuildVertexList() {
  const TSkeleton& skel = Doc.Rig().Skeleton;
  // the list shows the table as it is now, whatever the document does before the next rebuild
  ListBox1->Fill(skel.SkelVertexCount,
                 [vertices = std::vector<TVec3>(skel.SkelVertices.begin(),
                                                skel.SkelVertices.begin() + skel.SkelVertexCount)](int row) {
                   return Q(VertexLine(vertices[static_cast<size_t>(row)]));
                 });
}

void TFrmModeler::RebuildBoneList() { FillBoneLines(ListBox2, Doc.Rig().Skeleton.BoneCount); }

void TFrmModeler::FillConnectList(std::span<const uint16_t> vertices) { ListBox3->Fill(vertices); }

// ---- skeleton vertices ----

// While the Edit panel is open, no other vertex, bone or mode action can start.
void TFrmModeler::ShowEditPanel(const char* row1, const char* row2, const char* row3) {
  Label1->setText(row1);
  Label2->setText(row2);
  Label3->setText(row3);
  GroupBox1->setEnabled(false);
  GroupBox2->setEnabled(false);
  GroupBox3->setEnabled(false);
  GroupBox4->show();
}

void TFrmModeler::OpenVertexPanel(TEditMode mode) {
  Doc.BeginVertexEdit(mode, SelectedRow(ListBox1));
  ShowEditPanel("x:", "y:", "z:");
  Edit1->show();
  Edit2->show();
  Edit3->show();
  if (mode == TEditMode::kEditVertex) {
    const TVec3& v = Doc.Rig().Skeleton.SkelVertices[Doc.Edit().EditedVertex - 1];
    Edit1->setText(Q(CoordText(v.x)));
    Edit2->setText(Q(CoordText(v.y)));
    Edit3->setText(Q(CoordText(v.z)));
  }
  Edit1->setFocus();
}

void TFrmModeler::Button2Click() {
  if (!CanAddSkelVertex(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many skeleton vertices!");
    return;
  }
  OpenVertexPanel(TEditMode::kAddVertex);
}

void TFrmModeler::Button6Click() {
  if (SelectedRow(ListBox1) < 0) return;
  OpenVertexPanel(TEditMode::kEditVertex);
}

void TFrmModeler::Button3Click() {
  const int v = SelectedRow(ListBox1);
  if (v < 0) return;
  const TEditResult deleted = Doc.DeleteSkelVertex(v);
  if (deleted.Refusal) {
    dialogs_.Message(*deleted.Refusal);
    return;
  }
  ShowChange(deleted.Changed);
}

// Clicking a line that was not current runs this twice, once for the row change and once for the
// click. Clicking the current line again changes no row, which is why both signals are connected.
void TFrmModeler::ListBox1Click() { Doc.SelectSkelVertex(SelectedRow(ListBox1)); }

void TFrmModeler::Button4Click() {
  const TEditMode mode = Doc.Edit().EditMode;
  if (IsVertexForm(mode)) {
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty() || Edit3->text().isEmpty()) {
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
    if (auto refusal = Doc.AcceptBone(ComboBox1->currentIndex(), ComboBox2->currentIndex()).Refusal) {
      dialogs_.Message(*refusal);
      return;
    }
    ListBox3->Clear();
    CloseEditPanel();
    RebuildBoneList();
  }
}

void TFrmModeler::Button5Click() { CloseEditPanel(); }

void TFrmModeler::CloseEditPanel() {
  Doc.CloseEdit();
  ShowRectangleTarget();
  RadioGroup1->hide();
  for (QLineEdit* box : {Edit1, Edit2, Edit3}) {
    box->clear();
    box->hide();
  }
  ComboBox1->hide();
  ComboBox2->hide();
  ListBox3->hide();
  GroupBox4->hide();
  GroupBox1->setEnabled(true);
  GroupBox2->setEnabled(true);
  GroupBox3->setEnabled(true);
}

// ---- the coordinate boxes ----

bool TFrmModeler::eventFilter(QObject* watched, QEvent* event) {
  // An editable box claims the undo keys for its text before any shortcut sees
  // them; ignored and stopped here, they reach the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride && watched == ComboBox3 &&
      IsUndoOrRedoKey(static_cast<QKeyEvent*>(event))) {
    event->ignore();
    return true;
  }
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
      (watched == ComboBox1 || watched == ComboBox2 || watched == ListBox3))
    ShowRectangleTarget();
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn) {
    for (QLineEdit* box : {Edit1, Edit2, Edit3}) {
      if (watched != box) continue;
      if (event->type() == QEvent::FocusIn) {
        // a change that comes without a key (a paste from the menu) falls back
        // to this box's own text, never to another box's
        Doc.SetLastGoodText(box->text().toStdString());
      } else {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
            key->key() == Qt::Key_Delete)
          EditKeyPress(box);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// LastGoodText belongs to the coordinate boxes, not to the model: no step records it
void TFrmModeler::EditKeyPress(QLineEdit* box) { Doc.SetLastGoodText(box->text().toStdString()); }

void TFrmModeler::EditChange(QLineEdit* box) {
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

void TFrmModeler::OpenBonePanel(TEditMode mode) {
  const std::optional<TBoneForEdit> bone = Doc.BeginBoneEdit(mode, SelectedRow(ListBox2));
  if (mode == TEditMode::kAddBone) ListBox3->Clear();
  RadioGroup1->show();
  ShowEditPanel("Start:", "End:", "Connect:");
  const TSkeleton& skel = Doc.Rig().Skeleton;
  QStringList lines;
  lines.reserve(skel.SkelVertexCount);
  for (int i = 0; i < skel.SkelVertexCount; ++i) lines << Q(VertexChoiceLine(i, skel.SkelVertices[i]));
  for (QComboBox* box : {ComboBox1, ComboBox2}) {
    box->show();
    box->clear();
    box->addItems(lines);
    box->setCurrentIndex(-1);
  }
  ListBox3->show();
  RadioItems[1]->setChecked(true);
  if (bone) {
    ComboBox1->setCurrentIndex(bone->StartLine);
    ComboBox2->setCurrentIndex(bone->EndLine);
    FillConnectList(bone->Links);
  }
  ComboBox1->setFocus();
  ShowRectangleTarget();  // an inactive window hears of no focus change
}

void TFrmModeler::Button14Click() {
  if (!CanAddBone(Doc.Rig().Skeleton)) {
    dialogs_.Message("Too many bones!");
    return;
  }
  OpenBonePanel(TEditMode::kAddBone);
}

void TFrmModeler::Button15Click() {
  if (SelectedRow(ListBox2) < 0) return;
  OpenBonePanel(TEditMode::kEditBone);
}

void TFrmModeler::Button16Click() {
  const int b = SelectedRow(ListBox2);
  if (b < 0) return;
  ShowChange(Doc.DeleteBone(b));
}

// Clicking a radio button can take the focus from the connect list. Giving it back makes the next
// rectangle go to that list in Image1MouseUp.
void TFrmModeler::RadioGroup1Click() { ListBox3->setFocus(); }

void TFrmModeler::BuildRectangleTarget() {
  // the title row right of "Edit" is the panel's only free line; the label's own
  // background hides the frame line that runs through it
  RectangleTarget = MakeLabel("lblRectangleTarget", "", GroupBox4, 40, 1, 178, 14);
  RectangleTarget->setProperty("marloAdded", true);
  QFont small = font();
  small.setPixelSize(10);
  RectangleTarget->setFont(small);
  RectangleTarget->setAutoFillBackground(true);
  RectangleTarget->hide();
  // the focus leaving or reaching one of these is what changes the target
  // (eventFilter); the operation counts only for the connect list
  for (QWidget* target : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                          static_cast<QWidget*>(ListBox3)})
    target->installEventFilter(this);
  for (QRadioButton* r : RadioItems)
    connect(r, &QRadioButton::toggled, this, &TFrmModeler::ShowRectangleTarget);
}

// What Image1MouseUp does with a rectangle, told by the window's focus (which
// stays while a message box has the keys).
void TFrmModeler::ShowRectangleTarget() {
  const bool boneForm = IsBoneForm(Doc.Edit().EditMode);
  RectangleTarget->setVisible(boneForm);
  if (!boneForm) return;
  const QWidget* focused = focusWidget();
  const char* text = "Rectangle: only selects points";
  if (focused == ComboBox1) {
    text = "Rectangle: picks the start vertex";
  } else if (focused == ComboBox2) {
    text = "Rectangle: picks the end vertex";
  } else if (focused == ListBox3) {
    const char* links[] = {"Rectangle: links vertices (AND)", "Rectangle: links vertices (OR)",
                           "Rectangle: links vertices (XOR)"};
    const int op = ChosenOperation();
    text = op >= 0 && op < 3 ? links[op] : "Rectangle: changes no links";
  }
  RectangleTarget->setText(text);
}

bool TFrmModeler::ViewClickUsesFocus(const QWidget* focused) const {
  if (IsVertexForm(Doc.Edit().EditMode)) return focused == Edit1 || focused == Edit2 || focused == Edit3;
  if (IsBoneForm(Doc.Edit().EditMode)) return focused == ComboBox1 || focused == ComboBox2 || focused == ListBox3;
  return false;
}

int TFrmModeler::ChosenOperation() const {
  for (int i = 0; i < 3; ++i)
    if (RadioItems[i]->isChecked()) return i;
  return kOpNone;
}

// ---- body parts ----

void TFrmModeler::FillBodyPartLists() {
  const QSignalBlocker block(ComboBox3);
  ListBox4->clear();
  ComboBox3->clear();
  ComboBox3->addItem("(Nothing)");
  for (int k = 1; k <= Doc.Rig().Skeleton.BodyPartCount; ++k) {
    const QString name = Q(Latin1ToUtf8(Doc.Rig().Skeleton.BodyPartNames[k]));
    ListBox4->addItem(name);
    ComboBox3->addItem(name);
  }
  ComboBox3->setCurrentIndex(-1);
}

void TFrmModeler::Button19Click() {
  GroupBox1->setEnabled(false);
  GroupBox2->setEnabled(false);
  GroupBox4->setEnabled(false);
  GroupBox5->show();
  ListBox4->clear();
  {
    const QSignalBlocker block(ListBox5);
    FillBodyPartLists();
    FillBoneLines(ListBox5, Doc.Rig().Skeleton.BoneCount);
  }
  if (Doc.Rig().Skeleton.BoneCount > 0) {
    const QSignalBlocker block(ListBox5);
    ListBox5->setCurrentRow(0);
    const QSignalBlocker block3(ComboBox3);
    ComboBox3->setCurrentIndex(Doc.Rig().Skeleton.BoneBodyPart[0]);
  }
}

// There is nothing to accept or cancel here: assignments, additions and deletions reached the
// document as they were made.
void TFrmModeler::Button13Click() {
  GroupBox4->setEnabled(true);
  GroupBox1->setEnabled(true);
  GroupBox2->setEnabled(true);
  GroupBox5->hide();
}

void TFrmModeler::Button17Click() {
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

void TFrmModeler::Button18Click() {
  const int line = SelectedRow(ListBox4);
  if (line < 0) return;
  const TEditResult deleted = Doc.DeleteBodyPart(line + 1);
  if (deleted.Refusal) {
    dialogs_.Message(*deleted.Refusal);
    return;
  }
  ShowChange(deleted.Changed);
}

void TFrmModeler::ListBox5Click() {
  const int bone = SelectedRow(ListBox5);
  if (bone < 0) return;
  {
    const QSignalBlocker block(ComboBox3);
    ComboBox3->setCurrentIndex(Doc.Rig().Skeleton.BoneBodyPart[bone]);
  }
  ListBox2->setCurrentRow(bone);
}

void TFrmModeler::ComboBox3Change() {
  const int bone = SelectedRow(ListBox5);
  if (bone < 0) return;
  // A line chosen from the list counts as it is: names may repeat, so its text
  // alone would name the first of them. Typed text chooses the line it names
  // exactly; any other text chooses none.
  const QString text = ComboBox3->currentText();
  int line = ComboBox3->currentIndex();
  if (line < 0 || ComboBox3->itemText(line) != text)
    line = text.isEmpty() ? -1 : ComboBox3->findText(text, Qt::MatchExactly);
  Doc.AssignBodyPart(bone, line);
}

// ---- the mouse over the view ----

void TFrmModeler::Image1MouseDown(int x, int y) {
  if (IsVertexForm(Doc.Edit().EditMode) || GroupBox4->isHidden()) return;
  Shape1->Start(x, y);
  Timer1->stop();
}

void TFrmModeler::Image1MouseMove(int x, int y) {
  // The differences are signed: from an anchor at 100, 100, a move to 80, 130 gives a width of -20
  // and a height of 30.
  if (Shape1->isVisible()) Shape1->SetSize(x - Shape1->AnchorX, y - Shape1->AnchorY);
  TVec3 p;
  ScreenToModel(CurrentTransform(), x, y, p);
  Label4->setText(Q(CursorText(p, x, y)));
  StartTimer1();
}

void TFrmModeler::Shape1MouseMove(int x, int y) {
  Shape1->SetSize(x - Shape1->AnchorX, y - Shape1->AnchorY);
}

void TFrmModeler::Image1MouseUp(int x, int y) {
  StartTimer1();
  Doc.ClearSelectionOnRelease();
  CheckedVertices.clear();
  const TViewTransform t = CurrentTransform();
  if (IsVertexForm(Doc.Edit().EditMode)) {
    const std::optional<TVec3> p = ClickPoint(t, x, y);
    if (!p) return;
    if (Edit1->hasFocus()) {
      Edit1->setText(Q(CoordText(p->x)));
      Edit2->setFocus();
    }
    if (Edit2->hasFocus()) {
      Edit2->setText(Q(CoordText(p->y)));
      Edit3->setFocus();
    }
    if (Edit3->hasFocus()) {
      Edit3->setText(Q(CoordText(p->z)));
      Button4->setFocus();
    }
    return;
  }
  if (GroupBox4->isHidden()) return;

  Shape1->hide();
  ApplyRectanglePick(Doc.PickRectangle(t, Shape1->AnchorX, Shape1->AnchorY, Shape1->SizeW, Shape1->SizeH));
}

void TFrmModeler::ApplyRectanglePick(const TRectPick& pick) {
  if (ComboBox1->hasFocus()) {
    const TBoxPick r = PickStartVertex(pick);
    if (r.Message) dialogs_.Message(*r.Message);
    if (r.Line != TBoxPick::kKeep) ComboBox1->setCurrentIndex(r.Line);
  } else if (ComboBox2->hasFocus()) {
    const TBoxPick r = PickEndVertex(pick, ComboBox1->currentText().toStdString(),
                                     ComboBox2->currentText().toStdString(), [this](int i) {
                                       return ComboBox2->itemText(i).toStdString();
                                     });
    if (r.Message) dialogs_.Message(*r.Message);
    if (r.Line != TBoxPick::kKeep) ComboBox2->setCurrentIndex(r.Line);
  } else if (ListBox3->hasFocus()) {
    const TCombineResult combined = Doc.CombineChosen(ChosenOperation());
    if (!combined.List) return;
    FillConnectList(*combined.List);
  }
}

// ---- choosing in the perspective view ----

TPerspectiveCamera TFrmModeler::PerspectiveCamera() const {
  return TPerspectiveCamera(View, Doc.MaxHeight(), FrmGL ? FrmGL->width() : 0, FrmGL ? FrmGL->height() : 0);
}

void TFrmModeler::OnPerspectivePick(QPoint p) {
  const TSkeleton& skel = Doc.Rig().Skeleton;
  const TSkeletonPick pick =
      PickSkeleton(PerspectiveCamera(), std::span<const TVec3>(skel.SkelVertices).first(skel.SkelVertexCount),
                   std::span<const TBone>(skel.Bones).first(skel.BoneCount), p.x(), p.y());
  if (pick.Kind == TSkeletonPick::kNothing || IsVertexForm(Doc.Edit().EditMode)) return;
  if (!GroupBox4->isHidden()) {
    // the bone form: a vertex goes where a rectangle that caught it alone would
    if (pick.Kind != TSkeletonPick::kVertex) return;
    Doc.SelectSkelVertex(pick.Index);
    if (ComboBox1->hasFocus() || ComboBox2->hasFocus()) ApplyRectanglePick({1, pick.Index, 0});
    return;
  }
  if (pick.Kind == TSkeletonPick::kBone) {
    // the body part panel lists the bones too: its line, which chooses the bone's
    if (!GroupBox5->isHidden()) ListBox5->setCurrentRow(pick.Index);
    else ListBox2->setCurrentRow(pick.Index);
    return;
  }
  if (!GroupBox5->isHidden()) return;
  ListBox1->setCurrentRow(pick.Index);
  ListBox1Click();
}

bool TFrmModeler::PerspectiveRectangleAllowed() const {
  return IsBoneForm(Doc.Edit().EditMode) && !GroupBox4->isHidden();
}

void TFrmModeler::OnPerspectiveRectangle(QPoint anchor, QPoint to, bool allVertices) {
  if (!PerspectiveRectangleAllowed()) return;
  Doc.ClearSelectionOnRelease();
  CheckedVertices.clear();
  ApplyRectanglePick(Doc.PickPerspectiveRectangle(PerspectiveCamera(), anchor.x(), anchor.y(), to.x(), to.y(),
                                                  allVertices));
}

// ---- undo and redo ----

bool TFrmModeler::CoordinateBoxFocused() const {
  return Edit1->hasFocus() || Edit2->hasFocus() || Edit3->hasFocus();
}

void TFrmModeler::UpdateUndoEntries() {
  NUndo->setEnabled(Doc.CanUndo());
  NUndo->setText(Doc.History().StartLost() ? kUndoDroppedText : kUndoEntryText);
  NRedo->setEnabled(Doc.CanRedo());
}

// A step outside the open panel's edit closes the panel first, as Cancel or
// Hide would.
void TFrmModeler::ClosePanels() {
  // isHidden reports whether the panel itself was hidden, whereas isVisible would also be false
  // while the whole window is not shown.
  if (!GroupBox4->isHidden()) CloseEditPanel();
  if (!GroupBox5->isHidden()) Button13Click();
}

void TFrmModeler::NUndoClick() {
  if (!Doc.CanUndo()) return;
  if (!Doc.UndoStaysInEdit()) ClosePanels();
  ShowChange(Doc.Undo());
}

void TFrmModeler::NRedoClick() {
  if (!Doc.CanRedo()) return;
  if (!Doc.RedoStaysInEdit()) ClosePanels();
  ShowChange(Doc.Redo());
}

// The lists of the tables the notice names are rebuilt, with the entry it
// names chosen.
void TFrmModeler::ShowChange(const TChangeNotice& changed) {
  using N = TChangeNotice;
  if (changed.Changed(N::kSkelVertices)) {
    RebuildVertexList();
    // choosing the line selects the vertex in the view, as a click does
    if (changed.Entry(N::kSkelVertices) >= 0) ListBox1->setCurrentRow(changed.Entry(N::kSkelVertices));
  }
  if (changed.Changed(N::kBones)) {
    RebuildBoneList();
    if (changed.Entry(N::kBones) >= 0) ListBox2->setCurrentRow(changed.Entry(N::kBones));
  }
  if (changed.Changed(N::kSelection)) FillConnectList(ChosenVertices(Doc.Flags(), Doc.Rig().Mesh.VertexCount));
  if (changed.Changed(N::kBodyParts)) FillBodyPartLists();
  // the 3D view keeps its triangles while it is shown: a moved mesh needs new ones
  if (changed.Changed(N::kMeshVertices) && tbView->currentIndex() == kPerspective) RebuildTexturedArrays();
  UpdateUndoEntries();
}

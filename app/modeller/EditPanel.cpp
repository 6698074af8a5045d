/*
 * Runs the modeller's vertex form and bone form in one group box, where both share the same rows
 * and the OK and Cancel buttons. Opening a form begins an edit in the document, and from then on
 * the document's edit mode decides what OK, a click or a rectangle means. OK hands the typed or
 * chosen values to the document; a refusal is shown and leaves the form open, while success closes
 * it and has the window rebuild its list through a hook. Keyboard focus is the other shared state:
 * it selects the control that a click or rectangle over the view fills.
 */
#include "app/modeller/EditPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/ConnectList.h"
#include "app/Controls.h"
#include "files/NumberGrammar.h"
#include "model/TextForms.h"
#include "modeller/ModellerDocument.h"
#include "modeller/Selection.h"
#include "platform/Dialogs.h"

// The order matters: BuildRectangleTarget and Connect use the group, boxes and buttons that
// BuildControls creates.
TEditPanel::TEditPanel(QWidget* parent, TModellerDocument& doc, Dialogs& dialogs, THooks hooks)
    : doc_(doc), dialogs_(dialogs), hooks_(std::move(hooks)) {
  BuildControls(parent);
  BuildRectangleTarget(parent);
  Connect();
}

void TEditPanel::BuildControls(QWidget* parent) {
  editGroup = MakeGroup("GroupBox4", "Edit", parent, 9, 304, 224, 177);
  firstRowCaption = MakeLabel("Label1", "", editGroup, 16, 16, 60);
  secondRowCaption = MakeLabel("Label2", "", editGroup, 16, 40, 60);
  thirdRowCaption = MakeLabel("Label3", "", editGroup, 16, 64, 60);
  xField = new QLineEdit(editGroup);
  yField = new QLineEdit(editGroup);
  zField = new QLineEdit(editGroup);
  const char* editNames[] = {"Edit1", "Edit2", "Edit3"};
  QLineEdit* edits[] = {xField, yField, zField};
  for (int i = 0; i < 3; ++i) {
    edits[i]->setObjectName(editNames[i]);
    // Rows are 24 pixels apart, at 16, 40 and 64. The combo boxes and the connect list start at
    // the same heights, so only one form's controls may be shown at a time.
    edits[i]->setGeometry(80, 16 + 24 * i, 121, 21);
    edits[i]->hide();
  }
  startVertexBox = new QComboBox(editGroup);
  startVertexBox->setObjectName("ComboBox1");
  startVertexBox->setGeometry(80, 16, 137, 21);
  endVertexBox = new QComboBox(editGroup);
  endVertexBox->setObjectName("ComboBox2");
  endVertexBox->setGeometry(80, 40, 137, 21);
  connectList = MakeConnectList("ListBox3", editGroup, 80, 64, 137, 73);
  operationGroup = MakeGroup("RadioGroup1", "Operation", editGroup, 8, 88, 65, 49);
  QFont small = parent->font();
  small.setPixelSize(10);
  operationGroup->setFont(small);
  const char* ops[] = {"AND", "OR", "XOR"};
  for (int i = 0; i < 3; ++i) {
    // Radio buttons with the same parent exclude each other in Qt, so no button group is needed.
    // The index in this array is the operation number that ChosenOperation returns: 0 for AND, 1
    // for OR, 2 for XOR.
    operationButtons[i] = new QRadioButton(ops[i], operationGroup);
    operationButtons[i]->setObjectName(QString("RadioGroup1_%1").arg(ops[i]));
    operationButtons[i]->setGeometry(4, 13 + 12 * i, 58, 12);
  }
  // Showing a parent also shows each child that was not hidden explicitly. Without these calls
  // editGroup->show() would bring up the bone controls in the vertex form.
  for (QWidget* w : {static_cast<QWidget*>(startVertexBox), static_cast<QWidget*>(endVertexBox),
                     static_cast<QWidget*>(connectList), static_cast<QWidget*>(operationGroup)})
    w->hide();
  okButton = MakeButton("Button4", "OK", editGroup, 8, 144, 97, 25);
  cancelButton = MakeButton("Button5", "Cancel", editGroup, 120, 144, 97, 25);
  editGroup->hide();
}

void TEditPanel::BuildRectangleTarget(QWidget* parent) {
  // the title row right of "Edit" is the panel's only free line; the label's own
  // background hides the frame line that runs through it
  rectangleTargetLabel = MakeLabel("lblRectangleTarget", "", editGroup, 40, 1, 178, 14);
  rectangleTargetLabel->setProperty("marloAdded", true);
  QFont small = parent->font();
  small.setPixelSize(10);
  rectangleTargetLabel->setFont(small);
  rectangleTargetLabel->setAutoFillBackground(true);
  rectangleTargetLabel->hide();
  // the focus leaving or reaching one of these is what changes the target
  // (eventFilter); the operation counts only for the connect list
  for (QWidget* target : {static_cast<QWidget*>(startVertexBox), static_cast<QWidget*>(endVertexBox),
                          static_cast<QWidget*>(connectList)})
    target->installEventFilter(this);
  // toggled also fires when code checks a button, as OpenBoneForm does, so the label keeps up.
  // Connect uses clicked for OnOperationChosen instead, because only a user's choice should move
  // the focus.
  for (QRadioButton* r : operationButtons)
    connect(r, &QRadioButton::toggled, this, &TEditPanel::ShowRectangleTarget);
}

void TEditPanel::Connect() {
  connect(okButton, &QPushButton::clicked, this, &TEditPanel::OnOK);
  connect(cancelButton, &QPushButton::clicked, this, &TEditPanel::OnCancel);
  for (QRadioButton* r : operationButtons)
    connect(r, &QRadioButton::clicked, this, &TEditPanel::OnOperationChosen);
  for (QLineEdit* box : {xField, yField, zField}) {
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, box] { OnCoordinateChange(box); });
  }
}

// isHidden tells whether the group itself was hidden, so an open panel still counts as open while
// its window is not on screen. isVisible would answer false there.
bool TEditPanel::IsOpen() const { return !editGroup->isHidden(); }

// Text that does not parse gives 0, so the point can be read at any moment while the user is
// typing. OnOK therefore tests for empty boxes itself before it uses this value.
TVec3 TEditPanel::TypedPoint() const {
  auto value = [](const QLineEdit* box) {
    return ParseFloatText(box->text().toStdString()).value_or(0.0f);
  };
  return {value(xField), value(yField), value(zField)};
}

void TEditPanel::FillConnectList(std::span<const uint16_t> vertices) { connectList->Fill(vertices); }

// While the panel is open, no other vertex, bone or mode action can start.
void TEditPanel::ShowForm(const char* row1, const char* row2, const char* row3) {
  firstRowCaption->setText(row1);
  secondRowCaption->setText(row2);
  thirdRowCaption->setText(row3);
  hooks_.LockOthers(true);
  editGroup->show();
}

// ---- the vertex form ----

void TEditPanel::OpenVertexForm(TEditMode mode, int selectedVertex) {
  doc_.BeginVertexEdit(mode, selectedVertex);
  ShowForm("x:", "y:", "z:");
  xField->show();
  yField->show();
  zField->show();
  if (mode == TEditMode::kEditVertex) {
    // EditedVertex counts from 1 and the table from 0, so an EditedVertex of 3 reads
    // SkelVertices[2]. BeginVertexEdit has to run before this line, as the index comes from the
    // edit it starts.
    const TVec3& v = doc_.Rig().Skeleton.SkelVertices[doc_.Edit().EditedVertex - 1];
    xField->setText(Q(CoordText(v.x)));
    yField->setText(Q(CoordText(v.y)));
    zField->setText(Q(CoordText(v.z)));
  }
  xField->setFocus();
}

void TEditPanel::OnOK() {
  const TEditMode mode = doc_.Edit().EditMode;
  if (IsVertexForm(mode)) {
    if (xField->text().isEmpty() || yField->text().isEmpty() || zField->text().isEmpty()) {
      dialogs_.Message(mode == TEditMode::kAddVertex ? "The point won't be added. Fill all the fields!"
                                                     : "Changes are not accepted. Fill all the fields!");
      return;
    }
    if (auto refusal = doc_.AcceptVertex(TypedPoint()).Refusal) {
      dialogs_.Message(*refusal);
      return;
    }
    hooks_.VerticesChanged();
    Close();
  } else if (IsBoneForm(mode)) {
    // A box with nothing chosen passes -1. The panel does not test for this; accepting or refusing
    // the pair is left to the document.
    if (auto refusal = doc_.AcceptBone(startVertexBox->currentIndex(), endVertexBox->currentIndex()).Refusal) {
      dialogs_.Message(*refusal);
      return;
    }
    connectList->Clear();
    Close();
    hooks_.BonesChanged();
  }
}

void TEditPanel::OnCancel() { Close(); }

void TEditPanel::Close() {
  // The document's edit ends first, because ShowRectangleTarget reads the edit mode from the
  // document to decide whether the label stays.
  doc_.CloseEdit();
  ShowRectangleTarget();
  operationGroup->hide();
  for (QLineEdit* box : {xField, yField, zField}) {
    // Clearing a box that holds text fires textChanged, and OnCoordinateChange then empties
    // LastGoodText, so the next edit does not inherit this one's text.
    box->clear();
    box->hide();
  }
  startVertexBox->hide();
  endVertexBox->hide();
  connectList->hide();
  editGroup->hide();
  hooks_.LockOthers(false);
}

void TEditPanel::PlaceClickPoint(const TVec3& p) {
  if (xField->hasFocus()) {
    xField->setText(Q(CoordText(p.x)));
    yField->setFocus();
  }
  if (yField->hasFocus()) {
    yField->setText(Q(CoordText(p.y)));
    zField->setFocus();
  }
  if (zField->hasFocus()) {
    zField->setText(Q(CoordText(p.z)));
    okButton->setFocus();
  }
}

// ---- the coordinate boxes ----

bool TEditPanel::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
      (watched == startVertexBox || watched == endVertexBox || watched == connectList))
    ShowRectangleTarget();
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn) {
    for (QLineEdit* box : {xField, yField, zField}) {
      if (watched != box) continue;
      if (event->type() == QEvent::FocusIn) {
        // a change that comes without a key (a paste from the menu) falls back
        // to this box's own text, never to another box's
        doc_.SetLastGoodText(box->text().toStdString());
      } else {
        auto* key = static_cast<QKeyEvent*>(event);
        // The filter runs before the box handles the key, so the text stored here is the one from
        // before the edit. Keys that carry no text, such as the arrows, store nothing. The event
        // is not consumed and still reaches the box.
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
            key->key() == Qt::Key_Delete)
          OnCoordinateKey(box);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// LastGoodText belongs to the coordinate boxes, not to the model: no step records it
void TEditPanel::OnCoordinateKey(QLineEdit* box) { doc_.SetLastGoodText(box->text().toStdString()); }

// Undoes a change that leaves something other than a number. With "1.5" in the box, typing "x"
// first stores "1.5" through the event filter; the change to "1.5x" is then refused and "1.5" put
// back.
void TEditPanel::OnCoordinateChange(QLineEdit* box) {
  const QString text = box->text();
  if (text.isEmpty()) {
    doc_.SetLastGoodText({});
    return;
  }
  // Caret and selection are read before the text is replaced, since setText drops the selection
  // and moves the caret to the end.
  const int caret = box->cursorPosition();
  const int selStart = box->hasSelectedText() ? box->selectionStart() : caret;
  const int selLength = box->hasSelectedText() ? static_cast<int>(box->selectedText().size()) : 0;
  if (IsRealText(text.toStdString())) return;
  // This setText fires textChanged and enters the handler again. The nesting ends there, because
  // setting the same text a second time emits no signal.
  box->setText(Q(doc_.Edit().LastGoodText));
  if (selLength > 0) box->setSelection(selStart, selLength);
  else box->setCursorPosition(caret);
}

bool TEditPanel::CoordinateBoxFocused() const {
  return xField->hasFocus() || yField->hasFocus() || zField->hasFocus();
}

// ---- the bone form ----

void TEditPanel::OpenBoneForm(TEditMode mode, int selectedBone) {
  const std::optional<TBoneForEdit> bone = doc_.BeginBoneEdit(mode, selectedBone);
  if (mode == TEditMode::kAddBone) connectList->Clear();
  operationGroup->show();
  ShowForm("Start:", "End:", "Connect:");
  const TSkeleton& skel = doc_.Rig().Skeleton;
  QStringList lines;
  lines.reserve(skel.SkelVertexCount);
  // Line i stands for skeleton vertex i, so a box's current index can be used directly as a table
  // index.
  for (int i = 0; i < skel.SkelVertexCount; ++i) lines << Q(VertexChoiceLine(i, skel.SkelVertices[i]));
  for (QComboBox* box : {startVertexBox, endVertexBox}) {
    box->show();
    box->clear();
    box->addItems(lines);
    // Adding lines to an empty combo box makes Qt choose the first one. Without this reset,
    // pressing OK on an untouched form would pass vertex 0 as if the user had picked it.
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

// TakeRectangle applies the operation only while the connect list has the focus. Left on the radio
// button, the focus would make the next rectangle change no links.
void TEditPanel::OnOperationChosen() { connectList->setFocus(); }

int TEditPanel::ChosenOperation() const {
  for (int i = 0; i < 3; ++i)
    if (operationButtons[i]->isChecked()) return i;
  return kOpNone;
}

// What TakeRectangle does with a rectangle, told by the window's focus (which
// stays while a message box has the keys).
void TEditPanel::ShowRectangleTarget() {
  const bool boneForm = IsBoneForm(doc_.Edit().EditMode);
  rectangleTargetLabel->setVisible(boneForm);
  if (!boneForm) return;
  const QWidget* focused = editGroup->window()->focusWidget();
  const char* text = "Rectangle: only selects points";
  if (focused == startVertexBox) {
    text = "Rectangle: picks the start vertex";
  } else if (focused == endVertexBox) {
    text = "Rectangle: picks the end vertex";
  } else if (focused == connectList) {
    const char* links[] = {"Rectangle: links vertices (AND)", "Rectangle: links vertices (OR)",
                           "Rectangle: links vertices (XOR)"};
    const int op = ChosenOperation();
    // ChosenOperation returns kOpNone when no button is checked; the range test keeps such a value
    // from indexing the three texts.
    text = op >= 0 && op < 3 ? links[op] : "Rectangle: changes no links";
  }
  rectangleTargetLabel->setText(text);
}

// The focused control alone decides what happens; with the focus elsewhere the rectangle changes
// nothing here. A pick's message and its line are independent, so a message can come with a new
// choice, and kKeep leaves the box as it was.
void TEditPanel::TakeRectangle(const TRectPick& pick) {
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
    // Only the operation is passed on, not the pick: the vertices to combine come from the
    // document, so its own pick must have run before this call. Without a resulting list the shown
    // links stay.
    const TCombineResult combined = doc_.CombineChosen(ChosenOperation());
    if (!combined.List) return;
    FillConnectList(*combined.List);
  }
}

// A null focus matches no control and gives false, as does any focus while neither form is being
// edited. OK, Cancel and the operation buttons do not count.
bool TEditPanel::ClickUsesFocus(const QWidget* focused) const {
  if (IsVertexForm(doc_.Edit().EditMode)) return focused == xField || focused == yField || focused == zField;
  if (IsBoneForm(doc_.Edit().EditMode))
    return focused == startVertexBox || focused == endVertexBox || focused == connectList;
  return false;
}

#include "app/animate/Step2.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "animate/PlaybackClock.h"
#include "animate/PosedFrame.h"
#include "animate/PosedModel.h"
#include "rig/RigCheck.h"
#include "app/RigCheckWindow.h"
#include "views/AnimationFrame.h"
#include "views/PerspectivePicking.h"
#include "app/About.h"
#include "app/ViewImage.h"
#include "app/frmOutputGL.h"
#include "app/platform/BitmapReader.h"
#include "app/Controls.h"
#include "app/LineList.h"
#include "app/UnsavedChanges.h"
#include "animate/AnimationFiles.h"
#include "app/GltfExportFlow.h"
#include "app/animate/KeyFrameStrip.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/Latin1.h"
#include "platform/FileIo.h"
#include "model/TextForms.h"
#include "platform/Errors.h"
#include "views/PixelCanvas.h"
#include "views/TextureGL.h"

namespace {

// Chooses line `row` of a list (none for -1) without its handlers hearing of it.
template <class TList>
void ChooseLine(TList* list, int row) {
  const QSignalBlocker block(list);
  if (row < 0 || row >= list->count()) {
    list->setCurrentRow(-1);
    list->clearSelection();
  } else {
    list->setCurrentRow(row);
  }
}

TSpinEdit* MakeSpinEdit(const char* name, QWidget* parent, int x, int y, int w, int min, int max,
                        const char* notTakenTip) {
  auto* s = new TSpinEdit(parent, min, max, notTakenTip);
  s->setObjectName(name);
  s->setGeometry(x, y, w, 21);
  s->SetValue(0);
  return s;
}

}  // namespace

TfrmAnimate::TfrmAnimate(Dialogs& dialogs, TScreenSize screen)
    : TViewWindow({"frmAnimate", "Animation", 21, false, "Bottom", kRightPanelWidth}),
      dialogs_(dialogs),
      screen_(screen) {
  View.CameraDistance = 10;
  BuildControls();
  resize(800, 600);
}

// The output window and the About box belong to the program and may be gone
// already: nothing here touches them.
TfrmAnimate::~TfrmAnimate() = default;

void TfrmAnimate::BuildControls() {
  GroupBox1 = MakeGroup("GroupBox1", "Choose a tag", Panel2, 8, 0, 225, 177);
  Label1 = MakeLabel("Label1", "Body parts:", GroupBox1, 8, 16);
  ComboBox1 = new QComboBox(GroupBox1);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(8, 32, 209, 21);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  Label2 = MakeLabel("Label2", "Tags:", GroupBox1, 8, 56);
  ListBox1 = MakeList("ListBox1", GroupBox1, 8, 72, 209, 69);
  Button1 = MakeButton("Button1", "Add", GroupBox1, 8, 146, 97, 25);
  Button3 = MakeButton("Button3", "Edit", GroupBox1, 120, 146, 97, 25);

  GroupBox2 = MakeGroup("GroupBox2", "Anumation", Panel2, 8, 180, 225, 145);
  Label3 = MakeLabel("Label3", "Duration (mc):", GroupBox2, 8, 20, 90);
  SpinEdit1 = MakeSpinEdit("SpinEdit1", GroupBox2, 104, 16, 113, INT_MIN, INT_MAX, kWholeMillisecondsTip);
  Label4 = MakeLabel("Label4", "Position:", GroupBox2, 8, 44);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, GroupBox2);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setGeometry(8, 60, 209, 17);
  ScrollBar1->setRange(0, 100);
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);
  Label7 = MakeLabel("Label7", "", GroupBox2, 8, 80, 209);
  Label5 = MakeLabel("Label5", "Key frame:", GroupBox2, 8, 98, 64);
  Label6 = MakeLabel("Label6", kNoKeyFrameHere, GroupBox2, 76, 98, 141);
  Button13 = MakeButton("Button13", "OK", GroupBox2, 64, 116, 97, 25);
  GroupBox2->hide();

  GroupBox4 = MakeGroup("GroupBox4", "Selection", Panel2, 8, 328, 225, 153);
  Label8 = MakeLabel("Label8", "Select bone:", GroupBox4, 8, 16);
  ListBox2 = MakeLineList("ListBox2", GroupBox4, 8, 32, 97, 113);
  Label9 = MakeLabel("Label9", "Rotate...", GroupBox4, 112, 16);
  Label10 = MakeLabel("Label10", "XOY:", GroupBox4, 112, 40, 32);
  SpinEdit2 = MakeSpinEdit("SpinEdit2", GroupBox4, 144, 36, 57, -180, 180, kWholeDegreesTip);
  Label11 = MakeLabel("Label11", "YOZ:", GroupBox4, 112, 68, 32);
  SpinEdit3 = MakeSpinEdit("SpinEdit3", GroupBox4, 144, 64, 57, INT_MIN, INT_MAX, kWholeDegreesTip);
  Label12 = MakeLabel("Label12", "XOZ:", GroupBox4, 112, 96, 32);
  SpinEdit4 = MakeSpinEdit("SpinEdit4", GroupBox4, 144, 92, 57, INT_MIN, INT_MAX, kWholeDegreesTip);
  Bevel1 = new QFrame(GroupBox4);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  Bevel1->setGeometry(205, 36, 4, 77);
  Label13 = MakeLabel("Label13", "degrees", GroupBox4, 152, 120, 64);
  GroupBox4->hide();

  GroupBox3 = MakeGroup("GroupBox3", "Mode", Panel2, 1, 0, 238, 49);
  Button4 = MakeButton("Button4", "Unable to exit animation", GroupBox3, 8, 18, 222, 25);
  Button4->setEnabled(false);

  PopupMenu1->addAction("Save model", this, &TfrmAnimate::N1Click)->setObjectName("N1");
  PopupMenu1->addAction("Exit", this, &TfrmAnimate::N2Click)->setObjectName("N2");
  PopupMenu1->addSeparator()->setObjectName("N3");
  PopupMenu1->addAction("About MarloEngine SDK", this, &TfrmAnimate::N4Click)->setObjectName("N4");
  PopupMenu1->addSeparator();
  NUndo = PopupMenu1->addAction(kUndoEntryText, this, &TfrmAnimate::NUndoClick);
  NUndo->setObjectName("NUndo");
  NRedo = PopupMenu1->addAction("Redo", this, &TfrmAnimate::NRedoClick);
  NRedo->setObjectName("NRedo");
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmAnimate::UpdateUndoEntries);
  UpdateUndoEntries();
  PopupMenu1->addSeparator();
  NCheckRig = PopupMenu1->addAction("Check rig", this, &TfrmAnimate::NCheckRigClick);
  NCheckRig->setObjectName("NCheckRig");
  PopupMenu1->addSeparator();
  PopupMenu1->addAction("Export glTF...", this, &TfrmAnimate::NExportGltfClick)->setObjectName("NExportGltf");
  PopupMenu1->addSeparator();
  PopupMenu1->addAction("Edit skeleton", this, &TfrmAnimate::NEditSkeletonClick)->setObjectName("NEditSkeleton");
  AddPerspectiveEntries();

  // The keys work wherever the focus is in this window. The number fields hand
  // the undo keys on (eventFilter): every change of their text is an edit of the
  // document already, which the document's undo takes back with what it stored.
  // The body part box and the time field hand them on too: their texts choose and
  // move, and the document's last edit is what Ctrl+Z takes back everywhere.
  AddEditKeys([this] { NUndoClick(); }, [this] { NRedoClick(); }, [this] { N1Click(); });
  ComboBox1->installEventFilter(this);

  // the body part choice: picked from the list or typed
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
  connect(Button1, &QPushButton::clicked, this, &TfrmAnimate::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TfrmAnimate::Button3Click);
  connect(Button13, &QPushButton::clicked, this, &TfrmAnimate::Button13Click);
  // every change of a field's text, typed, stepped or written by the program
  connect(SpinEdit1, &TSpinEdit::TextChanged, this, &TfrmAnimate::SpinEdit1Change);
  connect(SpinEdit2, &TSpinEdit::TextChanged, this, &TfrmAnimate::SpinEdit2Change);
  connect(SpinEdit3, &TSpinEdit::TextChanged, this, &TfrmAnimate::SpinEdit3Change);
  connect(SpinEdit4, &TSpinEdit::TextChanged, this, &TfrmAnimate::SpinEdit4Change);
  for (TSpinEdit* field : {SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4}) {
    field->installEventFilter(this);
    // the field left (or Return): the next change there is an edit of its own
    connect(field, &QAbstractSpinBox::editingFinished, this, [this] { Doc.EndTyping(); });
  }
  // the user's scrolling runs the scroll handler; the program's own moves (a shorter
  // duration, the refusal that goes back to 0, OK) only bring the read-outs along
  // (the user's moves and choices also end the typing in a field)
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int position) {
    if (programScroll_) {
      ShowPosition();
    } else {
      StopPlaying();
      Doc.EndTyping();
      ScrollBar1Scroll(position);
    }
  });
  connect(ScrollBar1, &QScrollBar::sliderReleased, this, [this] {
    StopPlaying();
    Doc.EndTyping();
    ScrollBar1Scroll(ScrollBar1->value());
  });
  connect(ListBox2, &TLineList::clicked, this, [this] {
    Doc.EndTyping();
    ListBox2Click();
  });
  connect(ListBox2, &TLineList::currentRowChanged, this, [this](int row) {
    Doc.EndTyping();
    if (row >= 0) ListBox2Click();
  });

  BuildPlayControls();
  LayOut();
}

void TfrmAnimate::BuildPlayControls() {
  // placed by LayOutPlayControls
  GroupBoxPlay = MakeGroup("GroupBoxPlay", "Play", Panel2, 0, 0, 0, 0);
  KeyFrameStrip = new TKeyFrameStrip(GroupBoxPlay);
  ButtonPlay = MakeButton("ButtonPlay", "Play", GroupBoxPlay, 0, 0, 0, 0);
  CheckLoop = new QCheckBox("Loop", GroupBoxPlay);
  CheckLoop->setObjectName("CheckLoop");
  CheckLoop->setChecked(true);
  LabelTime = MakeLabel("LabelTime", "Time (mc):", GroupBoxPlay, 0, 0);
  EditTime = new QLineEdit(GroupBoxPlay);
  EditTime->setObjectName("EditTime");
  EditTime->installEventFilter(this);
  GroupBoxPlay->hide();

  CheckPosed = new QCheckBox("Show the pose in every view", Panel2);
  CheckPosed->setObjectName("CheckPosed");
  for (QWidget* control : std::initializer_list<QWidget*>{GroupBoxPlay, KeyFrameStrip, ButtonPlay, CheckLoop,
                                                          LabelTime, EditTime, CheckPosed})
    MarkAdded(control);

  PlayTimer = new QTimer(this);
  PlayTimer->setObjectName("PlayTimer");
  PlayTimer->setInterval(16);
  connect(PlayTimer, &QTimer::timeout, this, &TfrmAnimate::PlayTimerTimer);

  connect(ButtonPlay, &QPushButton::clicked, this, &TfrmAnimate::ButtonPlayClick);
  connect(CheckLoop, &QCheckBox::toggled, this, [this](bool on) { Clock.SetLoop(on, Now()); });
  connect(CheckPosed, &QCheckBox::toggled, this, &TfrmAnimate::CheckPosedClick);
  connect(EditTime, &QLineEdit::returnPressed, this, &TfrmAnimate::EditTimeReturn);
  connect(EditTime, &QLineEdit::textChanged, this, [this](const QString& text) {
    ShowTaken(EditTime, FieldTakesText(text.toStdString()), kWholeMillisecondsTip);
  });
  connect(KeyFrameStrip, &TKeyFrameStrip::MarkClicked, this, [this](int32_t time) { MoveToByUser(time); });

  // The keys work wherever the focus is but in a text field, which keeps them for
  // its text (it claims them before any shortcut sees them).
  auto key = [this](QKeySequence keys, auto handler) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setEnabled(false);
    connect(shortcut, &QShortcut::activated, this, handler);
    playKeys_.push_back(shortcut);
  };
  key(QKeySequence(Qt::Key_Space), [this] { ButtonPlayClick(); });
  key(QKeySequence(Qt::Key_Left), [this] { StepPositionKey(TStep::kBack1); });
  key(QKeySequence(Qt::Key_Right), [this] { StepPositionKey(TStep::kForward1); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { StepPositionKey(TStep::kBack10); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { StepPositionKey(TStep::kForward10); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { StepPositionKey(TStep::kPreviousKeyFrame); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { StepPositionKey(TStep::kNextKeyFrame); });
}

void TfrmAnimate::LayOut() {
  TViewWindow::LayOut();
  GroupBox3->setGeometry(1, Panel2->height() - 50, 238, 49);
  LayOutPlayControls();
}

void TfrmAnimate::LayOutPlayControls() {
  constexpr int kPlayTop = 484, kPlayHeight = 100, kPosedTop = 590, kPosedHeight = 17;
  const bool inPanel = kPosedTop + kPosedHeight + 3 <= GroupBox3->y();
  // a move to another parent hides a control: the play group shows while a tag is open
  auto place = [](QWidget* control, QWidget* parent, bool visible) {
    if (control->parentWidget() == parent) return;
    control->setParent(parent);
    control->setVisible(visible);
  };
  place(GroupBoxPlay, inPanel ? Panel2 : Panel1, Doc.TagOpen);
  place(CheckPosed, inPanel ? Panel2 : static_cast<QWidget*>(this), true);
  GroupBoxPlay->setTitle(inPanel ? "Play" : "");
  GroupBoxPlay->setFlat(!inPanel);
  if (inPanel) {
    GroupBoxPlay->setGeometry(8, kPlayTop, 225, kPlayHeight);
    KeyFrameStrip->setGeometry(8, 18, 209, 20);
    ButtonPlay->setGeometry(8, 44, 97, 25);
    CheckLoop->setGeometry(120, 48, 97, 17);
    LabelTime->setGeometry(8, 76, 90, 16);
    EditTime->setGeometry(104, 72, 113, 21);
    CheckPosed->setGeometry(16, kPosedTop, 217, kPosedHeight);
    return;
  }
  // Two rows between the arrow buttons and "Fit": the strip over the whole width,
  // the button, the loop box and the time field below it.
  const int left = Button12->geometry().right() + 8;
  const int width = std::max(0, ButtonFit->x() - 8 - left);
  GroupBoxPlay->setGeometry(left, 1, width, kTopPanelHeight - 2);
  KeyFrameStrip->setGeometry(2, 2, std::max(0, width - 4), 14);
  ButtonPlay->setGeometry(2, 17, 57, 21);
  CheckLoop->setGeometry(65, 19, 54, 17);
  LabelTime->setGeometry(125, 21, 66, 14);
  EditTime->setGeometry(193, 17, std::clamp(width - 195, 0, 60), 21);
  // The tab strip ends with its last tab, the pose box follows in the row.
  const int tabsEnd = tbView->tabRect(tbView->count() - 1).right() + 1;
  tbView->resize(std::min(tabsEnd, this->width()), kTabHeight);
  const QSize posed = CheckPosed->sizeHint();
  CheckPosed->setGeometry(tabsEnd + 16, kTopPanelHeight + (kTabHeight - posed.height()) / 2, posed.width(),
                          posed.height());
}

TNavigationTarget TfrmAnimate::NavigationTarget() {
  if (!Doc.Anim.SkinnedModel) return {nullptr, nullptr, &View, {}, {}, Doc.Anim.AnimMaxHeight};
  TRig& m = *Doc.Anim.SkinnedModel;
  // the orthographic views show the rest model
  return {&m.Mesh.Scale, [this](float scale) { Doc.SetZoom(scale); }, &View, std::span<const TVec3>(m.Mesh.Vertices).first(std::min<size_t>(m.Mesh.VertexCount, m.Mesh.Vertices.size())),
          std::span<const TVec3>(m.Skeleton.SkelVertices).first(std::min<size_t>(m.Skeleton.SkelVertexCount, m.Skeleton.SkelVertices.size())),
          Doc.Anim.AnimMaxHeight};
}

void TfrmAnimate::NCheckRigClick() {
  const TRigReport report = CheckRig(RigTablesOf(Doc.Anim));
  if (RigCheck) RigCheck->close();
  RigCheck = new TRigCheckWindow(this, RigReportText(report), !report.UnlinkedVertices.empty(), nullptr);
  RigCheck->show();
}

// ---- start-up

bool TfrmAnimate::StartAnimationMode(const std::string& fileName, uint8_t mode,
                                     const std::string& textureFileName, bool askIdentifier) {
  setGeometry(0, 0, screen_.Width, screen_.Height);
  LayOut();

  AnimTexture = std::make_unique<TTextureGL>();
  if (!RunCommand(dialogs_, [&] { LoadBitmap(*AnimTexture, textureFileName); })) return false;
  AnimTexture->Apply();  // no context of this window exists yet; entering view 6 applies it again

  if (!LoadModel(fileName, mode == 1, askIdentifier)) return false;

  Image1->CreatePicture();
  show();
  Timer1->start();
  Timer1Timer();  // the first frame at once, not a tick later
  return true;
}

bool TfrmAnimate::LoadModel(const std::string& fileName, bool fromSkeleton, bool askIdentifier) {
  bool loaded = false;
  RunCommand(dialogs_, [&] {
    loaded = LoadCellFile(dialogs_, fromSkeleton ? kSksFormat : kRigFormat, fileName,
                          [&](std::span<const uint8_t> bytes) {
                            return fromSkeleton ? Doc.OpenSkeleton(bytes, fileName)
                                                : Doc.OpenModel(bytes, fileName);
                          });
  });
  // a refused or broken file leaves no model: the window must never draw without one
  if (!loaded || !Doc.Anim.SkinnedModel) return false;
  PosedCache.ModelChanged();
  FillBodyPartChoice();
  if (fromSkeleton && askIdentifier) AskScriptIdentifier();
  UpdateUndoEntries();
  return true;
}

std::string TfrmAnimate::CarryTagsOver(const TAnimData& before, const TSkeletonIdentity& after,
                                       const std::string& modelFileName) {
  std::string dropped;
  RunCommand(dialogs_, [&] {
    TCarriedTags carried = CarryTags(before, after);
    dropped = DroppedText(carried);
    Doc.CarriedOver(std::move(carried), before.ScriptIdentifier, modelFileName);
  });
  // the RIG file may hold these very bytes already: then nothing is unsaved
  if (!Doc.ModelFileName.empty()) {
    try {
      if (EncodeRig(Doc.Anim) == ReadWholeFile(Doc.ModelFileName)) Doc.MarkSaved();
    } catch (const std::exception&) {
      // a file that cannot be read, or tables it cannot hold: unsaved
    }
  }
  FillBodyPartChoice();
  UpdateUndoEntries();
  return dropped;
}

void TfrmAnimate::LeaveAnimationMode() {
  StopPlaying();
  Timer1->stop();
  if (RigCheck) RigCheck->close();
  if (AnimPerspectiveActive && FrmGL && FrmGL->MakeCurrent() && AnimTexture) AnimTexture->Disable();
  if (AnimPerspectiveActive) {
    AnimPerspectiveActive = false;
    if (FrmGL) LeavePerspective(*FrmGL);
  }
  AnimTexture.reset();
  hide();
  if (FrmGL) FrmGL->hide();
}

void TfrmAnimate::AskScriptIdentifier() {
  // the RIG file holds the identifier as 8-bit characters: ask until it fits
  for (;;) {
    const std::string answer = dialogs_.InputBox(kIdentifierCaption, kIdentifierPrompt, "");
    if (std::optional<std::string> latin1 = Utf8ToLatin1(answer)) {
      Doc.SetScriptIdentifier(std::move(*latin1));
      return;
    }
    dialogs_.Message(kIdentifierNotLatin1);
  }
}

void TfrmAnimate::FillBodyPartChoice() {
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  for (int k = 0; k < Doc.Anim.BodyPartCount(); ++k)
    ComboBox1->addItem(Q(Latin1ToUtf8(Doc.Anim.BodyPartName(k))));
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(QString());
  ListBox1->clear();
}

// ---- the frame

TViewTransform TfrmAnimate::CurrentTransform() const {
  const float scale = Doc.Anim.SkinnedModel ? Doc.Anim.SkinnedModel->Mesh.Scale : 0.0f;
  return {tbView->currentIndex(), scale, View.PanX, View.PanY, Image1->Picture.width(),
          Image1->Picture.height()};
}

void TfrmAnimate::Timer1Timer() {
  if (!Doc.Anim.SkinnedModel) return;
  const TRig& model = *Doc.Anim.SkinnedModel;
  Timer1->stop();
  Doc.PoseFrame(ScrollBar1->value());
  if (tbView->currentIndex() == kPerspective) {
    if (AnimPerspectiveActive && FrmGL && FrmGL->MakeCurrent()) {
      TPerspectiveExtras extras = PerspectiveExtras(FrmGL->width(), FrmGL->height());
      extras.SkelVertices = ModelSkelVertices();
      extras.Bones = ModelBones();
      extras.ChosenBone = ChosenBone();
      DrawPosedModel(View, Doc.Anim.AnimMaxHeight, *Doc.Anim.SkinnedModel, Doc.Anim.Pose, PosedCache, extras);
      FrmGL->SwapBuffers();
    }
  } else if (!Image1->Picture.isNull()) {
    const int bone = ChosenBone();
    if (CheckPosed->isChecked())
      DrawPosedOrthoFrame(AttachedCanvas(), CurrentTransform(), *Doc.Anim.SkinnedModel, Doc.Anim.Pose,
                          AnimVertexHighlighted, bone);
    else
      DrawAnimOrthoFrame(AttachedCanvas(), CurrentTransform(), model, AnimVertexHighlighted, bone);
    Image1->update();
  }
  Timer1->start();
}

int TfrmAnimate::ChosenBone() const {
  const std::vector<uint16_t>& listed = Doc.Tags.ListedBones;
  const int line = ChosenBoneLine();
  return line >= 0 && size_t(line) < listed.size() ? listed[line] : -1;
}

std::span<const TVec3> TfrmAnimate::ModelSkelVertices() const {
  if (!Doc.Anim.SkinnedModel) return {};
  const SkinnedMesh& m = *Doc.Anim.SkinnedModel;
  return std::span<const TVec3>(m.SkelVertices).first(std::min<size_t>(m.SkelVertexCount, m.SkelVertices.size()));
}

std::span<const TBone> TfrmAnimate::ModelBones() const {
  if (!Doc.Anim.SkinnedModel) return {};
  const SkinnedMesh& m = *Doc.Anim.SkinnedModel;
  return std::span<const TBone>(m.Bones).first(std::min<size_t>(m.BoneCount, m.Bones.size()));
}

void TfrmAnimate::OnPerspectivePick(QPoint p) {
  if (!FrmGL) return;
  const TPerspectiveCamera camera(View, Doc.Anim.AnimMaxHeight, FrmGL->width(), FrmGL->height());
  const TSkeletonPick pick = PickBone(camera, ModelSkelVertices(), ModelBones(), p.x(), p.y());
  if (pick.Kind != TSkeletonPick::kBone) return;
  // the bone's line where the open tag lists it; a bone it does not list has none
  const std::vector<uint16_t>& listed = Doc.Tags.ListedBones;
  const auto line = std::find(listed.begin(), listed.end(), uint16_t(pick.Index));
  if (line != listed.end()) ListBox2->setCurrentRow(int(line - listed.begin()));
}

void TfrmAnimate::tbViewChange(int index) {
  if (!ChangeViewTab(FrmGL, index, AnimPerspectiveActive, this, Image1->width(), Image1->height(), screen_.Height,
                     AnimTexture.get())) {
    dialogs_.Message(kNoOpenGLText);
    tbView->setCurrentIndex(kFront);
  } else if (AnimPerspectiveActive) {
    TakeOutputMouse(FrmGL);
  }
}

void TfrmAnimate::ViewButtonClick(TViewButton button) {
  Doc.ViewButton(button, tbView->currentIndex(), View);
}

// ---- tags and key frames

int TfrmAnimate::ChosenBodyPart() const {
  const QString text = ComboBox1->currentText();
  const int index = ComboBox1->currentIndex();
  if (index >= 0 && ComboBox1->itemText(index) == text) return index;
  if (text.isEmpty()) return -1;
  return ComboBox1->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

int TfrmAnimate::ChosenBoneLine() const { return SelectedRow(ListBox2); }

TAnimPlace TfrmAnimate::Place() const {
  return {ScrollBar1->value(), ChosenBoneLine(), SelectedRow(ListBox1)};
}

void TfrmAnimate::FillTagList(int bodyPart) {
  ListBox1->clear();
  QStringList lines;
  for (const std::string& line :
       TagListLines(ComboBox1->currentText().toStdString(), Doc.Anim.TagCounts[bodyPart]))
    lines << Q(line);
  ListBox1->addItems(lines);
}

void TfrmAnimate::ComboBox1Change() {
  const int p = ChosenBodyPart();
  if (p < 0) {
    ListBox1->clear();
    return;
  }
  FillTagList(p);
}

void TfrmAnimate::Refuse(const std::string& message, TFocus focus) {
  dialogs_.Message(message);
  if (focus == TFocus::kBodyPartChoice) ComboBox1->setFocus();
  if (focus == TFocus::kTagList) ListBox1->setFocus();
}

// The bone list of the open tag, no line chosen.
void TfrmAnimate::FillBoneList() {
  const QSignalBlocker block(ListBox2);
  const std::vector<uint16_t>& listed = Doc.Tags.ListedBones;
  ListBox2->Fill(static_cast<int>(listed.size()), [bones = listed](int row) {
    return Q(BoneLine(bones[static_cast<size_t>(row)]));
  });
  ListBox2->setCurrentRow(-1);
}

void TfrmAnimate::ShowRange() {
  // a position above the new maximum moves down to it; the read-outs follow
  programScroll_ = true;
  ScrollBar1->setRange(0, Doc.Duration.ScrollMax);
  programScroll_ = false;
}

void TfrmAnimate::ShowEditState() {
  const bool open = Doc.TagOpen;
  GroupBox1->setEnabled(!open);
  GroupBox2->setVisible(open);
  GroupBox4->setVisible(open);
  GroupBoxPlay->setVisible(open);
  for (QShortcut* key : playKeys_) key->setEnabled(open);
  if (SpinEdit1->Text().toStdString() != Doc.Duration.Text) {
    const QSignalBlocker quiet(SpinEdit1);
    SpinEdit1->SetText(Q(Doc.Duration.Text));
  }
  ShowRange();
}

void TfrmAnimate::ShowOpenedTag() {
  FillBoneList();
  ShowEditState();
  ShowPosition();  // the read-outs belong to the tag just opened
}

void TfrmAnimate::Button1Click() {
  const int p = ChosenBodyPart();
  if (p < 0) {
    Refuse(kChooseBodyPartFirst, TFocus::kBodyPartChoice);
    return;
  }
  StopPlaying();
  Timer1->stop();
  const TOpenTagResult opened = Doc.AddTag(p, Place());
  if (opened.Opened) {
    FillTagList(p);
    ShowOpenedTag();
  }
  Timer1->start();
  if (!opened.Opened && !opened.Message.empty()) Refuse(opened.Message, opened.Focus);
}

void TfrmAnimate::Button3Click() {
  const int p = ChosenBodyPart();
  if (p < 0) {
    Refuse(kChooseBodyPartFirst, TFocus::kBodyPartChoice);
    return;
  }
  const int line = SelectedRow(ListBox1);
  if (line < 0) {
    Refuse(kChooseTagFirst, TFocus::kTagList);
    return;
  }
  StopPlaying();
  Timer1->stop();
  const TOpenTagResult opened = Doc.EditTag(p, line, Place());
  if (opened.Opened) ShowOpenedTag();
  Timer1->start();
  if (!opened.Opened && !opened.Message.empty()) Refuse(opened.Message, opened.Focus);
}

void TfrmAnimate::SetScrollPosition(int position) {
  programScroll_ = true;
  ScrollBar1->setValue(position);
  programScroll_ = false;
}

void TfrmAnimate::SpinEdit1Change() {
  // a text the field does not take stores nothing; its frame says so
  if (!FieldTakesText(SpinEdit1->Text().toStdString())) return;
  StopPlaying();
  const std::string refusal = Doc.SetDuration(SpinEdit1->Text().toStdString(), Place());
  if (!refusal.empty()) dialogs_.Message(refusal);
  ShowRange();
  // a longer range can bring a key frame into the interpolation without moving the
  // bar: the read-outs follow it too, as an undo shows them
  ShowPosition();
}

void TfrmAnimate::ShowPositionLabels(int position) {
  Label7->setText(Q(PositionLabel(position)));
  Label6->setText(Q(KeyFrameLabel(Doc.Tags.EditedTag, position)));
  KeyFrameStrip->Show(Doc.Tags.EditedTag, position, ScrollBar1->maximum());
  if (!EditTime->hasFocus()) EditTime->setText(QString::number(position));
}

// Whatever moved the bar, the labels and the chosen bone's angles show its place,
// so the next angle change lands where the window says.
void TfrmAnimate::ShowPosition() {
  ShowPositionLabels(ScrollBar1->value());
  ListBox2Click();
}

void TfrmAnimate::ScrollBar1Scroll(int position) {
  ShowPositionLabels(position);
  if (ListBox2->count() > 0) {
    const QSignalBlocker block(ListBox2);
    ListBox2->setCurrentRow(0);
  }
  ListBox2Click();
  Timer1Timer();
}

void TfrmAnimate::SetAngleField(TSpinEdit* field, int degrees) {
  const bool before = SuppressAngleEdit;
  SuppressAngleEdit = true;
  field->SetValue(degrees);  // rewrites the text even when the value is the same
  SuppressAngleEdit = before;
}

void TfrmAnimate::ListBox2Click() {
  const std::optional<TWholeDegrees> shown = BoneAnglesShown(
      Doc.Tags.EditedTag, ScrollBar1->value(), ScrollBar1->maximum(), ChosenBoneLine());
  if (!shown) return;
  SetAngleField(SpinEdit2, shown->Angle1);
  SetAngleField(SpinEdit3, shown->Angle2);
  SetAngleField(SpinEdit4, shown->Angle3);
}

void TfrmAnimate::AngleFieldChange(TSpinEdit* field) {
  if (SuppressAngleEdit) return;
  // a text the field does not take stores nothing; its frame says so
  if (!FieldTakesText(field->Text().toStdString())) return;
  StopPlaying();
  const TAnimPlace place = Place();
  const std::vector<uint16_t>& listed = Doc.Tags.ListedBones;
  // only the store itself runs with the timer stopped; a refusal's message box
  // leaves the frames running
  const bool stores = Doc.TagOpen && !DurationIsZero(Doc.Duration.Text) && place.BoneLine >= 0 &&
                      size_t(place.BoneLine) < listed.size();
  if (stores) Timer1->stop();
  // another field showing a text it does not take keeps its angle as shown
  const TWholeDegrees typed = AngleFieldDegrees(
      Doc.Tags.EditedTag, place.Position, ScrollBar1->maximum(), place.BoneLine,
      SpinEdit2->Text().toStdString(), SpinEdit3->Text().toStdString(), SpinEdit4->Text().toStdString());
  const TAngleChangeResult result = Doc.ChangeBoneAngle(place, typed.Angle1, typed.Angle2, typed.Angle3);
  if (!result.Message.empty()) dialogs_.Message(result.Message);
  if (result.ResetChangedField) SetAngleField(field, 0);
  // back at 0 the fields show the angles there, so typing the refused value again
  // is a change that stores it
  if (result.MovePositionTo0) SetScrollPosition(0);
  // a key frame just made is named at once; the fields keep what the user typed
  if (result.Store) ShowPositionLabels(ScrollBar1->value());
  if (stores) Timer1->start();
}

void TfrmAnimate::SpinEdit2Change() { AngleFieldChange(SpinEdit2); }
void TfrmAnimate::SpinEdit3Change() { AngleFieldChange(SpinEdit3); }
void TfrmAnimate::SpinEdit4Change() { AngleFieldChange(SpinEdit4); }

void TfrmAnimate::Button13Click() {
  StopPlaying();
  Timer1->stop();
  Doc.ConfirmTag(Place());
  // the field reads "0": when that was a change, the range is 0 to 0 and the position 0
  ShowEditState();
  Timer1->start();
}

// ---- the menu

bool TfrmAnimate::N1Click() {
  if (!Doc.Anim.SkinnedModel) return false;
  bool written = false;
  RunCommand(dialogs_, [&] { written = SaveModel(dialogs_, Doc.Anim, Doc.ModelFileName); });
  if (written) Doc.MarkSaved();
  return written;
}

void TfrmAnimate::N2Click() { close(); }

bool TfrmAnimate::SaveWithOpenTag() {
  // an open tag is the user's latest work: it is stored as OK stores it, then saved
  if (Doc.TagOpen) Button13Click();
  return N1Click();
}

// Either window's close ends the program, once unsaved changes (an edited tag
// still open among them) are saved or given up.
void TfrmAnimate::closeEvent(QCloseEvent* event) {
  StopPlaying();
  if (!MayDropDocument(dialogs_, Doc.Modified(), [this] { return SaveWithOpenTag(); })) {
    event->ignore();
    return;
  }
  emit ExitRequested();
  QWidget::closeEvent(event);
}

void TfrmAnimate::NExportGltfClick() {
  if (!Doc.Anim.SkinnedModel || !AnimTexture) return;
  // the export reads the model on a worker thread: no frame poses it meanwhile
  StopPlaying();
  Timer1->stop();
  RunCommand(dialogs_, [&] { ExportGltfFile(dialogs_, Doc.Anim, *AnimTexture); });
  Timer1->start();
}

// The model goes to the modeller as it is stored: a tag still open goes with it
// only when Yes stores and saves it.
void TfrmAnimate::NEditSkeletonClick() {
  if (!Doc.Anim.SkinnedModel) return;
  StopPlaying();
  if (!MayDropDocument(dialogs_, Doc.Modified(), [this] { return SaveWithOpenTag(); })) return;
  emit EditSkeletonRequested();
}

void TfrmAnimate::N4Click() {
  if (AboutBox) AboutBox->exec();
}

// ---- undo and redo

bool TfrmAnimate::eventFilter(QObject* watched, QEvent* event) {
  // A control with a text of its own claims the undo keys for that text before any
  // shortcut sees them; ignored and stopped here, they reach the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride &&
      IsUndoOrRedoKey(static_cast<QKeyEvent*>(event))) {
    for (const QWidget* field : std::initializer_list<const QWidget*>{SpinEdit1, SpinEdit2, SpinEdit3,
                                                                      SpinEdit4, ComboBox1, EditTime}) {
      if (watched != field) continue;
      event->ignore();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmAnimate::UpdateUndoEntries() {
  NUndo->setEnabled(Doc.CanUndo());
  NUndo->setText(Doc.History.StartLost() ? kUndoDroppedText : kUndoEntryText);
  NRedo->setEnabled(Doc.CanRedo());
}

// Like every command, a step that cannot be applied ends in a message, never
// past the handler.
void TfrmAnimate::NUndoClick() {
  StopPlaying();
  RunCommand(dialogs_, [&] {
    if (Doc.CanUndo()) ShowUndone(Doc.Undo());
  });
}

void TfrmAnimate::NRedoClick() {
  StopPlaying();
  RunCommand(dialogs_, [&] {
    if (Doc.CanRedo()) ShowUndone(Doc.Redo());
  });
}

// The controls as they were after (or before) the step: the body part chosen and
// its tags, the bone list and its line, the groups, the duration field and the
// bar, then the read-outs and the angle fields from the tag as it is now.
void TfrmAnimate::ShowUndone(const TAnimShown& shown) {
  if (shown.Applied) {
    if (shown.BodyPart >= 0) {
      {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(shown.BodyPart);
      }
      FillTagList(shown.BodyPart);
      ChooseLine(ListBox1, shown.Place.TagLine);
    }
    if (shown.BoneListChanged) FillBoneList();
    ChooseLine(ListBox2, shown.Place.BoneLine);
    ShowEditState();
    SetScrollPosition(shown.Place.Position);
    ShowPosition();
  }
  UpdateUndoEntries();
}

// ---- playing and moving along the tag

void TfrmAnimate::ShowPlayButton() { ButtonPlay->setText(Playing() ? "Pause" : "Play"); }

void TfrmAnimate::ButtonPlayClick() {
  if (Playing()) {
    StopPlaying();
    return;
  }
  if (!Doc.TagOpen) return;
  Doc.EndTyping();
  if (!Clock.Start(ScrollBar1->value(), ScrollBar1->maximum(), CheckLoop->isChecked(), Now())) return;
  PlayTimer->start();
  ShowPlayButton();
  PlayTimerTimer();  // a start at the end shows 0 at once
}

void TfrmAnimate::StopPlaying() {
  if (!Playing()) return;
  Clock.Stop();
  PlayTimer->stop();
  ShowPlayButton();
}

// A frame of playing: the bar moves as the program moves it (the read-outs and the
// angle fields follow, the bone line stays), then the view is drawn at once.
void TfrmAnimate::PlayTimerTimer() {
  if (!Playing()) return;
  const TPlaybackClock::TFrame frame = Clock.At(Now());
  SetScrollPosition(frame.Position);
  Timer1Timer();
  if (frame.Ended) StopPlaying();
}

void TfrmAnimate::MoveToByUser(int32_t position) {
  if (!Doc.TagOpen) return;
  StopPlaying();
  // the bar's own scroll handler runs, as for a move of the thumb
  if (position == ScrollBar1->value()) {
    Doc.EndTyping();
    ScrollBar1Scroll(position);
  } else {
    ScrollBar1->setValue(position);
  }
}

void TfrmAnimate::StepPositionKey(TStep step) {
  if (!Doc.TagOpen) return;
  const int32_t p = ScrollBar1->value(), end = ScrollBar1->maximum();
  const TTag& tag = Doc.Tags.EditedTag;
  switch (step) {
    case TStep::kBack1: return MoveToByUser(SteppedPosition(p, -1, end));
    case TStep::kForward1: return MoveToByUser(SteppedPosition(p, 1, end));
    case TStep::kBack10: return MoveToByUser(SteppedPosition(p, -10, end));
    case TStep::kForward10: return MoveToByUser(SteppedPosition(p, 10, end));
    case TStep::kPreviousKeyFrame: return MoveToByUser(PreviousKeyFrameTime(tag, p, end));
    case TStep::kNextKeyFrame: return MoveToByUser(NextKeyFrameTime(tag, p, end));
  }
}

void TfrmAnimate::EditTimeReturn() {
  // a text that is no whole number goes nowhere (toInt reads digits the same in every locale)
  bool ok = false;
  const int typed = EditTime->text().trimmed().toInt(&ok);
  if (!ok) return;
  MoveToByUser(SteppedPosition(typed, 0, ScrollBar1->maximum()));
  EditTime->setText(QString::number(ScrollBar1->value()));
}

void TfrmAnimate::CheckPosedClick() { Timer1Timer(); }

#include "app/animate/AnimationWindow.h"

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
#include "app/OutputWindow.h"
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

TAnimationWindow::TAnimationWindow(Dialogs& dialogs, TScreenSize screen)
    : TViewWindow({"frmAnimate", "Animation", 21, false, "Bottom", kRightPanelWidth}),
      dialogs_(dialogs),
      screen_(screen) {
  View.CameraDistance = 10;
  BuildControls();
  resize(800, 600);
}

// The output window and the About box belong to the program and may be gone
// already: nothing here touches them.
TAnimationWindow::~TAnimationWindow() = default;

void TAnimationWindow::BuildControls() {
  tagGroup = MakeGroup("GroupBox1", "Choose a tag", rightPanel, 8, 0, 225, 177);
  bodyPartsCaption = MakeLabel("Label1", "Body parts:", tagGroup, 8, 16);
  bodyPartBox = new QComboBox(tagGroup);
  bodyPartBox->setObjectName("ComboBox1");
  bodyPartBox->setGeometry(8, 32, 209, 21);
  bodyPartBox->setEditable(true);
  bodyPartBox->setInsertPolicy(QComboBox::NoInsert);
  tagsCaption = MakeLabel("Label2", "Tags:", tagGroup, 8, 56);
  tagList = MakeList("ListBox1", tagGroup, 8, 72, 209, 69);
  addTagButton = MakeButton("Button1", "Add", tagGroup, 8, 146, 97, 25);
  editTagButton = MakeButton("Button3", "Edit", tagGroup, 120, 146, 97, 25);

  animationGroup = MakeGroup("GroupBox2", "Anumation", rightPanel, 8, 180, 225, 145);
  durationCaption = MakeLabel("Label3", "Duration (mc):", animationGroup, 8, 20, 90);
  durationField =
      MakeSpinEdit("SpinEdit1", animationGroup, 104, 16, 113, INT_MIN, INT_MAX, kWholeMillisecondsTip);
  positionCaption = MakeLabel("Label4", "Position:", animationGroup, 8, 44);
  positionBar = new QScrollBar(Qt::Horizontal, animationGroup);
  positionBar->setObjectName("ScrollBar1");
  positionBar->setGeometry(8, 60, 209, 17);
  positionBar->setRange(0, 100);
  positionBar->setSingleStep(1);
  positionBar->setPageStep(1);
  positionLabel = MakeLabel("Label7", "", animationGroup, 8, 80, 209);
  keyFrameCaption = MakeLabel("Label5", "Key frame:", animationGroup, 8, 98, 64);
  keyFrameLabel = MakeLabel("Label6", kNoKeyFrameHere, animationGroup, 76, 98, 141);
  okButton = MakeButton("Button13", "OK", animationGroup, 64, 116, 97, 25);
  animationGroup->hide();

  selectionGroup = MakeGroup("GroupBox4", "Selection", rightPanel, 8, 328, 225, 153);
  boneCaption = MakeLabel("Label8", "Select bone:", selectionGroup, 8, 16);
  boneList = MakeLineList("ListBox2", selectionGroup, 8, 32, 97, 113);
  rotateCaption = MakeLabel("Label9", "Rotate...", selectionGroup, 112, 16);
  xoyCaption = MakeLabel("Label10", "XOY:", selectionGroup, 112, 40, 32);
  xoyField = MakeSpinEdit("SpinEdit2", selectionGroup, 144, 36, 57, -180, 180, kWholeDegreesTip);
  yozCaption = MakeLabel("Label11", "YOZ:", selectionGroup, 112, 68, 32);
  yozField = MakeSpinEdit("SpinEdit3", selectionGroup, 144, 64, 57, INT_MIN, INT_MAX, kWholeDegreesTip);
  xozCaption = MakeLabel("Label12", "XOZ:", selectionGroup, 112, 96, 32);
  xozField = MakeSpinEdit("SpinEdit4", selectionGroup, 144, 92, 57, INT_MIN, INT_MAX, kWholeDegreesTip);
  angleBevel = new QFrame(selectionGroup);
  angleBevel->setObjectName("Bevel1");
  angleBevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  angleBevel->setGeometry(205, 36, 4, 77);
  degreesCaption = MakeLabel("Label13", "degrees", selectionGroup, 152, 120, 64);
  selectionGroup->hide();

  modeGroup = MakeGroup("GroupBox3", "Mode", rightPanel, 1, 0, 238, 49);
  exitAnimationButton = MakeButton("Button4", "Unable to exit animation", modeGroup, 8, 18, 222, 25);
  exitAnimationButton->setEnabled(false);

  popupMenu->addAction("Save model", this, &TAnimationWindow::OnSaveModel)->setObjectName("N1");
  popupMenu->addAction("Exit", this, &TAnimationWindow::OnExit)->setObjectName("N2");
  popupMenu->addSeparator()->setObjectName("N3");
  popupMenu->addAction("About MarloEngine SDK", this, &TAnimationWindow::OnAbout)->setObjectName("N4");
  popupMenu->addSeparator();
  undoEntry = popupMenu->addAction(kUndoEntryText, this, &TAnimationWindow::OnUndo);
  undoEntry->setObjectName("NUndo");
  redoEntry = popupMenu->addAction("Redo", this, &TAnimationWindow::OnRedo);
  redoEntry->setObjectName("NRedo");
  connect(popupMenu, &QMenu::aboutToShow, this, &TAnimationWindow::UpdateUndoEntries);
  UpdateUndoEntries();
  popupMenu->addSeparator();
  checkRigEntry = popupMenu->addAction("Check rig", this, &TAnimationWindow::OnCheckRig);
  checkRigEntry->setObjectName("NCheckRig");
  popupMenu->addSeparator();
  popupMenu->addAction("Export glTF...", this, &TAnimationWindow::OnExportGltf)->setObjectName("NExportGltf");
  popupMenu->addSeparator();
  popupMenu->addAction("Edit skeleton", this, &TAnimationWindow::OnEditSkeleton)->setObjectName("NEditSkeleton");
  AddPerspectiveEntries();
  popupMenu->addSeparator();
  mirrorKeyFrameEntry = popupMenu->addAction("Mirror key frame", this, &TAnimationWindow::OnMirrorKeyFrame);
  mirrorKeyFrameEntry->setObjectName("NMirrorKeyFrame");
  connect(popupMenu, &QMenu::aboutToShow, this, [this] {
    mirrorKeyFrameEntry->setEnabled(Doc.TagOpen() && KeyFrameAt(Doc.Tags().EditedTag, positionBar->value()) >= 0);
  });

  // The keys work wherever the focus is in this window. The number fields hand
  // the undo keys on (eventFilter): every change of their text is an edit of the
  // document already, which the document's undo takes back with what it stored.
  // The body part box and the time field hand them on too: their texts choose and
  // move, and the document's last edit is what Ctrl+Z takes back everywhere.
  AddEditKeys([this] { OnUndo(); }, [this] { OnRedo(); }, [this] { OnSaveModel(); });
  bodyPartBox->installEventFilter(this);

  // the body part choice: picked from the list or typed
  connect(bodyPartBox, &QComboBox::currentTextChanged, this, [this] { OnBodyPartChange(); });
  connect(addTagButton, &QPushButton::clicked, this, &TAnimationWindow::OnAddTag);
  connect(editTagButton, &QPushButton::clicked, this, &TAnimationWindow::OnEditTag);
  connect(okButton, &QPushButton::clicked, this, &TAnimationWindow::OnOK);
  // every change of a field's text, typed, stepped or written by the program
  connect(durationField, &TSpinEdit::TextChanged, this, &TAnimationWindow::OnDurationChange);
  connect(xoyField, &TSpinEdit::TextChanged, this, &TAnimationWindow::OnXoyChange);
  connect(yozField, &TSpinEdit::TextChanged, this, &TAnimationWindow::OnYozChange);
  connect(xozField, &TSpinEdit::TextChanged, this, &TAnimationWindow::OnXozChange);
  for (TSpinEdit* field : {durationField, xoyField, yozField, xozField}) {
    field->installEventFilter(this);
    // the field left (or Return): the next change there is an edit of its own
    connect(field, &QAbstractSpinBox::editingFinished, this, [this] { Doc.EndTyping(); });
  }
  // the user's scrolling runs the scroll handler; the program's own moves (a shorter
  // duration, the refusal that goes back to 0, OK) only bring the read-outs along
  // (the user's moves and choices also end the typing in a field)
  connect(positionBar, &QScrollBar::valueChanged, this, [this](int position) {
    if (programScroll_) {
      ShowPosition();
    } else {
      StopPlaying();
      Doc.EndTyping();
      OnPositionScroll(position);
    }
  });
  connect(positionBar, &QScrollBar::sliderReleased, this, [this] {
    StopPlaying();
    Doc.EndTyping();
    OnPositionScroll(positionBar->value());
  });
  connect(boneList, &TLineList::clicked, this, [this] {
    Doc.EndTyping();
    OnBoneChosen();
  });
  connect(boneList, &TLineList::currentRowChanged, this, [this](int row) {
    Doc.EndTyping();
    if (row >= 0) OnBoneChosen();
  });

  BuildPlayControls();
  LayOut();
}

void TAnimationWindow::BuildPlayControls() {
  // placed by LayOutPlayControls
  playGroup = MakeGroup("GroupBoxPlay", "Play", rightPanel, 0, 0, 0, 0);
  keyFrameStrip = new TKeyFrameStrip(playGroup);
  playButton = MakeButton("ButtonPlay", "Play", playGroup, 0, 0, 0, 0);
  loopCheck = new QCheckBox("Loop", playGroup);
  loopCheck->setObjectName("CheckLoop");
  loopCheck->setChecked(true);
  timeCaption = MakeLabel("LabelTime", "Time (mc):", playGroup, 0, 0);
  timeField = new QLineEdit(playGroup);
  timeField->setObjectName("EditTime");
  timeField->installEventFilter(this);
  playGroup->hide();

  posedCheck = new QCheckBox("Show the pose in every view", rightPanel);
  posedCheck->setObjectName("CheckPosed");
  for (QWidget* control : std::initializer_list<QWidget*>{playGroup, keyFrameStrip, playButton, loopCheck,
                                                          timeCaption, timeField, posedCheck})
    MarkAdded(control);

  playTimer = new QTimer(this);
  playTimer->setObjectName("PlayTimer");
  playTimer->setInterval(16);
  connect(playTimer, &QTimer::timeout, this, &TAnimationWindow::OnPlayFrame);

  connect(playButton, &QPushButton::clicked, this, &TAnimationWindow::OnPlayPause);
  connect(loopCheck, &QCheckBox::toggled, this, [this](bool on) { Clock.SetLoop(on, Now()); });
  connect(posedCheck, &QCheckBox::toggled, this, &TAnimationWindow::OnPosedToggled);
  connect(timeField, &QLineEdit::returnPressed, this, &TAnimationWindow::OnTimeReturn);
  connect(timeField, &QLineEdit::textChanged, this, [this](const QString& text) {
    ShowTaken(timeField, FieldTakesText(text.toStdString()), kWholeMillisecondsTip);
  });
  connect(keyFrameStrip, &TKeyFrameStrip::MarkClicked, this, [this](int32_t time) { MoveToByUser(time); });
  connect(keyFrameStrip, &TKeyFrameStrip::MarkDragged, this, &TAnimationWindow::OnMoveKeyFrame);
  connect(keyFrameStrip, &TKeyFrameStrip::CopyRequested, this, &TAnimationWindow::OnCopyKeyFrame);
  connect(keyFrameStrip, &TKeyFrameStrip::PasteRequested, this, &TAnimationWindow::OnPasteKeyFrame);
  connect(keyFrameStrip, &TKeyFrameStrip::DeleteRequested, this, &TAnimationWindow::OnDeleteKeyFrame);

  // The keys work wherever the focus is but in a text field, which keeps them for
  // its text (it claims them before any shortcut sees them).
  auto key = [this](QKeySequence keys, auto handler) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setEnabled(false);
    connect(shortcut, &QShortcut::activated, this, handler);
    playKeys_.push_back(shortcut);
  };
  key(QKeySequence(Qt::Key_Space), [this] { OnPlayPause(); });
  key(QKeySequence(Qt::Key_Left), [this] { StepPositionKey(TStep::kBack1); });
  key(QKeySequence(Qt::Key_Right), [this] { StepPositionKey(TStep::kForward1); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { StepPositionKey(TStep::kBack10); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { StepPositionKey(TStep::kForward10); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { StepPositionKey(TStep::kPreviousKeyFrame); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { StepPositionKey(TStep::kNextKeyFrame); });
}

void TAnimationWindow::LayOut() {
  TViewWindow::LayOut();
  modeGroup->setGeometry(1, rightPanel->height() - 50, 238, 49);
  LayOutPlayControls();
}

void TAnimationWindow::LayOutPlayControls() {
  constexpr int kPlayTop = 484, kPlayHeight = 100, kPosedTop = 590, kPosedHeight = 17;
  const bool inPanel = kPosedTop + kPosedHeight + 3 <= modeGroup->y();
  // a move to another parent hides a control: the play group shows while a tag is open
  auto place = [](QWidget* control, QWidget* parent, bool visible) {
    if (control->parentWidget() == parent) return;
    control->setParent(parent);
    control->setVisible(visible);
  };
  place(playGroup, inPanel ? rightPanel : topPanel, Doc.TagOpen());
  place(posedCheck, inPanel ? rightPanel : static_cast<QWidget*>(this), true);
  playGroup->setTitle(inPanel ? "Play" : "");
  playGroup->setFlat(!inPanel);
  if (inPanel) {
    playGroup->setGeometry(8, kPlayTop, 225, kPlayHeight);
    keyFrameStrip->setGeometry(8, 18, 209, 20);
    playButton->setGeometry(8, 44, 97, 25);
    loopCheck->setGeometry(120, 48, 97, 17);
    timeCaption->setGeometry(8, 76, 90, 16);
    timeField->setGeometry(104, 72, 113, 21);
    posedCheck->setGeometry(16, kPosedTop, 217, kPosedHeight);
    return;
  }
  // Two rows between the arrow buttons and "Fit": the strip over the whole width,
  // the button, the loop box and the time field below it.
  const int left = panRightButton->geometry().right() + 8;
  const int width = std::max(0, fitButton->x() - 8 - left);
  playGroup->setGeometry(left, 1, width, kTopPanelHeight - 2);
  keyFrameStrip->setGeometry(2, 2, std::max(0, width - 4), 14);
  playButton->setGeometry(2, 17, 57, 21);
  loopCheck->setGeometry(65, 19, 54, 17);
  timeCaption->setGeometry(125, 21, 66, 14);
  timeField->setGeometry(193, 17, std::clamp(width - 195, 0, 60), 21);
  // The tab strip ends with its last tab, the pose box follows in the row.
  const int tabsEnd = viewTabs->tabRect(viewTabs->count() - 1).right() + 1;
  viewTabs->resize(std::min(tabsEnd, this->width()), kTabHeight);
  const QSize posed = posedCheck->sizeHint();
  posedCheck->setGeometry(tabsEnd + 16, kTopPanelHeight + (kTabHeight - posed.height()) / 2, posed.width(),
                          posed.height());
}

TNavigationTarget TAnimationWindow::NavigationTarget() {
  if (!Doc.Anim().SkinnedModel) return {nullptr, nullptr, &View, {}, {}, Doc.Anim().AnimMaxHeight};
  const TRig& m = *Doc.Anim().SkinnedModel;
  // the orthographic views show the rest model
  return {&m.Mesh.Scale, [this](float scale) { Doc.SetZoom(scale); }, &View, m.Mesh.UsedVertices(), m.Skeleton.UsedSkelVertices(),
          Doc.Anim().AnimMaxHeight};
}

void TAnimationWindow::OnCheckRig() {
  const TRigReport report = CheckRig(RigTablesOf(Doc.Anim()));
  if (RigCheck) RigCheck->close();
  RigCheck = new TRigCheckWindow(this, RigReportText(report), !report.UnlinkedVertices.empty(), nullptr);
  RigCheck->show();
}

// ---- start-up

bool TAnimationWindow::StartAnimationMode(const std::string& fileName, uint8_t mode,
                                     const std::string& textureFileName, bool askIdentifier) {
  setGeometry(0, 0, screen_.Width, screen_.Height);
  LayOut();

  AnimTexture = std::make_unique<TTextureGL>();
  if (!RunCommand(dialogs_, [&] { LoadBitmap(*AnimTexture, textureFileName); })) return false;
  AnimTexture->Apply();  // no context of this window exists yet; entering view 6 applies it again

  if (!LoadModel(fileName, mode == 1, askIdentifier)) return false;

  viewImage->CreatePicture();
  show();
  redrawTimer->start();
  OnRedrawTimer();  // the first frame at once, not a tick later
  return true;
}

bool TAnimationWindow::LoadModel(const std::string& fileName, bool fromSkeleton, bool askIdentifier) {
  bool loaded = false;
  RunCommand(dialogs_, [&] {
    loaded = LoadCellFile(dialogs_, fromSkeleton ? kSksFormat : kRigFormat, fileName,
                          [&](std::span<const uint8_t> bytes) {
                            return fromSkeleton ? Doc.OpenSkeleton(bytes, fileName)
                                                : Doc.OpenModel(bytes, fileName);
                          });
  });
  // a refused or broken file leaves no model: the window must never draw without one
  if (!loaded || !Doc.Anim().SkinnedModel) return false;
  PosedCache.ModelChanged();
  FillBodyPartChoice();
  if (fromSkeleton && askIdentifier) AskScriptIdentifier();
  UpdateUndoEntries();
  return true;
}

std::string TAnimationWindow::CarryTagsOver(const TAnimData& before, const TSkeletonIdentity& after,
                                       const std::string& modelFileName) {
  std::string dropped;
  RunCommand(dialogs_, [&] {
    TCarriedTags carried = CarryTags(before, after);
    dropped = DroppedText(carried);
    Doc.CarriedOver(std::move(carried), before.ScriptIdentifier, modelFileName);
  });
  // the RIG file may hold these very bytes already: then nothing is unsaved
  if (!Doc.ModelFileName().empty()) {
    try {
      if (EncodeRig(Doc.Anim()) == ReadWholeFile(Doc.ModelFileName())) Doc.MarkSaved();
    } catch (const std::exception&) {
      // a file that cannot be read, or tables it cannot hold: unsaved
    }
  }
  FillBodyPartChoice();
  UpdateUndoEntries();
  return dropped;
}

void TAnimationWindow::LeaveAnimationMode() {
  StopPlaying();
  redrawTimer->stop();
  if (RigCheck) RigCheck->close();
  if (AnimPerspectiveActive && OutputWindow && OutputWindow->MakeCurrent() && AnimTexture)
    AnimTexture->Disable();
  if (AnimPerspectiveActive) {
    AnimPerspectiveActive = false;
    if (OutputWindow) LeavePerspective(*OutputWindow);
  }
  AnimTexture.reset();
  hide();
  if (OutputWindow) OutputWindow->hide();
}

void TAnimationWindow::AskScriptIdentifier() {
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

void TAnimationWindow::FillBodyPartChoice() {
  const QSignalBlocker block(bodyPartBox);
  bodyPartBox->clear();
  for (int k = 0; k < Doc.Anim().BodyPartCount(); ++k)
    bodyPartBox->addItem(Q(Latin1ToUtf8(Doc.Anim().BodyPartName(k))));
  bodyPartBox->setCurrentIndex(-1);
  bodyPartBox->setEditText(QString());
  tagList->clear();
}

// ---- the frame

TViewTransform TAnimationWindow::CurrentTransform() const {
  const float scale = Doc.Anim().SkinnedModel ? Doc.Anim().SkinnedModel->Mesh.Scale : 0.0f;
  return {viewTabs->currentIndex(), scale, View.PanX, View.PanY, viewImage->Picture.width(),
          viewImage->Picture.height()};
}

void TAnimationWindow::OnRedrawTimer() {
  if (!Doc.Anim().SkinnedModel) return;
  const TRig& model = *Doc.Anim().SkinnedModel;
  redrawTimer->stop();
  Doc.PoseFrame(positionBar->value());
  if (viewTabs->currentIndex() == kPerspective) {
    if (AnimPerspectiveActive && OutputWindow && OutputWindow->MakeCurrent()) {
      TPerspectiveExtras extras = PerspectiveExtras(OutputWindow->width(), OutputWindow->height());
      extras.SkelVertices = ModelSkelVertices();
      extras.Bones = ModelBones();
      extras.ChosenBone = ChosenBone();
      Doc.DrawPosedModel(View, PosedCache, extras);
      OutputWindow->SwapBuffers();
    }
  } else if (!viewImage->Picture.isNull()) {
    const int bone = ChosenBone();
    if (posedCheck->isChecked())
      Doc.DrawPosedOrthoFrame(AttachedCanvas(), CurrentTransform(), AnimVertexHighlighted, bone,
                              PosedCache.Skeleton);
    else
      DrawAnimOrthoFrame(AttachedCanvas(), CurrentTransform(), model, AnimVertexHighlighted, bone);
    viewImage->update();
  }
  redrawTimer->start();
}

int TAnimationWindow::ChosenBone() const {
  const std::vector<uint16_t>& listed = Doc.Tags().ListedBones;
  const int line = ChosenBoneLine();
  return line >= 0 && size_t(line) < listed.size() ? listed[line] : -1;
}

std::span<const TVec3> TAnimationWindow::ModelSkelVertices() const {
  if (!Doc.Anim().SkinnedModel) return {};
  return Doc.Anim().SkinnedModel->Skeleton.UsedSkelVertices();
}

std::span<const TBone> TAnimationWindow::ModelBones() const {
  if (!Doc.Anim().SkinnedModel) return {};
  return Doc.Anim().SkinnedModel->Skeleton.UsedBones();
}

void TAnimationWindow::OnPerspectivePick(QPoint p) {
  if (!OutputWindow) return;
  const TPerspectiveCamera camera(View, Doc.Anim().AnimMaxHeight, OutputWindow->width(),
                                  OutputWindow->height());
  if (!Doc.Anim().SkinnedModel) return;
  // the bones as this view draws them: posed for the position
  Doc.PoseFrame(positionBar->value());
  PosedCache.Skeleton.Pose(*Doc.Anim().SkinnedModel, Doc.Anim().Pose);
  const TSkeletonPick pick = PickBone(camera, PosedCache.Skeleton.Vertices(), ModelBones(), p.x(), p.y());
  if (pick.Kind != TSkeletonPick::kBone) return;
  // the bone's line where the open tag lists it; a bone it does not list has none
  const std::vector<uint16_t>& listed = Doc.Tags().ListedBones;
  const auto line = std::find(listed.begin(), listed.end(), uint16_t(pick.Index));
  if (line != listed.end()) boneList->setCurrentRow(int(line - listed.begin()));
}

void TAnimationWindow::OnViewTabChange(int index) {
  if (!ChangeViewTab(OutputWindow, index, AnimPerspectiveActive, this, viewImage->width(),
                     viewImage->height(), screen_.Height, AnimTexture.get())) {
    dialogs_.Message(kNoOpenGLText);
    viewTabs->setCurrentIndex(kFront);
  } else if (AnimPerspectiveActive) {
    TakeOutputMouse(OutputWindow);
  }
}

void TAnimationWindow::OnViewButton(TViewButton button) {
  Doc.ViewButton(button, viewTabs->currentIndex(), View);
}

// ---- tags and key frames

int TAnimationWindow::ChosenBodyPart() const {
  const QString text = bodyPartBox->currentText();
  const int index = bodyPartBox->currentIndex();
  if (index >= 0 && bodyPartBox->itemText(index) == text) return index;
  if (text.isEmpty()) return -1;
  return bodyPartBox->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

int TAnimationWindow::ChosenBoneLine() const { return SelectedRow(boneList); }

TAnimPlace TAnimationWindow::Place() const {
  return {positionBar->value(), ChosenBoneLine(), SelectedRow(tagList)};
}

void TAnimationWindow::FillTagList(int bodyPart) {
  tagList->clear();
  QStringList lines;
  for (const std::string& line :
       TagListLines(bodyPartBox->currentText().toStdString(), Doc.Anim().TagCounts[bodyPart]))
    lines << Q(line);
  tagList->addItems(lines);
}

void TAnimationWindow::OnBodyPartChange() {
  const int p = ChosenBodyPart();
  if (p < 0) {
    tagList->clear();
    return;
  }
  FillTagList(p);
}

void TAnimationWindow::Refuse(const std::string& message, TFocus focus) {
  dialogs_.Message(message);
  if (focus == TFocus::kBodyPartChoice) bodyPartBox->setFocus();
  if (focus == TFocus::kTagList) tagList->setFocus();
}

// The bone list of the open tag, no line chosen.
void TAnimationWindow::FillBoneList() {
  const QSignalBlocker block(boneList);
  const std::vector<uint16_t>& listed = Doc.Tags().ListedBones;
  boneList->Fill(static_cast<int>(listed.size()), [bones = listed](int row) {
    return Q(BoneLine(bones[static_cast<size_t>(row)]));
  });
  boneList->setCurrentRow(-1);
}

void TAnimationWindow::ShowRange() {
  // a position above the new maximum moves down to it; the read-outs follow
  programScroll_ = true;
  positionBar->setRange(0, Doc.Duration().ScrollMax);
  programScroll_ = false;
}

void TAnimationWindow::ShowEditState() {
  const bool open = Doc.TagOpen();
  tagGroup->setEnabled(!open);
  animationGroup->setVisible(open);
  selectionGroup->setVisible(open);
  playGroup->setVisible(open);
  for (QShortcut* key : playKeys_) key->setEnabled(open);
  if (durationField->Text().toStdString() != Doc.Duration().Text) {
    const QSignalBlocker quiet(durationField);
    durationField->SetText(Q(Doc.Duration().Text));
  }
  ShowRange();
}

void TAnimationWindow::ShowOpenedTag() {
  FillBoneList();
  ShowEditState();
  ShowPosition();  // the read-outs belong to the tag just opened
}

void TAnimationWindow::OnAddTag() {
  const int p = ChosenBodyPart();
  if (p < 0) {
    Refuse(kChooseBodyPartFirst, TFocus::kBodyPartChoice);
    return;
  }
  StopPlaying();
  redrawTimer->stop();
  const TOpenTagResult opened = Doc.AddTag(p, Place());
  if (opened.Opened) {
    FillTagList(p);
    ShowOpenedTag();
  }
  redrawTimer->start();
  if (!opened.Opened && !opened.Message.empty()) Refuse(opened.Message, opened.Focus);
}

void TAnimationWindow::OnEditTag() {
  const int p = ChosenBodyPart();
  if (p < 0) {
    Refuse(kChooseBodyPartFirst, TFocus::kBodyPartChoice);
    return;
  }
  const int line = SelectedRow(tagList);
  if (line < 0) {
    Refuse(kChooseTagFirst, TFocus::kTagList);
    return;
  }
  StopPlaying();
  redrawTimer->stop();
  const TOpenTagResult opened = Doc.EditTag(p, line, Place());
  if (opened.Opened) ShowOpenedTag();
  redrawTimer->start();
  if (!opened.Opened && !opened.Message.empty()) Refuse(opened.Message, opened.Focus);
}

void TAnimationWindow::SetScrollPosition(int position) {
  programScroll_ = true;
  positionBar->setValue(position);
  programScroll_ = false;
}

void TAnimationWindow::OnDurationChange() {
  // a text the field does not take stores nothing; its frame says so
  if (!FieldTakesText(durationField->Text().toStdString())) return;
  StopPlaying();
  const std::string refusal = Doc.SetDuration(durationField->Text().toStdString(), Place());
  if (!refusal.empty()) dialogs_.Message(refusal);
  ShowRange();
  // a longer range can bring a key frame into the interpolation without moving the
  // bar: the read-outs follow it too, as an undo shows them
  ShowPosition();
}

void TAnimationWindow::ShowPositionLabels(int position) {
  positionLabel->setText(Q(PositionLabel(position)));
  keyFrameLabel->setText(Q(KeyFrameLabel(Doc.Tags().EditedTag, position)));
  keyFrameStrip->Show(Doc.Tags().EditedTag, position, positionBar->maximum());
  if (!timeField->hasFocus()) timeField->setText(QString::number(position));
}

// Whatever moved the bar, the labels and the chosen bone's angles show its place,
// so the next angle change lands where the window says.
void TAnimationWindow::ShowPosition() {
  ShowPositionLabels(positionBar->value());
  OnBoneChosen();
}

void TAnimationWindow::OnPositionScroll(int position) {
  ShowPositionLabels(position);
  if (boneList->count() > 0) {
    const QSignalBlocker block(boneList);
    boneList->setCurrentRow(0);
  }
  OnBoneChosen();
  OnRedrawTimer();
}

void TAnimationWindow::SetAngleField(TSpinEdit* field, int degrees) {
  const bool before = SuppressAngleEdit;
  SuppressAngleEdit = true;
  field->SetValue(degrees);  // rewrites the text even when the value is the same
  SuppressAngleEdit = before;
}

void TAnimationWindow::OnBoneChosen() {
  const std::optional<TWholeDegrees> shown = BoneAnglesShown(
      Doc.Tags().EditedTag, positionBar->value(), positionBar->maximum(), ChosenBoneLine());
  if (!shown) return;
  SetAngleField(xoyField, shown->Angle1);
  SetAngleField(yozField, shown->Angle2);
  SetAngleField(xozField, shown->Angle3);
}

void TAnimationWindow::AngleFieldChange(TSpinEdit* field) {
  if (SuppressAngleEdit) return;
  // a text the field does not take stores nothing; its frame says so
  if (!FieldTakesText(field->Text().toStdString())) return;
  StopPlaying();
  const TAnimPlace place = Place();
  const std::vector<uint16_t>& listed = Doc.Tags().ListedBones;
  // only the store itself runs with the timer stopped; a refusal's message box
  // leaves the frames running
  const bool stores = Doc.TagOpen() && !DurationIsZero(Doc.Duration().Text) && place.BoneLine >= 0 &&
                      size_t(place.BoneLine) < listed.size();
  if (stores) redrawTimer->stop();
  // another field showing a text it does not take keeps its angle as shown
  const TWholeDegrees typed = AngleFieldDegrees(
      Doc.Tags().EditedTag, place.Position, positionBar->maximum(), place.BoneLine,
      xoyField->Text().toStdString(), yozField->Text().toStdString(), xozField->Text().toStdString());
  const TAngleChangeResult result = Doc.ChangeBoneAngle(place, typed.Angle1, typed.Angle2, typed.Angle3);
  if (!result.Message.empty()) dialogs_.Message(result.Message);
  if (result.ResetChangedField) SetAngleField(field, 0);
  // back at 0 the fields show the angles there, so typing the refused value again
  // is a change that stores it
  if (result.MovePositionTo0) SetScrollPosition(0);
  // a key frame just made is named at once; the fields keep what the user typed
  if (result.Store) ShowPositionLabels(positionBar->value());
  if (stores) redrawTimer->start();
}

void TAnimationWindow::OnXoyChange() { AngleFieldChange(xoyField); }
void TAnimationWindow::OnYozChange() { AngleFieldChange(yozField); }
void TAnimationWindow::OnXozChange() { AngleFieldChange(xozField); }

void TAnimationWindow::OnOK() {
  StopPlaying();
  redrawTimer->stop();
  Doc.ConfirmTag(Place());
  // the field reads "0": when that was a change, the range is 0 to 0 and the position 0
  ShowEditState();
  redrawTimer->start();
}

// ---- the menu

bool TAnimationWindow::OnSaveModel() {
  if (!Doc.Anim().SkinnedModel) return false;
  bool written = false;
  RunCommand(dialogs_, [&] { written = Doc.Save(dialogs_); });
  return written;
}

void TAnimationWindow::OnExit() { close(); }

bool TAnimationWindow::SaveWithOpenTag() {
  // an open tag is the user's latest work: it is stored as OK stores it, then saved
  if (Doc.TagOpen()) OnOK();
  return OnSaveModel();
}

// Either window's close ends the program, once unsaved changes (an edited tag
// still open among them) are saved or given up.
void TAnimationWindow::closeEvent(QCloseEvent* event) {
  StopPlaying();
  if (!MayDropDocument(dialogs_, Doc.Modified(), [this] { return SaveWithOpenTag(); })) {
    event->ignore();
    return;
  }
  emit ExitRequested();
  QWidget::closeEvent(event);
}

void TAnimationWindow::OnExportGltf() {
  if (!Doc.Anim().SkinnedModel || !AnimTexture) return;
  // the export reads the model on a worker thread: no frame poses it meanwhile
  StopPlaying();
  redrawTimer->stop();
  RunCommand(dialogs_, [&] { ExportGltfFile(dialogs_, Doc.Anim(), *AnimTexture); });
  redrawTimer->start();
}

// The model goes to the modeller as it is stored: a tag still open goes with it
// only when Yes stores and saves it.
void TAnimationWindow::OnEditSkeleton() {
  if (!Doc.Anim().SkinnedModel) return;
  StopPlaying();
  if (!MayDropDocument(dialogs_, Doc.Modified(), [this] { return SaveWithOpenTag(); })) return;
  emit EditSkeletonRequested();
}

void TAnimationWindow::OnAbout() {
  if (AboutBox) AboutBox->exec();
}

// ---- undo and redo

bool TAnimationWindow::eventFilter(QObject* watched, QEvent* event) {
  // A control with a text of its own claims the undo keys for that text before any
  // shortcut sees them; ignored and stopped here, they reach the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride &&
      IsUndoOrRedoKey(static_cast<QKeyEvent*>(event))) {
    for (const QWidget* field : std::initializer_list<const QWidget*>{durationField, xoyField, yozField,
                                                                      xozField, bodyPartBox, timeField}) {
      if (watched != field) continue;
      event->ignore();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TAnimationWindow::UpdateUndoEntries() {
  undoEntry->setEnabled(Doc.CanUndo());
  undoEntry->setText(Doc.History().StartLost() ? kUndoDroppedText : kUndoEntryText);
  redoEntry->setEnabled(Doc.CanRedo());
}

// Like every command, a step that cannot be applied ends in a message, never
// past the handler.
void TAnimationWindow::OnUndo() {
  StopPlaying();
  RunCommand(dialogs_, [&] {
    if (Doc.CanUndo()) ShowUndone(Doc.Undo());
  });
}

void TAnimationWindow::OnRedo() {
  StopPlaying();
  RunCommand(dialogs_, [&] {
    if (Doc.CanRedo()) ShowUndone(Doc.Redo());
  });
}

// The controls as they were after (or before) the step, from what it changed:
// the body part chosen and its tags when the tag table changed, the bone list
// when the open tag lists other bones, and its line; then the groups, the
// duration field and the bar, the read-outs and the angle fields from the tag as
// it is now.
void TAnimationWindow::ShowUndone(const TAnimShown& shown) {
  if (shown.Applied) {
    if (shown.Changed.Changed(TChangeNotice::kTags)) {
      const int bodyPart = shown.Changed.Entry(TChangeNotice::kTags);
      {
        const QSignalBlocker block(bodyPartBox);
        bodyPartBox->setCurrentIndex(bodyPart);
      }
      FillTagList(bodyPart);
      ChooseLine(tagList, shown.Place.TagLine);
    }
    if (shown.Changed.Changed(TChangeNotice::kTagBones)) FillBoneList();
    ChooseLine(boneList, shown.Place.BoneLine);
    ShowEditState();
    SetScrollPosition(shown.Place.Position);
    ShowPosition();
  }
  UpdateUndoEntries();
}

// ---- playing and moving along the tag

void TAnimationWindow::ShowPlayButton() { playButton->setText(Playing() ? "Pause" : "Play"); }

void TAnimationWindow::OnPlayPause() {
  if (Playing()) {
    StopPlaying();
    return;
  }
  if (!Doc.TagOpen()) return;
  Doc.EndTyping();
  if (!Clock.Start(positionBar->value(), positionBar->maximum(), loopCheck->isChecked(), Now())) return;
  playTimer->start();
  ShowPlayButton();
  OnPlayFrame();  // a start at the end shows 0 at once
}

void TAnimationWindow::StopPlaying() {
  if (!Playing()) return;
  Clock.Stop();
  playTimer->stop();
  ShowPlayButton();
}

// A frame of playing: the bar moves as the program moves it (the read-outs and the
// angle fields follow, the bone line stays), then the view is drawn at once.
void TAnimationWindow::OnPlayFrame() {
  if (!Playing()) return;
  const TPlaybackClock::TFrame frame = Clock.At(Now());
  SetScrollPosition(frame.Position);
  OnRedrawTimer();
  if (frame.Ended) StopPlaying();
}

void TAnimationWindow::MoveToByUser(int32_t position) {
  if (!Doc.TagOpen()) return;
  StopPlaying();
  // the bar's own scroll handler runs, as for a move of the thumb
  if (position == positionBar->value()) {
    Doc.EndTyping();
    OnPositionScroll(position);
  } else {
    positionBar->setValue(position);
  }
}

void TAnimationWindow::StepPositionKey(TStep step) {
  if (!Doc.TagOpen()) return;
  const int32_t p = positionBar->value(), end = positionBar->maximum();
  const TTag& tag = Doc.Tags().EditedTag;
  switch (step) {
    case TStep::kBack1: return MoveToByUser(SteppedPosition(p, -1, end));
    case TStep::kForward1: return MoveToByUser(SteppedPosition(p, 1, end));
    case TStep::kBack10: return MoveToByUser(SteppedPosition(p, -10, end));
    case TStep::kForward10: return MoveToByUser(SteppedPosition(p, 10, end));
    case TStep::kPreviousKeyFrame: return MoveToByUser(PreviousKeyFrameTime(tag, p, end));
    case TStep::kNextKeyFrame: return MoveToByUser(NextKeyFrameTime(tag, p, end));
  }
}

void TAnimationWindow::OnTimeReturn() {
  // a text that is no whole number goes nowhere (toInt reads digits the same in every locale)
  bool ok = false;
  const int typed = timeField->text().trimmed().toInt(&ok);
  if (!ok) return;
  MoveToByUser(SteppedPosition(typed, 0, positionBar->maximum()));
  timeField->setText(QString::number(positionBar->value()));
}

void TAnimationWindow::OnPosedToggled() { OnRedrawTimer(); }

// ---- the key frame at the position

void TAnimationWindow::ShowKeyFrameCommand() {
  ShowPosition();
  OnRedrawTimer();
}

void TAnimationWindow::OnCopyKeyFrame() { Doc.CopyKeyFrame(positionBar->value()); }

void TAnimationWindow::OnPasteKeyFrame() {
  if (!Doc.TagOpen()) return;
  StopPlaying();
  const TStoreResult result = Doc.PasteKeyFrame(Place());
  if (!result.Message.empty()) dialogs_.Message(result.Message);
  if (result.MovePositionTo0) SetScrollPosition(0);
  ShowKeyFrameCommand();
}

void TAnimationWindow::OnDeleteKeyFrame() {
  if (!Doc.TagOpen()) return;
  StopPlaying();
  Doc.DeleteKeyFrame(Place());
  ShowKeyFrameCommand();
}

void TAnimationWindow::OnMoveKeyFrame(int32_t from, int32_t to) {
  if (!Doc.TagOpen()) return;
  StopPlaying();
  TAnimPlace place = Place();
  place.Position = from;
  if (Doc.MoveKeyFrame(place, to)) SetScrollPosition(to);
  ShowKeyFrameCommand();
}

void TAnimationWindow::OnMirrorKeyFrame() {
  if (!Doc.TagOpen()) return;
  StopPlaying();
  Doc.MirrorKeyFrame(Place());
  ShowKeyFrameCommand();
}

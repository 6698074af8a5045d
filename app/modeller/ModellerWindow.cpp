#include "app/modeller/ModellerWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/About.h"
#include "app/Controls.h"
#include "app/LineList.h"
#include "app/OutputWindow.h"
#include "app/ProgressRun.h"
#include "app/RigCheckWindow.h"
#include "app/TextureMemory.h"
#include "app/UnsavedChanges.h"
#include "app/ViewImage.h"
#include "app/platform/BitmapReader.h"
#include "files/GltfMeshFile.h"
#include "files/MshFile.h"
#include "files/NumberGrammar.h"
#include "files/ObjFile.h"
#include "files/SksFile.h"
#include "model/Latin1.h"
#include "model/TextForms.h"
#include "modeller/BodyParts.h"
#include "modeller/BoneEditing.h"
#include "modeller/EmbeddedTexture.h"
#include "modeller/ModellerFiles.h"
#include "modeller/Picking.h"
#include "modeller/Selection.h"
#include "modeller/StartUp.h"
#include "modeller/VertexEditing.h"
#include "platform/Errors.h"
#include "rig/RigCheck.h"
#include "views/ModellerFrame.h"
#include "views/PerspectiveFrame.h"
#include "views/PerspectivePicking.h"
#include "views/PixelCanvas.h"
#include "views/TextureGL.h"


TModellerWindow::TModellerWindow(Dialogs& dialogs, TScreenSize screen)
    : TViewWindow({"FrmModeler", "Modeller", 19, true, "Botton", kRightPanelWidth}),
      dialogs_(dialogs),
      screen_(screen) {
  BuildControls();
  // the designed size: a view image 532 pixels high
  resize(800, kTopPanelHeight + kTabHeight + kDesignedImageHeight);
}

TModellerWindow::~TModellerWindow() = default;

void TModellerWindow::OnAnimate() {
  if (!dialogs_.YesNo("Should save changes first. Continue?", "Change mode")) return;
  // an error raised by the save ends the command before any switching, even when
  // the file name was already chosen
  if (!OnSave()) return;
  if (Doc.SkeletonFileName().empty()) {
    dialogs_.Message("Handler canceled.");
    return;
  }

  // The hidden modeller draws nothing from here on: the output window belongs
  // to the animation window now.
  redrawTimer->stop();
  if (PerspectiveActive && OutputWindow && OutputWindow->MakeCurrent() && ModelTexture)
    ModelTexture->Disable();
  if (PerspectiveActive) {
    PerspectiveActive = false;
    if (OutputWindow) LeavePerspective(*OutputWindow);
  }
  ModelTexture.reset();

  emit AnimateRequested(Doc.SkeletonFileName(), TextureFileName);
  hide();
  if (OutputWindow) OutputWindow->hide();
}

void TModellerWindow::BuildControls() {
  cursorLabel = MakeLabel("Label4", "", topPanel, 480, 12, 600);

  vertexGroup = MakeGroup("GroupBox1", "Skeleton vertices", rightPanel, 8, 0, 225, 153);
  vertexList = MakeLineList("ListBox1", vertexGroup, 8, 16, 209, 73);
  addVertexButton = MakeButton("Button2", "Add", vertexGroup, 8, 96, 97, 25);
  deleteVertexButton = MakeButton("Button3", "Delete", vertexGroup, 120, 96, 97, 25);
  editVertexButton = MakeButton("Button6", "Edit", vertexGroup, 8, 120, 97, 25);

  boneGroup = MakeGroup("GroupBox2", "Bones", rightPanel, 8, 152, 225, 153);
  boneList = MakeLineList("ListBox2", boneGroup, 8, 16, 209, 73);
  addBoneButton = MakeButton("Button14", "Add", boneGroup, 8, 96, 97, 25);
  editBoneButton = MakeButton("Button15", "Edit", boneGroup, 8, 120, 97, 25);
  deleteBoneButton = MakeButton("Button16", "Delete", boneGroup, 120, 96, 97, 25);
  bodyPartsButton = MakeButton("Button19", "Body parts", boneGroup, 120, 120, 97, 25);

  editPanel_ = std::make_unique<TEditPanel>(
      rightPanel, Doc, dialogs_,
      TEditPanel::THooks{[this](bool locked) {
                           vertexGroup->setEnabled(!locked);
                           boneGroup->setEnabled(!locked);
                           modeGroup->setEnabled(!locked);
                         },
                         [this] { RebuildVertexList(); }, [this] { RebuildBoneList(); }});

  bodyPartGroup = MakeGroup("GroupBox5", "Body parts", rightPanel, 8, 304, 225, 177);
  bodyPartsCaption = MakeLabel("Label5", "Body parts:", bodyPartGroup, 8, 16, 90);
  bodyPartList = MakeList("ListBox4", bodyPartGroup, 8, 32, 97, 57);
  addBodyPartButton = MakeButton("Button17", "Add", bodyPartGroup, 8, 88, 97, 25);
  deleteBodyPartButton = MakeButton("Button18", "Delete", bodyPartGroup, 8, 112, 97, 25);
  bonesCaption = MakeLabel("Label6", "Bones:", bodyPartGroup, 112, 16);
  bodyPartBoneList = MakeLineList("ListBox5", bodyPartGroup, 112, 32, 105, 73);
  bodyPartBox = new QComboBox(bodyPartGroup);
  bodyPartBox->setObjectName("ComboBox3");
  bodyPartBox->setGeometry(112, 112, 105, 21);
  bodyPartBox->setEditable(true);
  bodyPartBox->setInsertPolicy(QComboBox::NoInsert);
  hideBodyPartsButton = MakeButton("Button13", "Hide", bodyPartGroup, 64, 144, 97, 25);
  bodyPartGroup->hide();

  modeGroup = MakeGroup("GroupBox3", "Mode", rightPanel, 1, 0, 239, 49);
  animateButton = MakeButton("Button1", "Animate", modeGroup, 8, 18, 97, 25);
  connect(animateButton, &QPushButton::clicked, this, &TModellerWindow::OnAnimate);

  selectionShape = new TSelectionShape(viewImage);
  selectionShape->setObjectName("Shape1");

  popupMenu->addAction("Save mesh and skeleton", this, &TModellerWindow::OnSave)->setObjectName("N5");
  popupMenu->addAction("Save mesh and skeleton as...", this, &TModellerWindow::OnSaveAs)
      ->setObjectName("N2");
  popupMenu->addAction("Exit", this, &TModellerWindow::OnExit)->setObjectName("N1");
  popupMenu->addSeparator();
  popupMenu->addAction("About MarloEngine 3d SDK", this, &TModellerWindow::OnAbout)
      ->setObjectName("N7");
  popupMenu->addSeparator();
  undoEntry = popupMenu->addAction("Undo", this, &TModellerWindow::OnUndo);
  undoEntry->setObjectName("NUndo");
  redoEntry = popupMenu->addAction("Redo", this, &TModellerWindow::OnRedo);
  redoEntry->setObjectName("NRedo");
  connect(popupMenu, &QMenu::aboutToShow, this, &TModellerWindow::UpdateUndoEntries);
  popupMenu->addSeparator();
  checkRigEntry = popupMenu->addAction("Check rig", this, &TModellerWindow::OnCheckRig);
  checkRigEntry->setObjectName("NCheckRig");
  popupMenu->addAction("Turn mesh", this, &TModellerWindow::OnTurnMesh)->setObjectName("NTurnMesh");
  linkToNearestAction =
      popupMenu->addAction("Link to nearest bones", this, &TModellerWindow::OnLinkToNearestBones);
  linkToNearestAction->setObjectName("NLinkToNearestBones");
  mirrorSkeletonAction = popupMenu->addAction("Mirror skeleton", this, &TModellerWindow::OnMirrorSkeleton);
  mirrorSkeletonAction->setObjectName("NMirrorSkeleton");
  AddPerspectiveEntries();

  ConnectEditing();
  LayOut();
}

void TModellerWindow::LayOut() {
  TViewWindow::LayOut();
  modeGroup->setGeometry(1, rightPanel->height() - 50, 239, 49);
  // the read-out keeps its place and ends short of "Fit" on a narrow window
  cursorLabel->resize(std::max(0, std::min(600, fitButton->x() - 8 - cursorLabel->x())),
                      cursorLabel->height());
}

TNavigationTarget TModellerWindow::NavigationTarget() {
  return {&Doc.Rig().Mesh.Scale, [this](float scale) { Doc.SetZoom(scale); }, &View,
          Doc.Rig().Mesh.UsedVertices(), Doc.Rig().Skeleton.UsedSkelVertices(), Doc.MaxHeight()};
}

void TModellerWindow::OnCheckRig() {
  const TRigReport report = CheckRig(RigTablesOf(Doc.Rig().Mesh, Doc.Rig().Skeleton));
  if (RigCheck) RigCheck->close();
  RigCheck = new TRigCheckWindow(this, RigReportText(report), !report.UnlinkedVertices.empty(),
                                 [this, unlinked = report.UnlinkedVertices] { CheckedVertices = unlinked; });
  RigCheck->show();
}

// An input box rather than a dialog of three buttons: the scripted dialogs of
// the tests and the monkey answer it as they answer every other question.
void TModellerWindow::OnTurnMesh() {
  const std::string answer = dialogs_.InputBox("Turn mesh", kTurnMeshPrompt, "");
  const std::optional<TTurnAxis> axis = ParseTurnAxis(answer);
  if (!axis) {
    if (!answer.empty()) dialogs_.Message(kTurnMeshRefusal);
    return;
  }
  ClosePanels();
  ShowChange(Doc.TurnMesh(*axis));
}

// The chosen mesh vertices of an open bone form are the ones linked: the
// document reads them before the panel closes.
void TModellerWindow::OnLinkToNearestBones() {
  const TChangeNotice changed = Doc.LinkToNearestBones();
  ClosePanels();
  ShowChange(changed);
}

void TModellerWindow::OnMirrorSkeleton() {
  const std::optional<int> side = dialogs_.Choose(kMirrorQuestion, kMirrorCaption, kMirrorLeftToRight, kMirrorRightToLeft);
  if (!side) return;
  const TMirrorResult mirrored =
      Doc.MirrorSkeleton(*side == 0 ? TMirrorDirection::kLeftToRight : TMirrorDirection::kRightToLeft);
  if (mirrored.Refusal) {
    dialogs_.Message(*mirrored.Refusal);
    return;
  }
  ClosePanels();
  ShowChange(mirrored.Changed);
  if (!mirrored.Unmirrored.empty()) dialogs_.Message(UnmirroredText(mirrored.Unmirrored));
}

void TModellerWindow::RebuildTexturedArrays() {
  BuildTexturedArrays(TexturedArrays, Doc.Rig().Mesh.Vertices, Doc.Rig().Mesh.Faces, Doc.Rig().Mesh.TexVertices,
                      Doc.Rig().Mesh.TexFaces);
}

TStartUpResult TModellerWindow::StartOn(const std::string& path) {
  TStartUpResult result;
  // a way out after a message is a failure the exit code tells; a cancelled
  // dialog is the user's choice
  auto failed = [&result] {
    result.Failed = true;
    return result;
  };
  std::string suggestedTexture;
  auto offeredTexture = [&] {
    return OfferedTexture({path, Textures ? Textures->Remembered(path) : "", suggestedTexture}, IsTextureFile);
  };
  bool heightTyped = false;

  switch (const TStartBranch branch = DispatchOnExtension(path)) {
    case TStartBranch::kMesh: {
      bool ok = RunCommand(dialogs_, [&] {
        TMesh mesh;
        const float maxHeight = ImportMesh(path, mesh, dialogs_, kDesignedImageHeight);
        Doc.ImportedMesh(std::move(mesh), maxHeight);
      });
      if (!ok) return failed();
      heightTyped = true;
      break;
    }
    case TStartBranch::kSkeleton: {
      bool ok = RunCommand(dialogs_, [&] {
        LoadCellFile(dialogs_, kSksFormat, path,
                     [&](std::span<const uint8_t> bytes) { return Doc.LoadSkeletonFile(bytes, path); });
      });
      if (!ok || Doc.SkeletonFileName().empty()) return failed();
      RebuildVertexList();
      RebuildBoneList();
      break;
    }
    case TStartBranch::kObjMesh:
    case TStartBranch::kGltfMesh: {
      // as an MSH import, and the texture the file's material names is offered first
      const bool obj = branch == TStartBranch::kObjMesh;
      std::error_code error;
      const auto bytes = std::filesystem::file_size(path, error);
      if (const auto tooLarge = MeshFileTooLarge(branch, error ? 0 : int64_t(bytes))) {
        dialogs_.Message(*tooLarge);
        return failed();
      }
      bool cancelled = false;
      bool ok = RunCommand(dialogs_, [&] {
        // a large file takes a while: a progress dialog, whose Cancel ends the start-up
        TImportedMesh imported;
        try {
          RunWithProgress(this, "Reading " + QFileInfo(Q(path)).fileName() + "...",
                          [&](TProgress&) { imported = obj ? ReadObjFile(path) : ReadGltfMeshFile(path); });
        } catch (const TCancelled&) {
          cancelled = true;
          return;
        }
        if (!imported.Note.empty()) dialogs_.Message(imported.Note);
        const float maxHeight = FinishImport(imported.Mesh, dialogs_, kDesignedImageHeight);
        Doc.ImportedMesh(std::move(imported.Mesh), maxHeight);
        suggestedTexture = OfferedTexture(dialogs_, path, imported);
      });
      if (cancelled) return result;
      if (!ok) return failed();
      heightTyped = true;
      break;
    }
    case TStartBranch::kModel:
    case TStartBranch::kEnd:
      // the program's business, never handed here
      return result;
  }

  View.CameraDistance = 10;

  ModelTexture = std::make_unique<TTextureGL>();
  const std::string offered = offeredTexture();
  std::optional<std::string> texture = dialogs_.OpenFile(kTextureFilter, offered);
  for (bool unreadable = false;;) {
    // a cancel, or an image that cannot be read, would throw the typed height and
    // the import away: ask once more
    while (!texture && heightTyped && dialogs_.YesNo(kTextureNeeded, kTextureNeededCaption))
      texture = dialogs_.OpenFile(kTextureFilter, offered);
    if (!texture) return unreadable ? failed() : result;
    if (RunCommand(dialogs_, [&] { LoadBitmap(*ModelTexture, *texture); })) break;
    if (!heightTyped) return failed();
    unreadable = true;
    texture.reset();
  }
  ModelTexture->Apply();  // no context is current yet: the texture reaches GL on entering view 6
  TextureFileName = *texture;
  if (Textures) Textures->Remember(path, *texture);

  setGeometry(0, 0, screen_.Width, screen_.Height);
  LayOut();
  viewImage->CreatePicture();
  redrawTimer->start();
  OnRedrawTimer();  // the first frame at once, not a tick later
  result.Kind = TStartUpResult::kModeller;
  return result;
}

bool TModellerWindow::TakeBackModel(std::span<const uint8_t> sks, const std::string& skeletonFileName,
                                const std::string& textureFileName) {
  // the texture first: a failure leaves the document as it was
  auto texture = std::make_unique<TTextureGL>();
  if (!RunCommand(dialogs_, [&] { LoadBitmap(*texture, textureFileName); })) return false;
  bool loaded = false;
  if (!RunCommand(dialogs_, [&] { loaded = Doc.LoadHandedBack(sks, skeletonFileName); }) || !loaded) return false;
  ModelTexture = std::move(texture);
  ModelTexture->Apply();  // no context of this window is current: the texture reaches GL on entering view 6
  TextureFileName = textureFileName;
  CheckedVertices.clear();
  return true;
}

void TModellerWindow::ShowTakenBack() {
  // the document's edit ended with the load: the panels follow it
  if (editPanel_->IsOpen()) editPanel_->Close();
  if (!bodyPartGroup->isHidden()) OnHideBodyParts();
  RebuildVertexList();
  RebuildBoneList();
  // "Animate" left the 3D view's context behind: the window comes back on a view it draws
  viewTabs->setCurrentIndex(kFront);
  setGeometry(0, 0, screen_.Width, screen_.Height);
  LayOut();
  viewImage->CreatePicture();
  show();
  redrawTimer->start();
  OnRedrawTimer();
}

TViewTransform TModellerWindow::CurrentTransform() const {
  return {viewTabs->currentIndex(), Doc.Rig().Mesh.Scale, View.PanX, View.PanY, viewImage->Picture.width(),
          viewImage->Picture.height()};
}

void TModellerWindow::OnRedrawTimer() {
  if (viewTabs->currentIndex() == kPerspective) {
    if (PerspectiveActive && OutputWindow && OutputWindow->MakeCurrent()) {
      TPerspectiveExtras extras = PerspectiveExtras(OutputWindow->width(), OutputWindow->height());
      const TSkeleton& skel = Doc.Rig().Skeleton;
      extras.SkelVertices = skel.UsedSkelVertices();
      extras.Bones = skel.UsedBones();
      extras.SelectedVertices = std::span<const uint8_t>(Doc.Flags().SkelVertexSelected).first(skel.SkelVertexCount);
      extras.ChosenBone = SelectedBone();
      DrawPerspectiveFrame(View, Doc.MaxHeight(), TexturedArrays, extras);
      OutputWindow->SwapBuffers();
    }
    return;
  }
  if (viewImage->Picture.isNull()) return;
  redrawTimer->stop();
  std::optional<TVec3> cross;
  if (IsVertexForm(Doc.Edit().EditMode)) cross = editPanel_->TypedPoint();
  // the frame marks the selected bone's links in MeshVertexHighlighted, which
  // every frame starts by clearing: a drawing aid, no edit
  Doc.DrawFrame(AttachedCanvas(), CurrentTransform(), SelectedBone(), cross, CheckedVertices);
  viewImage->update();
  redrawTimer->start();
}

void TModellerWindow::OnViewTabChange(int index) {
  // the mesh does not change while the view is shown: its triangles are sent
  // from arrays made once on entering it
  if (index == kPerspective) RebuildTexturedArrays();
  if (!ChangeViewTab(OutputWindow, index, PerspectiveActive, this, viewImage->width(), viewImage->height(),
                     screen_.Height, ModelTexture.get())) {
    dialogs_.Message(kNoOpenGLText);
    viewTabs->setCurrentIndex(kFront);
  } else if (PerspectiveActive) {
    TakeOutputMouse(OutputWindow);
  }
}

void TModellerWindow::OnViewButton(TViewButton button) {
  // the zoom lives in the mesh's Scale (the file keeps it) but is a view, not an edit
  float scale = Doc.Rig().Mesh.Scale;
  ApplyViewButton(button, viewTabs->currentIndex(), scale, View);
  Doc.SetZoom(scale);
}

void TModellerWindow::OnExit() { close(); }

// the modeller is the main window: closing it ends the program, once unsaved
// changes are saved or given up
void TModellerWindow::closeEvent(QCloseEvent* event) {
  redrawTimer->stop();
  if (!MayDropDocument(dialogs_, Doc.Modified(), [this] { return RunSave(TSaveKind::kSave); })) {
    event->ignore();
    redrawTimer->start();
    return;
  }
  emit ExitRequested();
  QWidget::closeEvent(event);
}

bool TModellerWindow::RunSave(TSaveKind kind, bool* failed) {
  redrawTimer->stop();
  bool written = false;
  const bool ok = RunCommand(dialogs_, [&] {
    written = Doc.Save(dialogs_, kind);
  });
  if (failed) *failed = !ok;
  redrawTimer->start();
  return written;
}

bool TModellerWindow::OnSave() {
  bool failed = false;
  RunSave(TSaveKind::kSave, &failed);
  return !failed;
}

void TModellerWindow::OnSaveAs() { RunSave(TSaveKind::kSaveAs); }

void TModellerWindow::OnAbout() {
  if (AboutBox) AboutBox->exec();
}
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

// ---- the editing handlers: the skeleton vertex and bone groups (their forms
// are the Edit panel's), the body part panel, the mouse over the view, undo and
// redo. Each reads its controls, calls one document operation and puts the
// result back; the lists are rebuilt from the tables after every change, so a
// line's index is the table index.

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
      PickSkeleton(PerspectiveCamera(), skel.UsedSkelVertices(), skel.UsedBones(), p.x(), p.y());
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

#include "app/modeller/ModellerWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <algorithm>
#include <filesystem>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include "rig/RigCheck.h"
#include "app/About.h"
#include "app/RigCheckWindow.h"
#include "app/LineList.h"
#include "modeller/EmbeddedTexture.h"
#include "app/Controls.h"
#include "app/ProgressRun.h"
#include "app/UnsavedChanges.h"
#include "app/ViewImage.h"
#include "app/OutputWindow.h"
#include "app/platform/BitmapReader.h"
#include "modeller/ModellerFiles.h"
#include "app/TextureMemory.h"
#include "files/GltfMeshFile.h"
#include "files/ObjFile.h"
#include "files/SksFile.h"
#include "files/MshFile.h"
#include "files/NumberGrammar.h"
#include "modeller/StartUp.h"
#include "platform/Errors.h"
#include "views/ModellerFrame.h"
#include "views/PerspectiveFrame.h"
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
  const size_t vertices = std::min(size_t(std::max(Doc.Rig().Mesh.VertexCount, 0)), Doc.Rig().Mesh.Vertices.size());
  const size_t skelVertices = std::min(size_t(Doc.Rig().Skeleton.SkelVertexCount), Doc.Rig().Skeleton.SkelVertices.size());
  return {&Doc.Rig().Mesh.Scale, [this](float scale) { Doc.SetZoom(scale); }, &View,
          std::span<const TVec3>(Doc.Rig().Mesh.Vertices).first(vertices),
          std::span<const TVec3>(Doc.Rig().Skeleton.SkelVertices).first(skelVertices), Doc.MaxHeight()};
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
      extras.SkelVertices = std::span<const TVec3>(skel.SkelVertices).first(skel.SkelVertexCount);
      extras.Bones = std::span<const TBone>(skel.Bones).first(skel.BoneCount);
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

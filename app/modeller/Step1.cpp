#include "app/modeller/Step1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <algorithm>
#include <filesystem>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include "rig/RigCheck.h"
#include "app/About.h"
#include "app/RigCheckWindow.h"
#include "app/ConnectList.h"
#include "app/LineList.h"
#include "modeller/EmbeddedTexture.h"
#include "app/Controls.h"
#include "app/ProgressRun.h"
#include "app/UnsavedChanges.h"
#include "app/ViewImage.h"
#include "app/frmOutputGL.h"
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


TFrmModeler::TFrmModeler(Dialogs& dialogs, TScreenSize screen)
    : TViewWindow({"FrmModeler", "Modeller", 19, true, "Botton", kRightPanelWidth}),
      dialogs_(dialogs),
      screen_(screen) {
  BuildControls();
  // the designed size: a view image 532 pixels high
  resize(800, kTopPanelHeight + kTabHeight + kDesignedImageHeight);
}

TFrmModeler::~TFrmModeler() = default;

void TFrmModeler::Button1Click() {
  if (!dialogs_.YesNo("Should save changes first. Continue?", "Change mode")) return;
  // an error raised by the save ends the command before any switching, even when
  // the file name was already chosen
  if (!N5Click()) return;
  if (Doc.SkeletonFileName().empty()) {
    dialogs_.Message("Handler canceled.");
    return;
  }

  // The hidden modeller draws nothing from here on: the output window belongs
  // to the animation window now.
  Timer1->stop();
  if (PerspectiveActive && FrmGL && FrmGL->MakeCurrent() && ModelTexture) ModelTexture->Disable();
  if (PerspectiveActive) {
    PerspectiveActive = false;
    if (FrmGL) LeavePerspective(*FrmGL);
  }
  ModelTexture.reset();

  emit AnimateRequested(Doc.SkeletonFileName(), TextureFileName);
  hide();
  if (FrmGL) FrmGL->hide();
}

void TFrmModeler::BuildControls() {
  Label4 = MakeLabel("Label4", "", Panel1, 480, 12, 600);

  GroupBox1 = MakeGroup("GroupBox1", "Skeleton vertices", Panel2, 8, 0, 225, 153);
  ListBox1 = MakeLineList("ListBox1", GroupBox1, 8, 16, 209, 73);
  Button2 = MakeButton("Button2", "Add", GroupBox1, 8, 96, 97, 25);
  Button3 = MakeButton("Button3", "Delete", GroupBox1, 120, 96, 97, 25);
  Button6 = MakeButton("Button6", "Edit", GroupBox1, 8, 120, 97, 25);

  GroupBox2 = MakeGroup("GroupBox2", "Bones", Panel2, 8, 152, 225, 153);
  ListBox2 = MakeLineList("ListBox2", GroupBox2, 8, 16, 209, 73);
  Button14 = MakeButton("Button14", "Add", GroupBox2, 8, 96, 97, 25);
  Button15 = MakeButton("Button15", "Edit", GroupBox2, 8, 120, 97, 25);
  Button16 = MakeButton("Button16", "Delete", GroupBox2, 120, 96, 97, 25);
  Button19 = MakeButton("Button19", "Body parts", GroupBox2, 120, 120, 97, 25);

  GroupBox4 = MakeGroup("GroupBox4", "Edit", Panel2, 9, 304, 224, 177);
  Label1 = MakeLabel("Label1", "", GroupBox4, 16, 16, 60);
  Label2 = MakeLabel("Label2", "", GroupBox4, 16, 40, 60);
  Label3 = MakeLabel("Label3", "", GroupBox4, 16, 64, 60);
  Edit1 = new QLineEdit(GroupBox4);
  Edit2 = new QLineEdit(GroupBox4);
  Edit3 = new QLineEdit(GroupBox4);
  const char* editNames[] = {"Edit1", "Edit2", "Edit3"};
  QLineEdit* edits[] = {Edit1, Edit2, Edit3};
  for (int i = 0; i < 3; ++i) {
    edits[i]->setObjectName(editNames[i]);
    edits[i]->setGeometry(80, 16 + 24 * i, 121, 21);
    edits[i]->hide();
  }
  ComboBox1 = new QComboBox(GroupBox4);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(80, 16, 137, 21);
  ComboBox2 = new QComboBox(GroupBox4);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->setGeometry(80, 40, 137, 21);
  ListBox3 = MakeConnectList("ListBox3", GroupBox4, 80, 64, 137, 73);
  RadioGroup1 = MakeGroup("RadioGroup1", "Operation", GroupBox4, 8, 88, 65, 49);
  QFont small = font();
  small.setPixelSize(10);
  RadioGroup1->setFont(small);
  const char* ops[] = {"AND", "OR", "XOR"};
  for (int i = 0; i < 3; ++i) {
    RadioItems[i] = new QRadioButton(ops[i], RadioGroup1);
    RadioItems[i]->setObjectName(QString("RadioGroup1_%1").arg(ops[i]));
    RadioItems[i]->setGeometry(4, 13 + 12 * i, 58, 12);
  }
  for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                     static_cast<QWidget*>(ListBox3), static_cast<QWidget*>(RadioGroup1)})
    w->hide();
  Button4 = MakeButton("Button4", "OK", GroupBox4, 8, 144, 97, 25);
  Button5 = MakeButton("Button5", "Cancel", GroupBox4, 120, 144, 97, 25);
  GroupBox4->hide();

  GroupBox5 = MakeGroup("GroupBox5", "Body parts", Panel2, 8, 304, 225, 177);
  Label5 = MakeLabel("Label5", "Body parts:", GroupBox5, 8, 16, 90);
  ListBox4 = MakeList("ListBox4", GroupBox5, 8, 32, 97, 57);
  Button17 = MakeButton("Button17", "Add", GroupBox5, 8, 88, 97, 25);
  Button18 = MakeButton("Button18", "Delete", GroupBox5, 8, 112, 97, 25);
  Label6 = MakeLabel("Label6", "Bones:", GroupBox5, 112, 16);
  ListBox5 = MakeLineList("ListBox5", GroupBox5, 112, 32, 105, 73);
  ComboBox3 = new QComboBox(GroupBox5);
  ComboBox3->setObjectName("ComboBox3");
  ComboBox3->setGeometry(112, 112, 105, 21);
  ComboBox3->setEditable(true);
  ComboBox3->setInsertPolicy(QComboBox::NoInsert);
  Button13 = MakeButton("Button13", "Hide", GroupBox5, 64, 144, 97, 25);
  GroupBox5->hide();

  GroupBox3 = MakeGroup("GroupBox3", "Mode", Panel2, 1, 0, 239, 49);
  Button1 = MakeButton("Button1", "Animate", GroupBox3, 8, 18, 97, 25);
  connect(Button1, &QPushButton::clicked, this, &TFrmModeler::Button1Click);

  Shape1 = new TSelectionShape(Image1);
  Shape1->setObjectName("Shape1");

  PopupMenu1->addAction("Save mesh and skeleton", this, &TFrmModeler::N5Click)->setObjectName("N5");
  PopupMenu1->addAction("Save mesh and skeleton as...", this, &TFrmModeler::N2Click)
      ->setObjectName("N2");
  PopupMenu1->addAction("Exit", this, &TFrmModeler::N1Click)->setObjectName("N1");
  PopupMenu1->addSeparator();
  PopupMenu1->addAction("About MarloEngine 3d SDK", this, &TFrmModeler::N7Click)
      ->setObjectName("N7");
  PopupMenu1->addSeparator();
  NUndo = PopupMenu1->addAction("Undo", this, &TFrmModeler::NUndoClick);
  NUndo->setObjectName("NUndo");
  NRedo = PopupMenu1->addAction("Redo", this, &TFrmModeler::NRedoClick);
  NRedo->setObjectName("NRedo");
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TFrmModeler::UpdateUndoEntries);
  PopupMenu1->addSeparator();
  NCheckRig = PopupMenu1->addAction("Check rig", this, &TFrmModeler::NCheckRigClick);
  NCheckRig->setObjectName("NCheckRig");
  PopupMenu1->addAction("Turn mesh", this, &TFrmModeler::NTurnMeshClick)->setObjectName("NTurnMesh");
  linkToNearestAction = PopupMenu1->addAction("Link to nearest bones", this, &TFrmModeler::OnLinkToNearestBones);
  linkToNearestAction->setObjectName("NLinkToNearestBones");
  mirrorSkeletonAction = PopupMenu1->addAction("Mirror skeleton", this, &TFrmModeler::OnMirrorSkeleton);
  mirrorSkeletonAction->setObjectName("NMirrorSkeleton");
  AddPerspectiveEntries();

  ConnectEditing();
  LayOut();
}

void TFrmModeler::LayOut() {
  TViewWindow::LayOut();
  // Keeps the group at the panel's lower edge: a panel 600 high gives a top of 550, and the 49
  // pixels of the group leave one pixel free below it.
  GroupBox3->setGeometry(1, Panel2->height() - 50, 239, 49);
  // the read-out keeps its place and ends short of "Fit" on a narrow window
  Label4->resize(std::max(0, std::min(600, ButtonFit->x() - 8 - Label4->x())), Label4->height());
}

TNavigationTarget TFrmModeler::NavigationTarget() {
  const size_t vertices = std::min(size_t(std::max(Doc.Rig().Mesh.VertexCount, 0)), Doc.Rig().Mesh.Vertices.size());
  const size_t skelVertices = std::min(size_t(Doc.Rig().Skeleton.SkelVertexCount), Doc.Rig().Skeleton.SkelVertices.size());
  return {&Doc.Rig().Mesh.Scale, [this](float scale) { Doc.SetZoom(scale); }, &View,
          std::span<const TVec3>(Doc.Rig().Mesh.Vertices).first(vertices),
          std::span<const TVec3>(Doc.Rig().Skeleton.SkelVertices).first(skelVertices), Doc.MaxHeight()};
}

void TFrmModeler::NCheckRigClick() {
  const TRigReport report = CheckRig(RigTablesOf(Doc.Rig().Mesh, Doc.Rig().Skeleton));
  if (RigCheck) RigCheck->close();
  RigCheck = new TRigCheckWindow(this, RigReportText(report), !report.UnlinkedVertices.empty(),
                                 [this, unlinked = report.UnlinkedVertices] { CheckedVertices = unlinked; });
  RigCheck->show();
}

// An input box rather than a dialog of three buttons: the scripted dialogs of
// the tests and the monkey answer it as they answer every other question.
void TFrmModeler::NTurnMeshClick() {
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
void TFrmModeler::OnLinkToNearestBones() {
  const TChangeNotice changed = Doc.LinkToNearestBones();
  ClosePanels();
  ShowChange(changed);
}

void TFrmModeler::OnMirrorSkeleton() {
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

void TFrmModeler::RebuildTexturedArrays() {
  BuildTexturedArrays(TexturedArrays, Doc.Rig().Mesh.Vertices, Doc.Rig().Mesh.Faces, Doc.Rig().Mesh.TexVertices,
                      Doc.Rig().Mesh.TexFaces);
}

TStartUpResult TFrmModeler::StartOn(const std::string& path) {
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
  Image1->CreatePicture();
  Timer1->start();
  Timer1Timer();  // the first frame at once, not a tick later
  result.Kind = TStartUpResult::kModeller;
  return result;
}

bool TFrmModeler::TakeBackModel(std::span<const uint8_t> sks, const std::string& skeletonFileName,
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

void TFrmModeler::ShowTakenBack() {
  // the document's edit ended with the load: the panels follow it
  if (!GroupBox4->isHidden()) CloseEditPanel();
  if (!GroupBox5->isHidden()) Button13Click();
  RebuildVertexList();
  RebuildBoneList();
  // "Animate" left the 3D view's context behind: the window comes back on a view it draws
  tbView->setCurrentIndex(kFront);
  setGeometry(0, 0, screen_.Width, screen_.Height);
  LayOut();
  Image1->CreatePicture();
  show();
  Timer1->start();
  Timer1Timer();
}

TViewTransform TFrmModeler::CurrentTransform() const {
  return {tbView->currentIndex(), Doc.Rig().Mesh.Scale, View.PanX, View.PanY, Image1->Picture.width(),
          Image1->Picture.height()};
}

void TFrmModeler::Timer1Timer() {
  if (tbView->currentIndex() == kPerspective) {
    if (PerspectiveActive && FrmGL && FrmGL->MakeCurrent()) {
      TPerspectiveExtras extras = PerspectiveExtras(FrmGL->width(), FrmGL->height());
      const TSkeleton& skel = Doc.Rig().Skeleton;
      extras.SkelVertices = std::span<const TVec3>(skel.SkelVertices).first(skel.SkelVertexCount);
      extras.Bones = std::span<const TBone>(skel.Bones).first(skel.BoneCount);
      extras.SelectedVertices = std::span<const uint8_t>(Doc.Flags().SkelVertexSelected).first(skel.SkelVertexCount);
      extras.ChosenBone = SelectedBone();
      DrawPerspectiveFrame(View, Doc.MaxHeight(), TexturedArrays, extras);
      FrmGL->SwapBuffers();
    }
    return;
  }
  if (Image1->Picture.isNull()) return;
  Timer1->stop();
  std::optional<TVec3> cross;
  if (IsVertexForm(Doc.Edit().EditMode)) cross = TypedPoint();
  // the frame marks the selected bone's links in MeshVertexHighlighted, which
  // every frame starts by clearing: a drawing aid, no edit
  Doc.DrawFrame(AttachedCanvas(), CurrentTransform(), SelectedBone(), cross, CheckedVertices);
  Image1->update();
  Timer1->start();
}

void TFrmModeler::tbViewChange(int index) {
  // the mesh does not change while the view is shown: its triangles are sent
  // from arrays made once on entering it
  if (index == kPerspective) RebuildTexturedArrays();
  if (!ChangeViewTab(FrmGL, index, PerspectiveActive, this, Image1->width(), Image1->height(), screen_.Height,
                     ModelTexture.get())) {
    dialogs_.Message(kNoOpenGLText);
    tbView->setCurrentIndex(kFront);
  } else if (PerspectiveActive) {
    TakeOutputMouse(FrmGL);
  }
}

void TFrmModeler::ViewButtonClick(TViewButton button) {
  // the zoom lives in the mesh's Scale (the file keeps it) but is a view, not an edit
  float scale = Doc.Rig().Mesh.Scale;
  ApplyViewButton(button, tbView->currentIndex(), scale, View);
  Doc.SetZoom(scale);
}

// Goes through closeEvent, so this entry and the window's own close button end the program in the
// same way.
void TFrmModeler::N1Click() { close(); }

// the modeller is the main window: closing it ends the program, once unsaved
// changes are saved or given up
void TFrmModeler::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  if (!MayDropDocument(dialogs_, Doc.Modified(), [this] { return RunSave(TSaveKind::kSave); })) {
    event->ignore();
    Timer1->start();
    return;
  }
  emit ExitRequested();
  QWidget::closeEvent(event);
}

bool TFrmModeler::RunSave(TSaveKind kind, bool* failed) {
  Timer1->stop();
  bool written = false;
  const bool ok = RunCommand(dialogs_, [&] {
    written = Doc.Save(dialogs_, kind);
  });
  if (failed) *failed = !ok;
  Timer1->start();
  return written;
}

bool TFrmModeler::N5Click() {
  bool failed = false;
  RunSave(TSaveKind::kSave, &failed);
  return !failed;
}

void TFrmModeler::N2Click() { RunSave(TSaveKind::kSaveAs); }

void TFrmModeler::N7Click() {
  if (AboutBox) AboutBox->exec();
}

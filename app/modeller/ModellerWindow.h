#pragma once
#include <QPointer>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modeller/ModellerFiles.h"
#include "app/LineList.h"
#include "app/ViewWindow.h"
#include "app/modeller/EditPanel.h"
#include "modeller/ModellerDocument.h"
#include "views/PerspectiveFrame.h"
#include "platform/Dialogs.h"
#include "views/Projection.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabBar;
class QTimer;
class QFrame;
class TAboutBox;
class TOutputWindow;
class TPixelCanvas;
class TRigCheckWindow;
class TSelectionShape;
class TTextureGL;
class TTextureMemory;
class TViewImage;

// What the start-up sequence decided (TProgram::Start, and the modeller's part of
// it, TModellerWindow::StartOn).
struct TStartUpResult {
  enum TKind { kEnd, kModeller, kAnimation } Kind = kEnd;
  bool Failed = false;      // kEnd after a message that says why (not a cancelled dialog)
  std::string ModelPath;    // kAnimation: the RIG file
  std::string TexturePath;  // kAnimation: its texture
};

// The modeller window: owns the document (the mesh, the skeleton, the selection
// flags, the Edit panel's state), the Edit panel and the view values. Handlers
// read the controls, call one document operation and put the results back into
// the controls; no handler writes a table. The 100 ms timer draws the current view.
class TModellerWindow : public TViewWindow {
  Q_OBJECT
 public:
  // The view image's designed height: the import scales the mesh to it before
  // the window takes its full-screen size.
  static constexpr int kDesignedImageHeight = 532;
  static constexpr int kRightPanelWidth = 241;

  TModellerWindow(Dialogs& dialogs, TScreenSize screen);
  ~TModellerWindow() override;

  // The modeller's part of the start-up, on the mesh (MSH, OBJ, glTF) or skeleton
  // file the program's first dialog chose: the import with its height question, or
  // the skeleton file's load, then the texture. kModeller: the window is ready to
  // be shown; kEnd: nothing runs (Failed tells whether a message said why). Files
  // of the other branches are not the modeller's: kEnd, nothing asked.
  TStartUpResult StartOn(const std::string& path);

  // The way back from the animation window: the model it hands over, as the
  // bytes of its SKS file (skeletonFileName: the SKS file it was started from, or
  // empty), with its texture. False, with a message and nothing changed, when the
  // texture or the model cannot be read; otherwise the document holds the model
  // (TModellerDocument::LoadHandedBack) and ShowTakenBack shows it.
  bool TakeBackModel(std::span<const uint8_t> sks, const std::string& skeletonFileName,
                     const std::string& textureFileName);
  // Shows the window over the whole screen on its front view, its panels closed,
  // the timer running.
  void ShowTakenBack();

  // Set by the program once the other windows exist.
  TAboutBox* AboutBox = nullptr;
  TOutputWindow* OutputWindow = nullptr;

  // The textures chosen before, offered first and kept for the file opened; set by
  // the program before the start-up. Without it nothing is kept.
  TTextureMemory* Textures = nullptr;

  // State.
  TModellerDocument Doc;
  TViewState View;
  std::string TextureFileName;
  std::unique_ptr<TTextureGL> ModelTexture;
  bool PerspectiveActive = false;
  TTexturedArrays TexturedArrays;  // the 3D view's triangles, made on entering it

  // Controls (object names as the control names).
  QLabel* cursorLabel = nullptr;
  QGroupBox *vertexGroup = nullptr, *boneGroup = nullptr, *modeGroup = nullptr, *bodyPartGroup = nullptr;
  // the lists that hold a line per skeleton vertex or bone make only the lines on screen
  TLineList *vertexList = nullptr, *boneList = nullptr, *bodyPartBoneList = nullptr;
  QListWidget* bodyPartList = nullptr;   // the body parts, at most 255
  QPushButton *animateButton = nullptr, *addVertexButton = nullptr, *deleteVertexButton = nullptr,
              *editVertexButton = nullptr;
  QPushButton *hideBodyPartsButton = nullptr, *addBoneButton = nullptr, *editBoneButton = nullptr,
              *deleteBoneButton = nullptr, *addBodyPartButton = nullptr, *deleteBodyPartButton = nullptr,
              *bodyPartsButton = nullptr;
  QLabel *bodyPartsCaption = nullptr, *bonesCaption = nullptr;
  QComboBox* bodyPartBox = nullptr;
  TSelectionShape* selectionShape = nullptr;
  QAction *undoEntry = nullptr, *redoEntry = nullptr;  // greyed while there is nothing to undo or redo
  QAction* checkRigEntry = nullptr;  // "Check rig"
  QAction* linkToNearestAction = nullptr;   // "Link to nearest bones"
  QAction* mirrorSkeletonAction = nullptr;  // "Mirror skeleton"
  // The mesh vertices the rig check's window asked the views to show (drawn as
  // highlighted, no edit); the next release over the view forgets them.
  std::vector<uint16_t> CheckedVertices;

  // The Edit panel: the vertex and the bone forms.
  TEditPanel& EditPanel() { return *editPanel_; }
  const TEditPanel& EditPanel() const { return *editPanel_; }

  // Handlers.
  void OnRedrawTimer() override;
  void OnViewTabChange(int index) override;
  void OnViewButton(TViewButton button) override;
  void OnAnimate();  // "Animate": the switch to the animation mode
  void OnExit();  // "Exit"
  // "Save mesh and skeleton"; false when the save raised an error (shown already).
  bool OnSave();
  void OnSaveAs();  // "Save mesh and skeleton as..."
  void OnAbout();  // "About MarloEngine 3d SDK"

  // Editing handlers.
  void OnAddVertex();   // vertices: "Add"
  void OnEditVertex();   // vertices: "Edit"
  void OnDeleteVertex();   // vertices: "Delete"
  void OnVertexChosen();
  void OnAddBone();  // bones: "Add"
  void OnEditBone();  // bones: "Edit"
  void OnDeleteBone();  // bones: "Delete"
  void OnOpenBodyParts();  // "Body parts": open the panel
  void OnHideBodyParts();  // "Hide"
  void OnAddBodyPart();  // body parts: "Add"
  void OnDeleteBodyPart();  // body parts: "Delete"
  void OnBodyPartBoneChosen();
  void OnBodyPartBoxChange();
  void OnViewMouseDown(int x, int y);
  void OnViewMouseMove(int x, int y);
  void OnViewMouseUp(int x, int y);
  void OnSelectionShapeMove(int x, int y);
  void OnUndo();  // "Undo", Ctrl+Z
  void OnRedo();  // "Redo", Ctrl+Y and Ctrl+Shift+Z
  void OnCheckRig();  // "Check rig": the report in a window of its own
  void OnTurnMesh();  // "Turn mesh": 90 degrees about the axis the user names
  void OnLinkToNearestBones();  // "Link to nearest bones"
  void OnMirrorSkeleton();      // "Mirror skeleton": the side asked first
  QPointer<TRigCheckWindow> RigCheck;  // the open report, if any

  // The transform of the current orthographic view with the image's current size.
  TViewTransform CurrentTransform() const;
  // The selected line of the bone list, -1 when none.
  int SelectedBone() const;
  void RebuildVertexList();
  void RebuildBoneList();

 signals:
  void ExitRequested();
  // "Animate" has saved the model: the program opens the animation window on the
  // SKS file just written with the modeller's texture. The modeller hides itself
  // afterwards and draws nothing more.
  void AnimateRequested(const std::string& skeletonFileName, const std::string& textureFileName);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void LayOut() override;
  TNavigationTarget NavigationTarget() override;
  bool ViewClickUsesFocus(const QWidget* focused) const override;
  // View 6: a click chooses the skeleton vertex or bone under the pointer as a
  // click on its line does (in the bone form, with "Start:" or "End:" focused,
  // the vertex goes into that box as a rectangle around it alone would put it);
  // a Shift rectangle in the bone form acts as one over the orthographic views.
  void OnPerspectivePick(QPoint p) override;
  void OnPerspectiveRectangle(QPoint anchor, QPoint to, bool allVertices) override;
  bool PerspectiveRectangleAllowed() const override;

 private:
  void BuildControls();
  void ConnectEditing();
  // A save entry; true when the file was written (the document is then saved),
  // false when a dialog was cancelled or the save failed (*failed: with a message).
  bool RunSave(TSaveKind kind, bool* failed = nullptr);
  void ClosePanels();
  // The camera of view 6 over the output window.
  TPerspectiveCamera PerspectiveCamera() const;
  // Puts what an edit, an undo or a redo changed into the lists.
  void ShowChange(const TChangeNotice& changed);
  void RebuildTexturedArrays();  // the 3D view's triangles from the mesh as it is
  void UpdateUndoEntries();
  void StartRedrawTimer();
  void FillBodyPartLists();
  bool eventFilter(QObject* watched, QEvent* event) override;

  Dialogs& dialogs_;
  TScreenSize screen_;
  // after Doc: the panel, which edits the document, goes first
  std::unique_ptr<TEditPanel> editPanel_;
};

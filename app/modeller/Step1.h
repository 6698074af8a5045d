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
#include "modeller/ModellerDocument.h"
#include "views/PerspectiveFrame.h"
#include "platform/Dialogs.h"
#include "views/Projection.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimer;
class QFrame;
class TAboutBox;
class TConnectList;
class TfrmGL;
class TPixelCanvas;
class TRigCheckWindow;
class TSelectionShape;
class TTextureGL;
class TTextureMemory;
class TViewImage;

// What the start-up sequence decided (TProgram::Start, and the modeller's part of
// it, TFrmModeler::StartOn).
struct TStartUpResult {
  enum TKind { kEnd, kModeller, kAnimation } Kind = kEnd;
  bool Failed = false;      // kEnd after a message that says why (not a cancelled dialog)
  std::string ModelPath;    // kAnimation: the RIG file
  std::string TexturePath;  // kAnimation: its texture
};

// The modeller window: owns the document (the mesh, the skeleton, the selection
// flags, the Edit panel's state) and the view values. Handlers read the controls,
// call one document operation and put the results back into the controls; no
// handler writes a table. The 100 ms timer draws the current view.
class TFrmModeler : public TViewWindow {
  Q_OBJECT
 public:
  // The view image's designed height: the import scales the mesh to it before
  // the window takes its full-screen size.
  static constexpr int kDesignedImageHeight = 532;
  static constexpr int kRightPanelWidth = 241;

  TFrmModeler(Dialogs& dialogs, TScreenSize screen);
  ~TFrmModeler() override;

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
  TfrmGL* FrmGL = nullptr;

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
  QLabel* Label4 = nullptr;
  QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *GroupBox4 = nullptr,
            *GroupBox5 = nullptr;
  // the lists that hold a line per skeleton vertex or bone make only the lines on screen
  TLineList *ListBox1 = nullptr, *ListBox2 = nullptr, *ListBox5 = nullptr;
  QListWidget* ListBox4 = nullptr;   // the body parts, at most 255
  TConnectList* ListBox3 = nullptr;  // the connect list of the bone form
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
              *Button5 = nullptr, *Button6 = nullptr;
  QPushButton *Button13 = nullptr, *Button14 = nullptr, *Button15 = nullptr, *Button16 = nullptr,
              *Button17 = nullptr, *Button18 = nullptr, *Button19 = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
  QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* RadioItems[3] = {nullptr, nullptr, nullptr};  // "AND", "OR", "XOR"
  // In the bone form's title row: what a rectangle over the view does now, which
  // follows the focus and the operation chosen.
  QLabel* RectangleTarget = nullptr;
  TSelectionShape* Shape1 = nullptr;
  QAction *NUndo = nullptr, *NRedo = nullptr;  // greyed while there is nothing to undo or redo
  QAction* NCheckRig = nullptr;  // "Check rig"
  QAction* linkToNearestAction = nullptr;   // "Link to nearest bones"
  QAction* mirrorSkeletonAction = nullptr;  // "Mirror skeleton"
  // The mesh vertices the rig check's window asked the views to show (drawn as
  // highlighted, no edit); the next release over the view forgets them.
  std::vector<uint16_t> CheckedVertices;

  // Handlers.
  void Timer1Timer() override;
  void tbViewChange(int index) override;
  void ViewButtonClick(TViewButton button) override;
  void Button1Click();  // "Animate": the switch to the animation mode
  void N1Click();  // "Exit"
  // "Save mesh and skeleton"; false when the save raised an error (shown already).
  bool N5Click();
  void N2Click();  // "Save mesh and skeleton as..."
  void N7Click();  // "About MarloEngine 3d SDK"

  // Editing handlers (Step1Editing.cpp).
  void Button2Click();   // vertices: "Add"
  void Button6Click();   // vertices: "Edit"
  void Button3Click();   // vertices: "Delete"
  void ListBox1Click();
  void Button4Click();   // "OK"
  void Button5Click();   // "Cancel"
  void Button14Click();  // bones: "Add"
  void Button15Click();  // bones: "Edit"
  void Button16Click();  // bones: "Delete"
  void RadioGroup1Click();
  void Button19Click();  // "Body parts": open the panel
  void Button13Click();  // "Hide"
  void Button17Click();  // body parts: "Add"
  void Button18Click();  // body parts: "Delete"
  void ListBox5Click();
  void ComboBox3Change();
  void Image1MouseDown(int x, int y);
  void Image1MouseMove(int x, int y);
  void Image1MouseUp(int x, int y);
  void Shape1MouseMove(int x, int y);
  void EditKeyPress(QLineEdit* box);
  void EditChange(QLineEdit* box);
  void NUndoClick();  // "Undo", Ctrl+Z
  void NRedoClick();  // "Redo", Ctrl+Y and Ctrl+Shift+Z
  void NCheckRigClick();  // "Check rig": the report in a window of its own
  void NTurnMeshClick();  // "Turn mesh": 90 degrees about the axis the user names
  void OnLinkToNearestBones();  // "Link to nearest bones"
  void OnMirrorSkeleton();      // "Mirror skeleton": the side asked first
  QPointer<TRigCheckWindow> RigCheck;  // the open report, if any

  // The transform of the current orthographic view with the image's current size.
  TViewTransform CurrentTransform() const;
  // The point typed into the three coordinate boxes; an empty box counts as 0.
  TVec3 TypedPoint() const;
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
  void CloseEditPanel();
  void ClosePanels();
  // What a rectangle's release does in the bone form, by the focus: the start or
  // end box takes the one vertex caught, the connect list combines the mesh
  // vertices caught.
  void ApplyRectanglePick(const TRectPick& pick);
  // The camera of view 6 over the output window.
  TPerspectiveCamera PerspectiveCamera() const;
  // Puts what an edit, an undo or a redo changed into the lists.
  void ShowChange(const TChangeNotice& changed);
  void RebuildTexturedArrays();  // the 3D view's triangles from the mesh as it is
  void FillConnectList(std::span<const uint16_t> vertices);
  void UpdateUndoEntries();
  bool CoordinateBoxFocused() const;
  void ShowEditPanel(const char* row1, const char* row2, const char* row3);
  void OpenVertexPanel(TEditMode mode);
  void OpenBonePanel(TEditMode mode);
  int ChosenOperation() const;
  void BuildRectangleTarget();
  void ShowRectangleTarget();
  void StartTimer1();
  void FillBodyPartLists();
  bool eventFilter(QObject* watched, QEvent* event) override;

  Dialogs& dialogs_;
  TScreenSize screen_;
};

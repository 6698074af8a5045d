#pragma once
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/LineList.h"
#include "animate/AnimationDocument.h"
#include "animate/PlaybackClock.h"
#include "animate/PosedModel.h"
#include "animate/TagEditing.h"
#include "app/SpinEdit.h"
#include "app/ViewWindow.h"
#include "platform/Dialogs.h"
#include "views/Projection.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QShortcut;
class QTabBar;
class QTimer;
class TAboutBox;
class TOutputWindow;
class TKeyFrameStrip;
class TPixelCanvas;
class TRigCheckWindow;
class TTextureGL;
class TViewImage;

// The identifier question and its refusal of characters the RIG file cannot hold.
inline constexpr const char* kIdentifierCaption = "Automation-object";
inline constexpr const char* kIdentifierPrompt = "Enter the VBScript model identifier!";
inline constexpr const char* kIdentifierNotLatin1 =
    "The model identifier can hold only Western European (ISO 8859-1) characters. Enter it again.";

// The animation window: its document holds the animation tables, the open tag and
// the file names; the window holds its controls and view values. A handler reads
// its controls, calls one document operation and writes the controls back from
// the document; undo and redo are the document's. The 100 ms timer poses the model
// for the scroll bar's position and draws the current view.
class TAnimationWindow : public TViewWindow {
  Q_OBJECT
 public:
  static constexpr int kRightPanelWidth = 240;

  TAnimationWindow(Dialogs& dialogs, TScreenSize screen);
  ~TAnimationWindow() override;

  // Places the window over the whole screen, loads the texture and the model
  // (mode 1: fileName is an SKS file, then the identifier is asked unless
  // askIdentifier is false; any other mode: a RIG file), shows the window and
  // starts the timer. False, with the reader's message shown and the window
  // hidden, when no model could be made: the caller ends the program.
  bool StartAnimationMode(const std::string& fileName, uint8_t mode,
                          const std::string& textureFileName, bool askIdentifier = true);
  // The model just opened from an SKS file gets the tags carried over from the
  // window that handed its model to the modeller, with their identifier and RIG
  // file (see TagCarry); it counts as unsaved unless that file holds exactly
  // what "Save model" would write now. The text of what was dropped comes back
  // ("" when nothing was) for the caller to show.
  std::string CarryTagsOver(const TAnimData& before, const TSkeletonIdentity& after,
                            const std::string& modelFileName);
  // The window gives way to the modeller: playing and the timer stop, the
  // output window and the rig check's window are let go, the window hides.
  void LeaveAnimationMode();

  // Set by whoever creates the window.
  TAboutBox* AboutBox = nullptr;
  TOutputWindow* OutputWindow = nullptr;

  // State.
  TAnimationDocument Doc;
  TViewState View;  // AnimPanX, AnimPanY and the camera; the distance starts at 10
  std::unique_ptr<TTextureGL> AnimTexture;
  bool AnimPerspectiveActive = false;
  bool SuppressAngleEdit = false;  // set while the program writes the angle fields
  std::vector<uint8_t> AnimVertexHighlighted = std::vector<uint8_t>(65536, 0);
  // the pose and the posed triangles kept from frame to frame for the 3D view
  TPosedModelCache PosedCache;

  // Controls (object names as the control names).
  QGroupBox *tagGroup = nullptr, *animationGroup = nullptr, *modeGroup = nullptr,
            *selectionGroup = nullptr;
  QLabel *bodyPartsCaption = nullptr, *tagsCaption = nullptr, *durationCaption = nullptr,
         *positionCaption = nullptr, *keyFrameCaption = nullptr, *keyFrameLabel = nullptr,
         *positionLabel = nullptr, *boneCaption = nullptr, *rotateCaption = nullptr, *xoyCaption = nullptr,
         *yozCaption = nullptr, *xozCaption = nullptr, *degreesCaption = nullptr;
  QComboBox* bodyPartBox = nullptr;
  QListWidget* tagList = nullptr;  // the tags of the body part, at most 255
  TLineList* boneList = nullptr;    // the open tag's bones, up to 65535: only the lines on screen are made
  QPushButton *addTagButton = nullptr, *editTagButton = nullptr, *exitAnimationButton = nullptr,
              *okButton = nullptr;
  TSpinEdit *durationField = nullptr, *xoyField = nullptr, *yozField = nullptr,
            *xozField = nullptr;
  QScrollBar* positionBar = nullptr;
  QFrame* angleBevel = nullptr;
  QAction *undoEntry = nullptr, *redoEntry = nullptr;  // greyed while there is nothing to undo or redo
  QAction* checkRigEntry = nullptr;  // "Check rig"
  QAction* mirrorKeyFrameEntry = nullptr;  // "Mirror key frame", greyed without a key frame at the position
  QPointer<TRigCheckWindow> RigCheck;  // the open report, if any

  // Playing the open tag and moving along it (shown with "Anumation"), and the
  // pose in the orthographic views.
  QGroupBox* playGroup = nullptr;
  TKeyFrameStrip* keyFrameStrip = nullptr;
  QPushButton* playButton = nullptr;  // "Play", "Pause" while playing
  QCheckBox* loopCheck = nullptr;     // on: the tag starts again at its end
  QLabel* timeCaption = nullptr;
  QLineEdit* timeField = nullptr;      // a typed time in ms, taken with Return
  QCheckBox* posedCheck = nullptr;    // off: the views show the rest model
  QTimer* playTimer = nullptr;        // frames while playing, as often as the display takes them
  TPlaybackClock Clock;
  // the clock's time source; tests put their own in
  std::function<TPlaybackClock::TClock::time_point()> Now = [] { return TPlaybackClock::TClock::now(); };

  // Handlers.
  void OnRedrawTimer() override;
  void OnViewTabChange(int index) override;
  void OnViewButton(TViewButton button) override;
  void OnBodyPartChange();
  void OnAddTag();   // "Add"
  void OnEditTag();   // "Edit"
  void OnOK();  // "OK"
  void OnDurationChange();
  void OnPositionScroll(int position);
  void OnBoneChosen();
  void OnXoyChange();
  void OnYozChange();
  void OnXozChange();
  bool OnSaveModel();  // "Save model"; true when the file was written
  void OnExit();  // "Exit"
  void OnAbout();  // "About MarloEngine SDK"
  void OnExportGltf();  // "Export glTF..."
  void OnEditSkeleton();  // "Edit skeleton": back to the modeller, once unsaved changes are settled
  void OnUndo();  // "Undo", Ctrl+Z
  void OnRedo();  // "Redo", Ctrl+Y and Ctrl+Shift+Z
  void OnCheckRig();  // "Check rig": the report of the stored tables in a window of its own
  void OnPlayPause();  // "Play" / "Pause", Space
  void OnPlayFrame();
  void StopPlaying();
  bool Playing() const { return Clock.Playing(); }
  // Left/Right: 1 ms; with Shift 10 ms; with Ctrl to the previous/next key frame.
  enum class TStep { kBack1, kForward1, kBack10, kForward10, kPreviousKeyFrame, kNextKeyFrame };
  void StepPositionKey(TStep step);
  void OnTimeReturn();
  void OnPosedToggled();
  // The key frame at the position: the strip's Ctrl+C, Ctrl+V, Delete and the
  // drag of a mark, and the menu's "Mirror key frame".
  void OnCopyKeyFrame();
  void OnPasteKeyFrame();
  void OnDeleteKeyFrame();
  void OnMoveKeyFrame(int32_t from, int32_t to);
  void OnMirrorKeyFrame();

  // The body part index of the choice, -1 when the box holds no item's text.
  int ChosenBodyPart() const;
  // The chosen line of the bone list, -1 when none.
  int ChosenBoneLine() const;
  // The bone of that line, -1 when none.
  int ChosenBone() const;
  TViewTransform CurrentTransform() const;

 signals:
  // "Exit" or a close of the window: the program ends.
  void ExitRequested();
  // "Edit skeleton", after the unsaved-changes question: the program hands the
  // model to the modeller, keeping the tags for the way back.
  void EditSkeletonRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void LayOut() override;
  TNavigationTarget NavigationTarget() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // View 6: a click on a bone chooses its line in the bone list, where the open
  // tag lists it.
  void OnPerspectivePick(QPoint p) override;

 private:
  void BuildControls();
  void BuildPlayControls();
  // The model's skeleton, the counts applied.
  std::span<const TVec3> ModelSkelVertices() const;
  std::span<const TBone> ModelBones() const;
  // The play group and "Show the pose in every view" below "Selection" when the
  // right panel has room for them above "Mode"; on a lower screen in the top panel
  // right of the view buttons and in the tab row right of the tabs.
  void LayOutPlayControls();
  // The position moved by the user's keys, strip or time field, as a scroll of the bar.
  void MoveToByUser(int32_t position);
  void ShowPlayButton();
  bool LoadModel(const std::string& fileName, bool fromSkeleton, bool askIdentifier);
  // "Save model" with an open tag stored first, as OK stores it: the save that
  // the unsaved-changes question's Yes runs.
  bool SaveWithOpenTag();
  void AskScriptIdentifier();
  void FillBodyPartChoice();
  void FillTagList(int bodyPart);
  void FillBoneList();
  // Where the window stands: the bar's position and the chosen lines.
  TAnimPlace Place() const;
  // The open tag's groups, the duration field and the bar's range as the document has them.
  void ShowEditState();
  void ShowRange();
  void ShowOpenedTag();
  void ShowUndone(const TAnimShown& shown);
  void UpdateUndoEntries();
  void Refuse(const std::string& message, TFocus focus);
  void AngleFieldChange(TSpinEdit* field);
  void SetAngleField(TSpinEdit* field, int degrees);
  void SetScrollPosition(int position);
  void ShowPositionLabels(int position);
  void ShowPosition();
  // After a key frame command: the read-outs, the strip and the angle fields.
  void ShowKeyFrameCommand();

  Dialogs& dialogs_;
  TScreenSize screen_;
  // the program moves the scroll bar: no scroll event, but the read-outs follow
  bool programScroll_ = false;
  // Space and the position keys: on only while a tag is open, so that otherwise
  // the controls keep these keys (the tab strip its arrows, a button its Space)
  std::vector<QShortcut*> playKeys_;
};

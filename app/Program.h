#pragma once
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/modeller/ModellerWindow.h"
#include "model/AnimData.h"
#include "platform/Dialogs.h"

class QWidget;
class TAboutBox;
class TScriptEditor;
class TAnimationWindow;
class TOutputWindow;

// The program's windows and the switch between its two modes. The modeller is
// made first; the start-up asks for the file and chooses by its ending, and the
// About box, the output window and the script editor come after it. The animation window is
// made in one place, OpenAnimationWindow, for every way into the animation mode:
// the modeller's "Animate" and a RIG file at start-up. Its "Edit skeleton" hands
// the model back to the modeller and keeps its tags, which the next "Animate"
// carries onto the edited skeleton.
class TProgram : public QObject {
  Q_OBJECT
 public:
  TProgram(Dialogs& dialogs, TScreenSize screen);
  ~TProgram() override;

  // The start-up sequence (path: the command line's file, standing for the first
  // dialog's answer): the screen check, the first dialog, the choice by the file's
  // ending (DispatchOnExtension). A mesh or skeleton file goes to the modeller
  // (TModellerWindow::StartOn); a RIG file brings its texture dialog and then the
  // animation window, the modeller untouched; another ending is refused.
  // kModeller: the modeller is ready to be shown; kAnimation: the animation window
  // runs; kEnd: nothing runs (Failed tells whether a message said why).
  TStartUpResult Start(std::optional<std::string> path = std::nullopt);

  // Makes the animation window and starts it on fileName (mode 1: the SKS file
  // just saved, the identifier is asked; 2: a RIG file). False, the reader's
  // message shown, when no model could be made.
  bool OpenAnimationWindow(const std::string& fileName, uint8_t mode, const std::string& textureFileName);
  // "Edit skeleton": the animation window's model goes to the modeller, its tags
  // are kept for the way back. Nothing changes when the modeller cannot take it
  // (a message says why).
  void EditSkeleton();

  TModellerWindow Modeller;
  std::unique_ptr<TAboutBox> AboutBox;
  std::unique_ptr<TOutputWindow> OutputWindow;
  std::unique_ptr<TScriptEditor> ScriptEditor;
  std::unique_ptr<TAnimationWindow> Animation;  // made anew by every way into the animation mode

  // What "Edit skeleton" keeps of the animation for the way back: the tables
  // (their tags, and the bones' body parts the tags were made on), the RIG file's
  // name. Set while the modeller edits a model handed back.
  struct TKeptAnimation {
    TAnimData Anim;
    std::string ModelFileName;
  };
  std::optional<TKeptAnimation> Kept;

 signals:
  // The program ends: the modeller closed, or the animation window's "Exit".
  void ExitRequested();
  // The program's dialogs belong to this window from now on.
  void ActiveWindowChanged(QWidget* window);

 private:
  // the About box, the output window and the script editor, once a start-up goes on
  void MakeOtherWindows();

  Dialogs& dialogs_;
  TScreenSize screen_;
  std::string animationTexture_;  // the texture the animation window was started with
};

// Initialises the application, runs the start-up sequence and the message loop.
int RunProgram(int argc, char** argv);

#pragma once
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/modeller/Step1.h"
#include "platform/Dialogs.h"

class QWidget;
class TAboutBox;
class TForm1;
class TfrmAnimate;
class TfrmGL;

// The program's windows and the one-way switch between its two modes. The
// modeller is made first and its creation handler runs the start-up dialogs;
// the About box, the output window and the script editor come after it. The
// animation window is made in one place, OpenAnimationWindow, for both ways into
// the animation mode: the modeller's "Animate" and a RIG file at start-up.
class TProgram : public QObject {
  Q_OBJECT
 public:
  TProgram(Dialogs& dialogs, TScreenSize screen);
  ~TProgram() override;

  // The start-up sequence (path: the command line's file, standing for the first
  // dialog's answer). kModeller: the modeller is ready to be shown; kAnimation:
  // the animation window runs; kEnd: nothing runs (Failed tells whether a
  // message said why).
  TStartUpResult Start(std::optional<std::string> path = std::nullopt);

  // Makes the animation window and starts it on fileName (mode 1: the SKS file
  // just saved, the identifier is asked; 2: a RIG file). False, the reader's
  // message shown, when no model could be made.
  bool OpenAnimationWindow(const std::string& fileName, uint8_t mode, const std::string& textureFileName);

  TFrmModeler Modeller;
  std::unique_ptr<TAboutBox> AboutBox;
  std::unique_ptr<TfrmGL> FrmGL;
  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<TfrmAnimate> Animate;  // once per run

 signals:
  // The program ends: the modeller closed, or the animation window's "Exit".
  void ExitRequested();
  // The program's dialogs belong to this window from now on.
  void ActiveWindowChanged(QWidget* window);

 private:
  Dialogs& dialogs_;
  TScreenSize screen_;
};

// Initialises the application, runs the start-up sequence and the message loop.
int RunProgram(int argc, char** argv);

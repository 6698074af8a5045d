#include "app/Program.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

#include "app/animate/Step2.h"
#include "app/About.h"
#include "app/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/ScriptEdit.h"
#include "app/frmOutputGL.h"
#include "app/platform/QtDialogs.h"
#include "app/modeller/Step1.h"

int RunProgram(int argc, char** argv) {
  // Past a file-size limit a write should fail (EFBIG) and the save say so; the
  // signal's default would end the program and lose the unsaved work.
  std::signal(SIGXFSZ, SIG_IGN);
  // the options that need no window are answered before Qt looks for a display
  const TCommandLine line = ParseCommandLine(argc, argv);
  switch (line.Action) {
    case TCommandLine::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return kExitOk;
    case TCommandLine::kVersion:
      std::fputs(kVersionText, stdout);
      return kExitOk;
    case TCommandLine::kUsageError:
      std::fprintf(stderr, "MarloModel: %s\n%s", line.Error.c_str(), UsageText().c_str());
      return kExitUsage;
    case TCommandLine::kRun:
      break;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("MarloModel v.1.0");
  QApplication::setWindowIcon(ProgramIcon());
  QApplication::setQuitOnLastWindowClosed(false);

  QtDialogs dialogs;
  // the dialogs that follow open where the given file is, as after choosing it
  if (line.Path) dialogs.StartNextDialogBeside(*line.Path);
  const TScreenSize screen = PrimaryScreenSize();

  // The modeller is the main window; its creation runs the start-up dialogs
  // before the other windows exist.
  TFrmModeler modeller(dialogs, screen);
  dialogs.SetParent(nullptr);
  const TStartUpResult start = modeller.FormCreate(line.Path);
  if (start.Kind == TStartUpResult::kEnd) return start.Failed ? kExitFailed : kExitOk;

  TAboutBox about;
  TfrmGL frmGL;
  TForm1 form1(screen.Width, screen.Height);
  modeller.AboutBox = &about;
  modeller.FrmGL = &frmGL;
  QObject::connect(&modeller, &TFrmModeler::ExitRequested, &app, &QApplication::quit);

  if (start.Kind == TStartUpResult::kAnimation) {
    // the modeller stays hidden for the whole run
    TfrmAnimate animate(dialogs, screen);
    animate.AboutBox = &about;
    animate.FrmGL = &frmGL;
    QObject::connect(&animate, &TfrmAnimate::ExitRequested, &app, &QApplication::quit);
    if (!animate.StartAnimationMode(start.ModelPath, 2, start.TexturePath)) return kExitFailed;
    dialogs.SetParent(&animate);
    return app.exec();
  }
  // After the mode switch the modeller is hidden: the dialogs then belong to the
  // animation window, and its "Exit" comes back through the modeller's signal.
  QObject::connect(&modeller, &TFrmModeler::AnimationStarted, &app,
                   [&dialogs](TfrmAnimate* window) { dialogs.SetParent(window); });
  dialogs.SetParent(&modeller);
  modeller.show();
  return app.exec();
}

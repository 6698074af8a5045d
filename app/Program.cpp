#include "app/Program.h"

#include <QApplication>

#include "animate/Step2.h"
#include "app/About.h"
#include "app/ScriptEdit.h"
#include "app/frmOutputGL.h"
#include "app/platform/QtDialogs.h"
#include "modeller/Step1.h"

int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MarloModel v.1.0");
  QApplication::setQuitOnLastWindowClosed(false);

  QtDialogs dialogs;
  const TScreenSize screen = PrimaryScreenSize();

  // The modeller is the main window; its creation runs the start-up dialogs
  // before the other windows exist.
  TFrmModeler modeller(dialogs, screen);
  dialogs.SetParent(nullptr);
  const TStartUpResult start = modeller.FormCreate();
  if (start.Kind == TStartUpResult::kEnd) return 0;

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
    if (!animate.StartAnimationMode(start.ModelPath, 2, start.TexturePath)) return 0;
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

#include "app/Program.h"

#include <QApplication>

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
    dialogs.Message("Opening MarloEngine model files is not available yet.");
    return 0;
  }
  dialogs.SetParent(&modeller);
  modeller.show();
  return app.exec();
}

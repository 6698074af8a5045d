#include "app/Program.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

#include "files/RigFileCheck.h"
#include "app/About.h"
#include "app/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/GltfExportFlow.h"
#include "app/ScriptEdit.h"
#include "app/TextureMemory.h"
#include "app/animate/Step2.h"
#include "app/frmOutputGL.h"
#include "app/platform/QtDialogs.h"
#include "platform/HeapPolicy.h"
#include "platform/SaveJournal.h"

TProgram::TProgram(Dialogs& dialogs, TScreenSize screen)
    : Modeller(dialogs, screen), dialogs_(dialogs), screen_(screen) {
  connect(&Modeller, &TFrmModeler::ExitRequested, this, &TProgram::ExitRequested);
  connect(&Modeller, &TFrmModeler::AnimateRequested, this,
          [this](const std::string& skeletonFileName, const std::string& textureFileName) {
            // the reader has shown why the file gave no model: the program ends
            if (!OpenAnimationWindow(skeletonFileName, 1, textureFileName)) emit ExitRequested();
          });
}

// The animation window goes first, while the output window may be its child.
TProgram::~TProgram() { Animate.reset(); }

TStartUpResult TProgram::Start(std::optional<std::string> path) {
  emit ActiveWindowChanged(nullptr);
  TStartUpResult start = Modeller.FormCreate(std::move(path));
  if (start.Kind == TStartUpResult::kEnd) return start;

  AboutBox = std::make_unique<TAboutBox>();
  FrmGL = std::make_unique<TfrmGL>();
  Form1 = std::make_unique<TForm1>(screen_.Width, screen_.Height);
  Modeller.AboutBox = AboutBox.get();
  Modeller.FrmGL = FrmGL.get();

  if (start.Kind == TStartUpResult::kAnimation) {
    // the modeller stays hidden for the whole run
    if (!OpenAnimationWindow(start.ModelPath, 2, start.TexturePath)) {
      start.Kind = TStartUpResult::kEnd;
      start.Failed = true;
    }
    return start;
  }
  emit ActiveWindowChanged(&Modeller);
  return start;
}

bool TProgram::OpenAnimationWindow(const std::string& fileName, uint8_t mode,
                                   const std::string& textureFileName) {
  Animate = std::make_unique<TfrmAnimate>(dialogs_, screen_);
  Animate->AboutBox = AboutBox.get();
  Animate->FrmGL = FrmGL.get();
  connect(Animate.get(), &TfrmAnimate::ExitRequested, this, &TProgram::ExitRequested);
  if (!Animate->StartAnimationMode(fileName, mode, textureFileName)) return false;
  // the texture goes with the file the window opened: the RIG file, or the SKS file "Animate" saved
  if (Modeller.Textures) Modeller.Textures->Remember(fileName, textureFileName);
  emit ActiveWindowChanged(Animate.get());
  return true;
}

int RunProgram(int argc, char** argv) {
  KeepFreedMemoryForReuse();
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
    case TCommandLine::kCheck: {
      const TRigFileCheck check = CheckRigFile(*line.Path);
      if (check.Status == kExitCheckUnreadable) {
        std::fprintf(stderr, "MarloModel: %s: %s", line.Path->c_str(), check.Text.c_str());
        return kExitCheckUnreadable;
      }
      std::fputs(check.Text.c_str(), stdout);
      return check.Status == 0 ? kExitCheckClean : kExitCheckFound;
    }
    case TCommandLine::kExportGltf:
      return RunGltfExport(line);
    case TCommandLine::kRun:
      break;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("MarloModel v.1.0");
  QApplication::setWindowIcon(ProgramIcon());
  QApplication::setQuitOnLastWindowClosed(false);

  QtDialogs dialogs;
  // a copy left by a save in place that was cut short may be the only whole one
  ReportInterruptedSaves(dialogs);
  // the dialogs that follow open where the given file is, as after choosing it
  if (line.Path) dialogs.StartNextDialogBeside(*line.Path);
  TTextureMemory textures(DefaultTextureMemoryFile());
  TProgram program(dialogs, PrimaryScreenSize());
  program.Modeller.Textures = &textures;
  QObject::connect(&program, &TProgram::ActiveWindowChanged, &program,
                   [&dialogs](QWidget* window) { dialogs.SetParent(window); });
  QObject::connect(&program, &TProgram::ExitRequested, &app, &QApplication::quit);

  const TStartUpResult start = program.Start(line.Path);
  if (start.Kind == TStartUpResult::kEnd) return start.Failed ? kExitFailed : kExitOk;
  if (start.Kind == TStartUpResult::kModeller) program.Modeller.show();
  return app.exec();
}

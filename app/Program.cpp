#include "app/Program.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

#include "animate/TagCarry.h"
#include "files/RigFileCheck.h"
#include "modeller/StartUp.h"
#include "app/About.h"
#include "files/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/GltfExportFlow.h"
#include "app/ScriptEditor.h"
#include "app/TextureMemory.h"
#include "app/animate/AnimationWindow.h"
#include "app/OutputWindow.h"
#include "app/platform/QtDialogs.h"
#include "platform/Errors.h"
#include "platform/HeapPolicy.h"
#include "platform/SaveJournal.h"

TProgram::TProgram(Dialogs& dialogs, TScreenSize screen)
    : Modeller(dialogs, screen), dialogs_(dialogs), screen_(screen) {
  connect(&Modeller, &TModellerWindow::ExitRequested, this, &TProgram::ExitRequested);
  connect(&Modeller, &TModellerWindow::AnimateRequested, this,
          [this](const std::string& skeletonFileName, const std::string& textureFileName) {
            // the reader has shown why the file gave no model: the program ends
            if (!OpenAnimationWindow(skeletonFileName, 1, textureFileName)) emit ExitRequested();
          });
}

void TProgram::EditSkeleton() {
  if (!Animation || !Animation->Doc.Anim().SkinnedModel) return;
  TAnimationWindow& window = *Animation;
  std::vector<uint8_t> sks;
  if (!RunCommand(dialogs_, [&] { sks = SkeletonFileOf(window.Doc.Anim()); })) return;
  if (!Modeller.TakeBackModel(sks, window.Doc.AnimSkeletonFileName(), animationTexture_)) return;
  Kept = TKeptAnimation{window.Doc.TakeAnim(), window.Doc.ModelFileName()};
  // the window stays, hidden, until the next way into the animation mode replaces it
  window.LeaveAnimationMode();
  Modeller.ShowTakenBack();
  emit ActiveWindowChanged(&Modeller);
}

// The animation window goes first, while the output window may be its child.
TProgram::~TProgram() { Animation.reset(); }

TStartUpResult TProgram::Start(std::optional<std::string> path) {
  emit ActiveWindowChanged(nullptr);
  TStartUpResult start;
  // a way out after a message is a failure the exit code tells; a cancelled
  // dialog is the user's choice
  if (screen_.Height < kMinScreenHeight) {
    dialogs_.Message(kScreenTooLow);
    start.Failed = true;
    return start;
  }
  if (!path) path = dialogs_.OpenFile(kOpenFilter);
  if (!path) return start;

  switch (DispatchOnExtension(*path)) {
    case TStartBranch::kEnd:
      dialogs_.Message(UnknownEndingText(*path));
      start.Failed = true;
      return start;
    case TStartBranch::kModel: {
      // the modeller does nothing and stays hidden until "Edit skeleton"
      TTextureMemory* textures = Modeller.Textures;
      const std::optional<std::string> texture = dialogs_.OpenFile(
          kModelTextureFilter,
          OfferedTexture({*path, textures ? textures->Remembered(*path) : "", ""}, IsTextureFile));
      if (!texture) return start;
      MakeOtherWindows();
      if (OpenAnimationWindow(*path, 2, *texture)) {
        start.Kind = TStartUpResult::kAnimation;
        start.ModelPath = *path;
        start.TexturePath = *texture;
      } else {
        start.Failed = true;
      }
      return start;
    }
    case TStartBranch::kMesh:
    case TStartBranch::kSkeleton:
    case TStartBranch::kObjMesh:
    case TStartBranch::kGltfMesh:
      break;
  }
  start = Modeller.StartOn(*path);
  if (start.Kind == TStartUpResult::kEnd) return start;
  MakeOtherWindows();
  emit ActiveWindowChanged(&Modeller);
  return start;
}

void TProgram::MakeOtherWindows() {
  AboutBox = std::make_unique<TAboutBox>();
  OutputWindow = std::make_unique<TOutputWindow>();
  ScriptEditor = std::make_unique<TScriptEditor>(screen_.Width, screen_.Height);
  Modeller.AboutBox = AboutBox.get();
  Modeller.OutputWindow = OutputWindow.get();
}

bool TProgram::OpenAnimationWindow(const std::string& fileName, uint8_t mode,
                                   const std::string& textureFileName) {
  // tags kept by "Edit skeleton" come back onto the skeleton just saved, with their
  // identifier: no identifier is asked
  const std::optional<TKeptAnimation> kept = mode == 1 ? std::exchange(Kept, std::nullopt) : std::nullopt;
  Animation = std::make_unique<TAnimationWindow>(dialogs_, screen_);
  Animation->AboutBox = AboutBox.get();
  Animation->OutputWindow = OutputWindow.get();
  connect(Animation.get(), &TAnimationWindow::ExitRequested, this, &TProgram::ExitRequested);
  connect(Animation.get(), &TAnimationWindow::EditSkeletonRequested, this, &TProgram::EditSkeleton);
  if (!Animation->StartAnimationMode(fileName, mode, textureFileName, !kept)) return false;
  animationTexture_ = textureFileName;
  std::string dropped;
  if (kept) {
    const TModellerDocument& edited = Modeller.Doc;
    const size_t bones = edited.Rig().Skeleton.BoneCount;
    const TSkeletonIdentity identity{std::span(edited.BoneOrigin()).first(bones),
                                     std::span(edited.Rig().Skeleton.BoneBodyPart).first(bones),
                                     std::span(edited.BodyPartOrigin()).first(edited.Rig().Skeleton.BodyPartCount + 1)};
    dropped = Animation->CarryTagsOver(kept->Anim, identity, kept->ModelFileName);
  }
  // the texture goes with the file the window opened: the RIG file, or the SKS file "Animate" saved
  if (Modeller.Textures) Modeller.Textures->Remember(fileName, textureFileName);
  emit ActiveWindowChanged(Animation.get());
  if (!dropped.empty()) dialogs_.Message(dropped);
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

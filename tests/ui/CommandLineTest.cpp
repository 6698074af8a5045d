#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "animate/RigCheck.h"
#include "app/CommandLine.h"
#include "files/RigFile.h"
#include "support/SampleModels.h"
#include "support/TempDir.h"

namespace {

TEST(CommandLine, Words) {
  const struct {
    std::vector<const char*> words;
    TCommandLine::TAction action;
    const char* path;  // nullptr: none
  } cases[] = {
      {{}, TCommandLine::kRun, nullptr},
      {{"man.MSH"}, TCommandLine::kRun, "man.MSH"},
      {{"--help"}, TCommandLine::kHelp, nullptr},
      {{"man.MSH", "--version"}, TCommandLine::kVersion, nullptr},
      {{"--", "--help"}, TCommandLine::kRun, "--help"},
      {{"-"}, TCommandLine::kRun, "-"},
      {{"--frobnicate"}, TCommandLine::kUsageError, nullptr},
      {{"-platform", "xcb"}, TCommandLine::kUsageError, nullptr},
      {{"a.MSH", "b.MSH"}, TCommandLine::kUsageError, nullptr},
      {{"--check", "man.sks"}, TCommandLine::kCheck, "man.sks"},
      {{"--check", "--help"}, TCommandLine::kCheck, "--help"},  // the option's own word
      {{"--check"}, TCommandLine::kUsageError, nullptr},
      {{"--check", "a.sks", "b.sks"}, TCommandLine::kUsageError, nullptr},
      {{"a.sks", "--check", "b.sks"}, TCommandLine::kUsageError, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"MarloModel"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string said;
    for (const char* w : c.words) said += std::string(w) + " ";
    EXPECT_EQ(line.Action, c.action) << said;
    EXPECT_EQ(line.Path.has_value(), c.path != nullptr) << said;
    if (c.path && line.Path) {
      EXPECT_EQ(*line.Path, c.path) << said;
    }
    if (c.action == TCommandLine::kUsageError) {
      EXPECT_FALSE(line.Error.empty()) << said;
    }
  }
}

struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

// Runs the real program with no display at all: these options must not need one.
TRun RunProgram(const std::string& arguments, const std::string& prefix = "") {
  TTempDir dir;
  const std::string out = dir.Path("out"), err = dir.Path("err");
  const std::string command = prefix + " env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                              std::string(MARLO_PROGRAM) + "' " + arguments + " >'" + out +
                              "' 2>'" + err + "' </dev/null";
  TRun run;
  const int status = std::system(command.c_str());
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  auto text = [](const std::string& path) {
    const std::vector<uint8_t> bytes = TTempDir::Read(path);
    return std::string(bytes.begin(), bytes.end());
  };
  run.Out = text(out);
  run.Err = text(err);
  return run;
}

TEST(CommandLine, HelpVersionAndUnknownOptionsNeedNoDisplay) {
  const TRun help = RunProgram("--help");
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Out, UsageText());
  EXPECT_EQ(help.Err, "");

  const TRun version = RunProgram("--version");
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, kVersionText);

  const TRun unknown = RunProgram("--frobnicate");
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_EQ(unknown.Out, "");
  EXPECT_NE(unknown.Err.find("--frobnicate"), std::string::npos);
  EXPECT_NE(unknown.Err.find(UsageText()), std::string::npos);
}

// A file-size limit makes writes fail instead of ending the program: the usage
// text is cut at the limit and the program still ends normally.
TEST(CommandLine, AFileSizeLimitDoesNotKillTheProgram) {
  const TRun limited = RunProgram("--help", "prlimit --fsize=16");
  EXPECT_EQ(limited.ExitCode, 0);
  EXPECT_EQ(limited.Out, UsageText().substr(0, 16));
}

// The check answers without a display: 0 for a clean rig, 1 with the report
// for one with problems, 2 for a file that cannot be read or is of another kind.
TEST(CommandLine, CheckExitCodes) {
  TTempDir dir;
  TAnimData faulty;
  MakeSmallAnim(faulty);  // bone 1 has no link and no body part; tag 1 no key frame
  const std::string faultyPath = dir.Path("small.RIG");
  dir.Write(faultyPath, EncodeRig(faulty));

  TMesh mesh;
  TSkeleton skel;
  MakeSmallModel(mesh, skel);
  skel.BoneCount = 1;  // bone 0 alone links 0 and 2; vertex 1 goes to it too
  skel.Bones[0].Links = {0, 1, 2};
  skel.Bones[0].LinkCount = 3;
  const std::string cleanPath = dir.Path("clean.sks");
  dir.Write(cleanPath, EncodeSks(mesh, skel));
  const std::string notRig = dir.Path("text.RIG");
  dir.Write(notRig, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  const std::string truncated = dir.Path("cut.RIG");
  std::vector<uint8_t> cut = EncodeRig(faulty);
  cut.resize(cut.size() / 2);
  dir.Write(truncated, cut);

  const TRun found = RunProgram("--check '" + faultyPath + "'");
  EXPECT_EQ(found.ExitCode, 1);
  TAnimData again;
  MakeSmallAnim(again);
  EXPECT_EQ(found.Out, RigReportText(CheckRig(RigTablesOf(again))));
  EXPECT_NE(found.Out.find("Bones in no body part: 1 (bone 1)"), std::string::npos) << found.Out;
  EXPECT_EQ(found.Err, "");

  const TRun clean = RunProgram("--check '" + cleanPath + "'");
  EXPECT_EQ(clean.ExitCode, 0) << clean.Out << clean.Err;
  EXPECT_EQ(clean.Out, std::string(TRigReport::kRigClean) + "\n");

  for (const std::string& bad : {notRig, truncated, dir.Path("missing.sks")}) {
    const TRun unread = RunProgram("--check '" + bad + "'");
    EXPECT_EQ(unread.ExitCode, 2) << bad;
    EXPECT_EQ(unread.Out, "") << bad;
    EXPECT_NE(unread.Err.find(bad), std::string::npos) << unread.Err;
  }
  const TRun missing = RunProgram("--check '" + dir.Path("missing.sks") + "'");
  EXPECT_NE(missing.Err.find("File not found"), std::string::npos) << missing.Err;
}

}  // namespace

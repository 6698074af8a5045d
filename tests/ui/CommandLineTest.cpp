#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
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

}  // namespace

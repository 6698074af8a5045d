#pragma once
#include <optional>
#include <string>

// What the program was asked for on its command line. Options are taken before
// the application object exists, so --help and --version need no display.
struct TCommandLine {
  enum TAction { kRun, kHelp, kVersion, kUsageError, kCheck } Action = kRun;
  // kRun: the file to open as if chosen in the start-up dialog; none asks for it.
  // kCheck: the file whose rig is checked.
  std::optional<std::string> Path;
  // kUsageError: what was wrong, for the first line on standard error
  std::string Error;
};

// MarloModel [--help | --version | --check FILE | [--] FILE]. Any other word
// starting with '-' is an unknown option; a second file is an error too, and so
// is --check without its file.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, ending with a line break.
std::string UsageText();
inline constexpr const char* kVersionText = "MarloModel v.1.0\n";

// Exit codes of the program itself.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the start-up showed why it could not go on
inline constexpr int kExitUsage = 2;
// --check: the rig is clean, the check found something, the file cannot be read
inline constexpr int kExitCheckClean = 0;
inline constexpr int kExitCheckFound = 1;
inline constexpr int kExitCheckUnreadable = 2;

/*
 * Turns the argument words into one TCommandLine in a single pass from left to right, and holds
 * the usage text. Help, version and errors return at once, so the first such word decides and
 * later ones are not looked at; otherwise the collected action and path come back at the end.
 */
#include "app/CommandLine.h"

#include <string_view>

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Only the first "--" ends the options; a second one is taken as a file name.
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word == "--help") {
      return {TCommandLine::kHelp, std::nullopt, ""};
    } else if (!optionsEnded && word == "--version") {
      return {TCommandLine::kVersion, std::nullopt, ""};
    } else if (!optionsEnded && word == "--check") {
      // The next word is the file whatever it looks like: "--check --help" checks a file named
      // "--help".
      if (i + 1 >= argc) return {TCommandLine::kUsageError, std::nullopt, "--check needs a file"};
      if (line.Path) return {TCommandLine::kUsageError, std::nullopt, "only one file can be opened"};
      line.Action = TCommandLine::kCheck;
      line.Path = std::string(argv[++i]);
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      // A lone "-" has size 1, so it does not come here but counts as a file name.
      return {TCommandLine::kUsageError, std::nullopt, "unknown option " + std::string(word)};
    } else if (line.Path) {
      // The file of --check fills Path too, so "--check a b" ends here.
      return {TCommandLine::kUsageError, std::nullopt, "only one file can be opened"};
    } else {
      line.Path = std::string(word);
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: MarloModel [FILE]\n"
         "       MarloModel --check FILE.sks|FILE.RIG\n"
         "       MarloModel --help | --version\n"
         "\n"
         "Opens FILE as if it had been chosen in the start-up dialog: a mesh whose name\n"
         "ends in MSH, a skeleton ending in sks or a model ending in RIG (any case).\n"
         "Without FILE the start-up dialog asks for one.\n"
         "\n"
         "  --check    print the rig check of a skeleton or model file and exit: 0 when\n"
         "             it found nothing, 1 when it found something, 2 when the file\n"
         "             cannot be read\n"
         "  --help     print this text and exit\n"
         "  --version  print the version and exit\n";
}

/*
 * Turns the words of argv into one TCommandLine, and reports a bad line through the same type
 * instead of printing anything. ParseCommandLine goes over the words twice: a first pass only
 * decides whether this is an export, which ParseExport then reads again from the first word, and
 * the second pass handles opening, checking, help and version. Files and options may be mixed in
 * both grammars, and a word after the "--" separator is taken as a file.
 */
#include "files/CommandLine.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace {

TCommandLine Answer(TCommandLine::TAction action, std::string error = "") {
  TCommandLine line;
  line.Action = action;
  line.Error = std::move(error);
  return line;
}

TCommandLine UsageError(std::string error) { return Answer(TCommandLine::kUsageError, std::move(error)); }

// Reads the whole line afresh, so "a.RIG --flat --export-gltf t.bmp o.glb" does as well as the
// export option in front. Files are told apart by position alone; the export option itself is
// passed over, and of several --piece the last one counts.
TCommandLine ParseExport(int argc, const char* const* argv) {
  TCommandLine line;
  line.Action = TCommandLine::kExportGltf;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word == "--export-gltf") {
    } else if (!optionsEnded && word == "--flat") {
      line.Flat = true;
    } else if (!optionsEnded && word == "--piece") {
      // The next word is the value whatever it looks like, so "--piece --flat" fails as a number
      // instead of setting Flat.
      if (++i >= argc) return UsageError("--piece needs a number of degrees");
      const std::string_view number = argv[i];
      double degrees = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), degrees);
      // from_chars stops at the first character it cannot use, so "2x" is caught by the end check.
      // The range test is negated because "nan" parses, and both comparisons with it are false.
      if (error != std::errc() || end != number.data() + number.size() || !(degrees > 0 && degrees < 180))
        return UsageError("--piece takes degrees above 0 and below 180, not " + std::string(number));
      line.PieceDegrees = degrees;
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      return UsageError("unknown option " + std::string(word));
    } else {
      files.emplace_back(word);
    }
  }
  if (files.size() != 3) return UsageError("--export-gltf takes a model, its texture and the file to write");
  line.ExportModel = files[0];
  line.ExportTexture = files[1];
  line.ExportOutput = files[2];
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Behind "--" the word --export-gltf would be a file name, hence the early stop.
    if (word == "--") break;
    if (word == "--export-gltf") return ParseExport(argc, argv);
  }
  TCommandLine line;
  bool optionsEnded = false, check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (word == "--help" || word == "--version")) {
      // argc counts the program's name, so 2 means that the option is alone; "a.RIG --help" has 3
      // and is refused.
      if (argc != 2) return UsageError(std::string(word) + " takes no other word");
      return Answer(word == "--help" ? TCommandLine::kHelp : TCommandLine::kVersion);
    } else if (!optionsEnded && word == "--check") {
      if (check) return UsageError("--check is given twice");
      check = true;
      // its file follows it, or came before it (MarloModel FILE --check)
      if (!line.Path) {
        // The word after --check is not looked at, so "--check --help" checks a file named --help.
        if (i + 1 >= argc) return UsageError("--check needs a file");
        line.Path = std::string(argv[++i]);
      }
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      // A lone "-" is one character long and so goes on as a file name.
      return UsageError("unknown option " + std::string(word));
    } else if (line.Path) {
      return UsageError("only one file can be opened");
    } else {
      line.Path = std::string(word);
    }
  }
  if (check) line.Action = TCommandLine::kCheck;
  return line;
}

std::string UsageText() {
  return "Usage: MarloModel [FILE]\n"
         "       MarloModel --check FILE.sks|FILE.RIG\n"
         "       MarloModel --help | --version\n"
         "       MarloModel --export-gltf MODEL TEXTURE.bmp OUT.glb [--flat] [--piece DEG]\n"
         "\n"
         "Opens FILE as if it had been chosen in the start-up dialog, by the end of its\n"
         "name: a mesh (MSH, upper case), a skeleton (sks, lower case), a model (RIG, any\n"
         "case), or another program's mesh, Wavefront OBJ (.obj) or glTF (.gltf, .glb),\n"
         "any case. Without FILE the start-up dialog asks for one. The texture asked for\n"
         "next is a BMP (.bmp), PNG (.png), JPEG (.jpg, .jpeg) or TGA (.tga) image.\n"
         "\n"
         "  --check    print the rig check of a skeleton or model file (given after\n"
         "             --check or before it) and exit: 0 when it found nothing, 1 when\n"
         "             it found something, 2 when the file cannot be read\n"
         "  --help     print this text and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "--export-gltf writes the model (a RIG file, or an sks file: mesh and skeleton\n"
         "only) with its texture (an image of the kinds above) as one binary glTF 2.0\n"
         "file that plays every tag as the animation window poses it. Without a window\n"
         "or a display.\n"
         "  --flat       one joint per link sequence, for skeletons too deep for viewers;\n"
         "               approximate (sampled at most every 0.5 degrees)\n"
         "  --piece DEG  the largest turn between two samples (default 2, exact where\n"
         "               rotations blend linearly; larger makes a smaller file)\n";
}

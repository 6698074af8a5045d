// The command line's words: what the program is asked for, and the usage text.
#include "files/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row lists the words after the program's name. A single word that is no option is the file
// to open, and "--" makes the word after it a file even if it looks like an option. "--check"
// takes one file, before or after it, while words that do not fit together give a usage error and
// no path.
TEST(CommandLine, Words) {
  const struct {
    std::vector<const char*> words;
    TCommandLine::TAction action;
    const char* path;  // nullptr: none
  } cases[] = {
      {{}, TCommandLine::kRun, nullptr},
      {{"man.MSH"}, TCommandLine::kRun, "man.MSH"},
      {{"--help"}, TCommandLine::kHelp, nullptr},
      {{"--version"}, TCommandLine::kVersion, nullptr},
      // --help and --version stand alone
      {{"man.MSH", "--version"}, TCommandLine::kUsageError, nullptr},
      {{"--version", "extra"}, TCommandLine::kUsageError, nullptr},
      {{"--help", "--check", "a.sks"}, TCommandLine::kUsageError, nullptr},
      {{"--help", "--export-gltf", "a.RIG", "t.bmp", "o.glb"}, TCommandLine::kUsageError, nullptr},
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
      // the file may come first
      {{"a.sks", "--check"}, TCommandLine::kCheck, "a.sks"},
      {{"--check", "a.sks", "--check"}, TCommandLine::kUsageError, nullptr},
      {{"--", "a.sks", "--check"}, TCommandLine::kUsageError, nullptr},
  };
  for (const auto& c : cases) {
    // The first entry stands for the program's name, which the parser has to skip; without it the
    // first real word would be lost.
    std::vector<const char*> argv = {"MarloModel"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The words joined together, to name the failing row, as the rows have no names of their own.
    std::string said;
    for (const char* w : c.words) said += std::string(w) + " ";
    EXPECT_EQ(line.Action, c.action) << said;
    // Compares presence in both directions, so a path left behind by a usage error fails as well
    // as a missing one.
    EXPECT_EQ(line.Path.has_value(), c.path != nullptr) << said;
    // The check above does not stop the test, so an absent path must be kept from being
    // dereferenced here.
    if (c.path && line.Path) {
      EXPECT_EQ(*line.Path, c.path) << said;
    }
    if (c.action == TCommandLine::kUsageError) {
      // Only the presence of a message is required; its wording can change without touching this
      // test.
      EXPECT_FALSE(line.Error.empty()) << said;
    }
  }
}

// The usage names every kind of file the program opens, and the texture's kinds.
TEST(CommandLine, UsageNamesEveryKindOfFile) {
  const std::string usage = UsageText();
  // The search is case-sensitive, so "OBJ" and ".obj" each need a mention of their own.
  for (const char* kind : {"MSH", "sks", "RIG", "OBJ", ".obj", "glTF", ".gltf", ".glb", "BMP", ".bmp", "PNG",
                           ".png", "JPEG", ".jpg", ".jpeg", "TGA", ".tga"}) {
    EXPECT_NE(usage.find(kind), std::string::npos) << kind;
  }
}

// An export needs exactly three files, in the order model, texture, output, while options may
// stand anywhere between them. Without "--piece" the value is 2. The rows refuse a missing number,
// one with a decimal comma, and the values 0 and 180. "--flat" without an export is a usage error
// too.
TEST(CommandLine, ExportWords) {
  const struct {
    std::vector<const char*> words;
    TCommandLine::TAction action;
    bool flat;
    // Looked at only in rows that export; the 120 in the other rows is never compared.
    double piece;
  } cases[] = {
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb"}, TCommandLine::kExportGltf, false, 2},
      {{"a.RIG", "--flat", "t.bmp", "--export-gltf", "o.glb"}, TCommandLine::kExportGltf, true, 2},
      {{"--export-gltf", "--piece", "2.5", "a.RIG", "t.bmp", "o.glb"}, TCommandLine::kExportGltf, false, 2.5},
      {{"--export-gltf", "a.RIG", "t.bmp"}, TCommandLine::kUsageError, false, 120},
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb", "p.glb"}, TCommandLine::kUsageError, false, 120},
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb", "--piece"}, TCommandLine::kUsageError, false, 120},
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb", "--piece", "2,5"}, TCommandLine::kUsageError, false, 120},
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb", "--piece", "180"}, TCommandLine::kUsageError, false, 120},
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb", "--piece", "0"}, TCommandLine::kUsageError, false, 120},
      {{"--export-gltf", "a.RIG", "t.bmp", "o.glb", "--frobnicate"}, TCommandLine::kUsageError, false, 120},
      {{"--flat", "a.RIG"}, TCommandLine::kUsageError, false, 120},
      {{"--", "--export-gltf"}, TCommandLine::kRun, false, 120},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"MarloModel"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string said;
    for (const char* w : c.words) said += std::string(w) + " ";
    EXPECT_EQ(line.Action, c.action) << said;
    // What follows holds for an export only. Every exporting row uses the same three file names,
    // which is why they can be written out below; a new row has to keep to them.
    if (c.action != TCommandLine::kExportGltf) continue;
    EXPECT_EQ(line.ExportModel, "a.RIG") << said;
    EXPECT_EQ(line.ExportTexture, "t.bmp") << said;
    EXPECT_EQ(line.ExportOutput, "o.glb") << said;
    EXPECT_EQ(line.Flat, c.flat) << said;
    // An exact comparison is enough, since 2 and 2.5 have exact binary forms.
    EXPECT_EQ(line.PieceDegrees, c.piece) << said;
  }
}

}  // namespace

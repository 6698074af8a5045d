// The program run on its command line, with no display: the options that need no window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/CommandLine.h"
#include "files/RigFile.h"
#include "rig/RigCheck.h"
#include "support/SampleModels.h"
#include "support/TempDir.h"

namespace {

// Runs the built program as a child process through the shell and checks what a caller would see:
// exit code, standard output, standard error and the files written. Each test hands an argument
// string to RunProgram, which returns the outcome as a TRun. Expected text comes partly from the
// program's own functions (UsageText, RigReportText) linked into the test, and partly from
// literals. Input files are either the shipped examples or small ones that a test writes into its
// own temporary directory before the run.
struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

// Runs the real program with no display at all: these options must not need one.
TRun RunProgram(const std::string& arguments, const std::string& prefix = "") {
  TTempDir dir;
  const std::string out = dir.Path("out"), err = dir.Path("err");
  // With both display variables unset and the xcb platform forced, Qt has nothing to connect to,
  // so an option that started the GUI would fail here even on a desktop.
  const std::string command = prefix + " env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                              std::string(MARLO_PROGRAM) + "' " + arguments + " >'" + out +
                              "' 2>'" + err + "' </dev/null";
  TRun run;
  const int status = std::system(command.c_str());
  // ExitCode stays -1 when the command did not end by a normal exit, so no expected code matches
  // it.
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

  for (const char* words : {"--frobnicate", "--version extra"}) {
    const TRun refused = RunProgram(words);
    EXPECT_EQ(refused.ExitCode, 2) << words;
    EXPECT_EQ(refused.Out, "") << words;
    // Standard error must name the first word: "--version extra" is cut at the space to
    // "--version", while "--frobnicate" has no space, so find gives npos and the whole word is
    // kept.
    EXPECT_NE(refused.Err.find(std::string(words).substr(0, std::string(words).find(' '))), std::string::npos)
        << refused.Err;
    EXPECT_NE(refused.Err.find(UsageText()), std::string::npos) << words;
  }
}

// The export needs no display: 0 and the file, the same bytes under a
// comma-decimal locale; 1 with the reason on standard error and no file; 2 for
// a usage error.
TEST(CommandLine, ExportGltfWithoutADisplay) {
  TTempDir dir;
  const std::string examples = MARLO_EXAMPLES;
  const std::string texture = "'" + examples + "/Character.bmp' ";
  const std::string out = dir.Path("c.glb"), german = dir.Path("de.glb"), sks = dir.Path("s.glb");
  const TRun run = RunProgram("--export-gltf '" + examples + "/Character.RIG' " + texture + "'" + out + "'");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<uint8_t> bytes = TTempDir::Read(out);
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");
  // A binary glTF file has a 12-byte header, then the first chunk's length at byte 12 and its type
  // at byte 16, so the JSON starts at byte 20. The length is little-endian: bytes 34 12 00 (hex)
  // give 0x1234, or 4660 characters. The fourth length byte is not read, which is enough below 16
  // MiB.
  const std::string jsonText(bytes.begin() + 20, bytes.begin() + 20 + (bytes[12] | bytes[13] << 8 | bytes[14] << 16));
  EXPECT_NE(jsonText.find("\"name\":\"Arms/Tag 0\""), std::string::npos);
  EXPECT_NE(jsonText.find("\"mimeType\":\"image/png\""), std::string::npos);

  const TRun de = RunProgram("--export-gltf '" + examples + "/Character.RIG' " + texture + "'" + german + "'",
                             "LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(de.ExitCode, 0) << de.Err;
  // Compared with the first export, so anything that varies between two runs would fail here too,
  // not just a decimal comma.
  EXPECT_EQ(TTempDir::Read(german), bytes);

  const TRun flat = RunProgram("--export-gltf --flat --piece 2 '" + examples + "/Character.RIG' " + texture + "'" +
                               dir.Path("flat.glb") + "'");
  EXPECT_EQ(flat.ExitCode, 0) << flat.Err;
  EXPECT_EQ(flat.Out, "Written in the flat form: it plays the pose approximately.\n");
  EXPECT_NE(TTempDir::Read(dir.Path("flat.glb")), bytes);

  const TRun skeleton = RunProgram("--export-gltf '" + examples + "/Character.sks' " + texture + "'" + sks + "'");
  EXPECT_EQ(skeleton.ExitCode, 0) << skeleton.Err;
  const std::vector<uint8_t> sksBytes = TTempDir::Read(sks);
  // The skeleton file brings no tags, so the JSON must have no animations entry; the whole file is
  // searched, binary part included.
  EXPECT_EQ(std::string(sksBytes.begin(), sksBytes.end()).find("animations"), std::string::npos);

  // each failure names its file, and writes nothing
  const std::string rig = examples + "/Character.RIG", bmp = examples + "/Character.bmp";
  const std::string notRig = dir.Path("text.RIG"), glb = dir.Path("x.glb");
  dir.Write(notRig, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  // Every row holds the complete standard error text, compared exactly. The third row fails on the
  // output side: its directory "no" does not exist.
  const struct {
    std::string model, texture, out, err;
  } failures[] = {
      {dir.Path("none.RIG"), bmp, glb, "MarloModel: " + dir.Path("none.RIG") + ": File not found\n"},
      {rig, dir.Path("none.bmp"), glb,
       "MarloModel: Cannot read the bitmap file \"" + dir.Path("none.bmp") + "\": File not found\n"},
      {rig, bmp, dir.Path("no/x.glb"), "MarloModel: " + dir.Path("no/x.glb") + ": File not found\n"},
      {examples + "/Character.MSH", bmp, glb,
       "MarloModel: " + examples +
           "/Character.MSH: a skeleton (sks) or model (RIG) file is needed, not a mesh: the modeller makes one "
           "from it\n"},
      {bmp, bmp, glb, "MarloModel: " + bmp + ": a skeleton (sks) or model (RIG) file is needed\n"},
      {notRig, bmp, glb, "MarloModel: " + notRig + ": Wrong MarloEngine Model file!\n"},
  };
  for (const auto& f : failures) {
    const TRun failed = RunProgram("--export-gltf '" + f.model + "' '" + f.texture + "' '" + f.out + "'");
    EXPECT_EQ(failed.ExitCode, 1) << f.err;
    EXPECT_EQ(failed.Out, "") << f.err;
    EXPECT_EQ(failed.Err, f.err);
    // Most rows share one output path, so checking after each run pins a stray file on the row
    // that left it.
    EXPECT_FALSE(std::filesystem::exists(f.out)) << f.err;
  }

  const TRun usage = RunProgram("--export-gltf a.RIG");
  EXPECT_EQ(usage.ExitCode, 2);
  EXPECT_NE(usage.Err.find(UsageText()), std::string::npos);
}

// A file-size limit makes writes fail instead of ending the program: the usage
// text is cut at the limit and the program still ends normally.
TEST(CommandLine, AFileSizeLimitDoesNotKillTheProgram) {
  // The limit is in bytes, passes on to the program, and holds for regular files, which is what
  // RunProgram redirects output to. Exceeding it raises SIGXFSZ, whose default action ends the
  // process, so exit code 0 shows the signal did not do so.
  const TRun limited = RunProgram("--help", "prlimit --fsize=16");
  EXPECT_EQ(limited.ExitCode, 0);
  EXPECT_EQ(limited.Out, UsageText().substr(0, 16));
}

// The check answers without a display: 0 for a clean rig, 1 with the report
// for one with problems, 2 for a file that cannot be read or is of another kind.
TEST(CommandLine, CheckExitCodes) {
  TTempDir dir;
  TAnimData faulty;
  faulty = SmallAnim();  // bone 1 has no link and no body part; tag 1 no key frame
  const std::string faultyPath = dir.Path("small.RIG");
  dir.Write(faultyPath, EncodeRig(faulty));

  TMesh mesh;
  TSkeleton skel;
  rigbuilder::SplitRig(rigbuilder::MakeRig(SmallRig()), mesh, skel);
  skel.BoneCount = 1;  // bone 0 alone links 0 and 2; vertex 1 goes to it too
  skel.SetLinks(0, std::vector<uint16_t>{0, 1, 2});
  const std::string cleanPath = dir.Path("clean.sks");
  dir.Write(cleanPath, EncodeSks(TRig(mesh, skel)));
  const std::string notRig = dir.Path("text.RIG");
  dir.Write(notRig, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  const std::string truncated = dir.Path("cut.RIG");
  std::vector<uint8_t> cut = EncodeRig(faulty);
  // Half of a valid file: the beginning is right and the data runs out, unlike text.RIG, which is
  // wrong from its first byte.
  cut.resize(cut.size() / 2);
  dir.Write(truncated, cut);

  const TRun found = RunProgram("--check '" + faultyPath + "'");
  EXPECT_EQ(found.ExitCode, 1);
  TAnimData again;
  again = SmallAnim();
  // The expected report is built in memory from a fresh SmallAnim, without a file, so a value
  // altered by encoding or reading shows up as a difference. The literal line below guards against
  // both reports being wrong alike.
  EXPECT_EQ(found.Out, RigReportText(CheckRig(RigTablesOf(again))));
  EXPECT_NE(found.Out.find("Bones in no body part: 1 (bone 1)"), std::string::npos) << found.Out;
  EXPECT_EQ(found.Err, "");
  const TRun fileFirst = RunProgram("'" + faultyPath + "' --check");
  EXPECT_EQ(fileFirst.ExitCode, 1);
  EXPECT_EQ(fileFirst.Out, found.Out);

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
  EXPECT_EQ(missing.Err, "MarloModel: " + dir.Path("missing.sks") + ": File not found\n");
}

}  // namespace

// The load, save and import commands with their dialogs (files/CellFileFlows,
// modeller/ModellerFiles, animate/AnimationFiles), on the real files: the formats'
// own rules are the readers' and writers' tests' business.
#include "animate/AnimationFiles.h"
#include "modeller/ModellerFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <unistd.h>

#include "files/CellFile.h"
#include "files/MshFile.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/Errors.h"
#include "support/CellChecks.h"
#include "support/Hex.h"
#include "support/MeshSentinel.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using cellchecks::DiffAnim;
using cellchecks::DiffMeshes;
using cellchecks::DiffSkeletons;

// MARLO_EXAMPLES must expand to a string literal naming the examples folder without a closing
// slash, since the test that uses it appends "/Character.MSH" itself.
const std::string kExamples = MARLO_EXAMPLES;


// googletest builds a new fixture for each test, so every SksSave test starts with its own folder,
// a fresh small rig, an empty dialog log and an empty file name. The empty name matters: it makes
// a plain save open the file dialog instead of writing at once.
class SksSave : public ::testing::Test {
 protected:
  TTempDir dir;
  TRig rig = rigbuilder::MakeRig(SmallRig());
  ScriptedDialogs dialogs;
  std::string fileName;
};

// The answers that must be refused come first: nothing typed, trailing letters, an exponent
// without digits, zero, a negative height, 1e39 (beyond the largest float, about 3.4e38) and the
// dialog's default. The closing "2" is the one that ends the loop.
TEST(MshImport, WorkedExampleWithRepeatedPrompt) {
  const TTempFile file("3 0 0\n0 0 2\n2 0 4\n4 3 6\n");
  ScriptedDialogs dialogs;
  // Cancel answers the empty default, which asks again as well
  dialogs.InputAnswers = {"", "12abc", "1e", "0", "-3", "1e39", ScriptedDialogs::DefaultMarker, "2"};
  // The mesh starts with other contents, so the checks below also show that an import replaces
  // what was there before.
  TMesh mesh = Sentinel();
  const float maxHeight = ImportMesh(file.Path(), mesh, dialogs, 532);
  EXPECT_EQ(maxHeight, 2.0f);
  // The stored scale is the last argument over the typed height: 532 / 2 = 266.
  EXPECT_EQ(mesh.Scale, 266.0f);
  // Heights run from 2 to 6, so the factor is 2 / (6 - 2) = 0.5 and z is counted from the lowest
  // vertex. x and y are centred on the average of the vertices, not on the middle of their range:
  // y averages (0 + 0 + 3) / 3 = 1, so 0 becomes -0.5 and 3 becomes 1. The middle, 1.5, would give
  // -0.75 and 0.75.
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{-1, -0.5f, 0}, {0, -0.5f, 1}, {1, 1, 2}}));
  EXPECT_TRUE(dialogs.InputAnswers.empty());
  // Eight answers, eight prompts: each refusal asks again with the same box and shows no separate
  // error message.
  ASSERT_EQ(dialogs.Log.size(), 8u);
  for (const auto& shown : dialogs.Log) {
    EXPECT_EQ(shown.Kind, "InputBox");
    EXPECT_EQ(shown.Caption, "Scale");
    EXPECT_EQ(shown.Text, "Enter MaxHeight");
  }
}

// With no z range there is nothing to divide the typed height by, so the vertices are only moved.
// In the first case x averages 2 and y averages 6, which gives -1 and 1 on both axes, and z drops
// from 3 to 0.
TEST(MshImport, FlatOrEmptyMeshIsNotScaled) {
  struct {
    std::string text;
    std::vector<TVec3> expected;
  } const cases[] = {
      {"2 0 0\n1 5 3\n3 7 3\n", {{-1, -1, 0}, {1, 1, 0}}},
      {"0 0 0\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TTempFile file(c.text);
    ScriptedDialogs dialogs;
    // Exponent notation with a capital E is a valid answer and reads as 180.
    dialogs.InputAnswers = {"1.8E2"};
    TMesh mesh;
    EXPECT_EQ(ImportMesh(file.Path(), mesh, dialogs, 532), 180.0f);
    EXPECT_EQ(mesh.Vertices, c.expected);
    // The scale follows from the typed height alone, so it is set even when the mesh is flat or
    // has no vertices.
    EXPECT_EQ(mesh.Scale, 532.0f / 180.0f);
  }
}

TEST(MshImport, NoHeightMakesTheModelVanish) {
  // a z range of one subnormal step would scale every vertex to infinity
  const TTempFile subnormal("2 0 0\n0 0 0\n2 0 1e-45\n");
  ScriptedDialogs dialogs;
  dialogs.InputAnswers = {"180"};
  TMesh mesh;
  // The typed 180 is an ordinary height; the trouble lies in the file. 1e-45 is stored as the
  // smallest float, about 1.4e-45, and 180 divided by that is far above the float range.
  EXPECT_EQ(ImportMesh(subnormal.Path(), mesh, dialogs, 532), 180.0f);
  for (const TVec3& v : mesh.Vertices) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    // Unscaled, the two x values 0 and 2 are centred to -1 and 1. A limit of 2 therefore fails as
    // soon as a huge factor gets through, even a finite one.
    EXPECT_LT(std::fabs(v.x), 2.0f);
  }
  EXPECT_TRUE(std::isfinite(mesh.Scale));

  const TTempFile normal("3 0 0\n0 0 2\n2 0 4\n4 3 6\n");
  ScriptedDialogs again;
  // 1e-40 is positive and fits a float, yet 532 / 1e-40 does not, so the prompt must refuse it
  // too. The log of two entries below proves the second question.
  again.InputAnswers = {"1e-40", "2"};
  TMesh scaled;
  EXPECT_EQ(ImportMesh(normal.Path(), scaled, again, 532), 2.0f);
  EXPECT_EQ(again.Log.size(), 2u);
  EXPECT_EQ(scaled.Scale, 266.0f);
}

// The file has to be read and accepted before the height is asked for and before the mesh is
// touched. Asking first would trouble the user over a file that cannot be used.
TEST(MshImport, UnreadableOrRefusedFileLeavesTheMeshAndAsksNothing) {
  ScriptedDialogs dialogs;
  TMesh mesh = Sentinel();
  try {
    const TTempFile file("");
    // The path goes on below a regular file, so it cannot exist whatever else lies in the
    // temporary folder.
    ImportMesh(file.Path() + "/missing.MSH", mesh, dialogs, 532);
    ADD_FAILURE() << "opened";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
  // The header promises three vertices, but no rows follow it.
  const TTempFile broken("3 1 3\n");
  EXPECT_THROW(ImportMesh(broken.Path(), mesh, dialogs, 532), TFormatError);
  // One check serves both failures, because the same mesh was passed to both calls.
  ExpectSentinel(mesh);
  EXPECT_TRUE(dialogs.Log.empty());
}

TEST(Example, CharacterImportsAtTheTypedHeight) {
  ScriptedDialogs dialogs;
  dialogs.InputAnswers = {"180"};
  TMesh mesh;
  EXPECT_EQ(ImportMesh(kExamples + "/Character.MSH", mesh, dialogs, 532), 180.0f);
  float lo = mesh.Vertices[0].z, hi = lo;
  for (const TVec3& v : mesh.Vertices) {
    lo = std::min(lo, v.z);
    hi = std::max(hi, v.z);
  }
  // The lowest vertex is subtracted from itself, which gives exactly 0. The top has gone through a
  // scaling and may be off by rounding, hence the tolerance below.
  EXPECT_EQ(lo, 0.0f);
  EXPECT_NEAR(hi, 180.0f, 1e-3);
}

TEST(SksFile, LoadThenSaveGivesTheSameBytes) {
  TTempDir dir;
  const std::string path = dir.Path("model.sks");
  // junk in every byte the readers ignore: a (third index, 0) cell's second half,
  // a single value's bytes 2-3, bytes 1 and 3 of the body part cell, a byte count's
  // bytes 1-3, chunk padding; saving writes them as 0
  std::vector<uint8_t> withJunk = SmallModelSks();
  // The expected bytes are copied before any junk goes in, so the file on disk and the expected
  // result differ in exactly the bytes set below.
  const std::vector<uint8_t> clean = withJunk;
  // The format is addressed in cells of four bytes: junk(3, 2) sets byte 3 * 4 + 2 = 14.
  auto junk = [&](size_t cell, int byte) { withJunk[cell * 4 + byte] = 0xEE; };
  junk(3, 2), junk(3, 3);     // T's second value
  junk(14, 2);                // the triangle's (c, 0)
  junk(34, 3);                // bone 0's (LinkCount, body part in byte 2)
  junk(35, 2);                // bone 0's first link
  junk(42, 1), junk(42, 3);   // the body part count
  junk(45, 1), junk(45, 3);   // "Arm"'s last, empty chunk
  TTempDir::Write(path, withJunk);

  TRig rig;
  float maxHeight = 0;
  std::string fileName;
  ScriptedDialogs dialogs;
  ASSERT_TRUE(LoadSkeletonFile(path, rig, maxHeight, fileName, dialogs));
  EXPECT_EQ(fileName, path);
  // The name that loading stored in fileName is what sends this save straight back to the same
  // path.
  SaveMeshAndSkeleton(dialogs, rig, fileName);
  EXPECT_TRUE(dialogs.Log.empty()) << "a set file name is written without dialog or question";
  EXPECT_EQ(TTempDir::Read(path), clean);
}

TEST(SksFile, ARefusedFileChangesNothing) {
  TTempDir dir;
  TRig rig = rigbuilder::MakeRig(SmallRig());
  // SmallModelSks() is what this very rig encodes to, so without this change a load that wrongly
  // filled in the mesh would leave equal values and go unnoticed.
  rig.Mesh.Vertices[0].z = 7;
  const TRig before = rig;
  TAnimData anim;
  anim = SmallAnim();
  TAnimData animBefore;
  animBefore = SmallAnim();

  const std::vector<uint8_t> whole = SmallModelSks();
  std::vector<uint8_t> badLink = whole;
  // Cell 35 starts at byte 140, and setting its low byte to 3 is enough. With three vertices the
  // valid links are 0 to 2, so this is the first value out of range.
  badLink[35 * 4] = 3;  // bone 0's first link becomes vertex 3 of 3
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // empty: the wrong-magic message box
  } cases[] = {
      {"lower-case magic", Hex("03 73 6B 73 00 00 00 00"), ""},
      {"RIG magic", Hex("03 52 49 47 01 00 00 00 00 00 00 00"), ""},
      {"broken", badLink, "The file is damaged: bone 0 links mesh vertex 3, but there are only 3."},
      {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), "Read beyond end of file"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path("case.sks");
    TTempDir::Write(path, c.bytes);
    float maxHeight = 1;
    std::string fileName = "earlier.sks";
    ScriptedDialogs dialogs;
    // Both flags start as false, so a load that leaves by an exception, before its result is
    // assigned, also counts as not loaded.
    bool loaded1 = false, loaded2 = false;
    RunCommand(dialogs, [&] { loaded1 = LoadSkeletonFile(path, rig, maxHeight, fileName, dialogs); });
    RunCommand(dialogs, [&] { loaded2 = LoadSkinnedSkeleton(path, anim, dialogs); });
    const std::string expected = *c.message ? c.message : "Wrong Skinned Skeleton file!";
    // The same file goes through the modeller's and the animation's loader, and each must show the
    // same text once.
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{expected, expected})) << c.name;
    EXPECT_FALSE(loaded1 || loaded2) << c.name;
    EXPECT_EQ(fileName, "earlier.sks") << c.name;
    EXPECT_EQ(maxHeight, 1.0f) << c.name;
    EXPECT_EQ(DiffMeshes(rig.Mesh, before.Mesh), "") << c.name;
    EXPECT_EQ(DiffSkeletons(rig.Skeleton, before.Skeleton), "") << c.name;
    EXPECT_EQ(cellchecks::DiffAnim(anim, animBefore), "") << c.name;
  }
}

// A plain save asks only when the chosen file holds at least one cell of four bytes: three bytes
// are overwritten silently, four bring up the question. Answering No leaves both the file and the
// bound name as they were.
TEST_F(SksSave, OverwriteQuestionTable) {
  struct Case {
    const char* name;
    int existingBytes;  // -1: no file
    std::optional<bool> answer;
    bool written;
  } cases[] = {
      {"new file", -1, std::nullopt, true},     {"empty file", 0, std::nullopt, true},
      {"three bytes", 3, std::nullopt, true},   {"one cell, Yes", 4, true, true},
      {"one cell, No", 4, false, false},        {"longer, No", 41, false, false},
  };
  for (const Case& c : cases) {
    ScriptedDialogs d;
    std::string name;
    const std::string path = dir.Path(std::string(c.name) + ".sks");
    // The -1 for a missing file must not reach the vector's size, where it would turn into a huge
    // unsigned number.
    const std::vector<uint8_t> old(c.existingBytes < 0 ? 0 : c.existingBytes, 0x11);
    if (c.existingBytes >= 0) TTempDir::Write(path, old);
    d.SaveAnswers.push_back(dir.Path(c.name));  // the extension rule adds ".sks"
    if (c.answer) d.YesNoAnswers.push_back(*c.answer);
    SaveMeshAndSkeleton(d, rig, name);
    ASSERT_GE(d.Log.size(), 1u) << c.name;
    EXPECT_EQ(d.Log[0].Kind, "SaveFile");
    EXPECT_EQ(d.Log[0].Text, "SKinned Skeleton *.SKS|*.sks");
    if (c.answer) {
      ASSERT_EQ(d.Log.size(), 2u) << c.name;
      EXPECT_EQ(d.Log[1].Kind, "YesNo");
      EXPECT_EQ(d.Log[1].Text, "Overwrite existing file?");
      EXPECT_EQ(d.Log[1].Caption, "Save");
    } else {
      EXPECT_EQ(d.Log.size(), 1u) << c.name << ": no question for a file below one cell";
    }
    // The name is bound with its extension added, and only if the save goes ahead.
    EXPECT_EQ(name, c.written ? path : "") << c.name;
    EXPECT_EQ(TTempDir::Read(path), c.written ? SmallModelSks() : old) << c.name;
  }
}

// Both commands are cancelled in turn on an empty name. Neither may bind a name or leave a file in
// the folder.
TEST_F(SksSave, CancelWritesNothing) {
  dialogs.SaveAnswers.push_back(std::nullopt);
  SaveMeshAndSkeleton(dialogs, rig, fileName);
  dialogs.SaveAnswers.push_back(std::nullopt);
  SaveMeshAndSkeletonAs(dialogs, rig, fileName);
  EXPECT_EQ(fileName, "");
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(SksSave, SaveAsRebindsAndOverwritesWithoutAQuestion) {
  const std::string first = dir.Path("first.sks"), second = dir.Path("second.sks");
  fileName = first;
  // 64 bytes is well above the one-cell limit, so a plain save to this file would have asked
  // first.
  TTempDir::Write(second, std::vector<uint8_t>(64, 0x22));
  dialogs.SaveAnswers.push_back(dir.Path("second"));
  SaveMeshAndSkeletonAs(dialogs, rig, fileName);
  EXPECT_EQ(fileName, second);
  // The single log entry is the file dialog itself.
  EXPECT_EQ(dialogs.Log.size(), 1u);
  EXPECT_EQ(TTempDir::Read(second), SmallModelSks());
  // The earlier name was bound but never written. Had the save gone to it instead of the new
  // choice, the file would exist now.
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST_F(SksSave, AFailedWriteShowsItsTextKeepsTheNameAndTheOldFile) {
  // the chosen name is a folder: the file name is set before the write fails
  const std::string folder = dir.Path("model.sks");
  std::filesystem::create_directory(folder);
  dialogs.SaveAnswers.push_back(folder);
  EXPECT_FALSE(RunCommand(dialogs, [&] { SaveMeshAndSkeleton(dialogs, rig, fileName); }));
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"File access denied"});
  EXPECT_EQ(fileName, folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The folder listing also shows that the failed save left no partly written file beside its
  // target.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"model.sks"});
}

// Each count is tried at 65536, one more than the largest 16-bit number. The check has to come
// before the dialog, so that nobody picks a name for a save that cannot succeed.
TEST_F(SksSave, AMeshTheFormatCannotHoldIsRefusedBeforeAnyDialog) {
  struct Case {
    const char* name;
    // Each function raises a count together with its arrays, so the mesh stays consistent and its
    // size is the only reason for refusal.
    std::function<void(TMesh&)> grow;
    const char* message;
  } cases[] = {
      {"vertices",
       [](TMesh& m) { m.VertexCount = 65536, m.Vertices.resize(65536); },
       "The mesh has more than 65535 vertices and cannot be saved."},
      {"texture vertices",
       [](TMesh& m) { m.TexVertexCount = 65536, m.TexVertices.resize(65536); },
       "The mesh has more than 65535 texture vertices and cannot be saved."},
      {"triangles",
       [](TMesh& m) { m.FaceCount = 65536, m.Faces.resize(65536), m.TexFaces.resize(65536); },
       "The mesh has more than 65535 triangles and cannot be saved."},
  };
  for (const Case& c : cases) {
    TRig big = rig;
    c.grow(big.Mesh);
    ScriptedDialogs d;
    std::string name;
    EXPECT_FALSE(RunCommand(d, [&] { SaveMeshAndSkeleton(d, big, name); })) << c.name;
    // An unbound name would lead to the dialog and a bound one straight to writing, so the refusal
    // is tested on both ways in.
    std::string boundName = dir.Path("bound.sks");
    EXPECT_FALSE(RunCommand(d, [&] { SaveMeshAndSkeleton(d, big, boundName); })) << c.name;
    EXPECT_EQ(d.Messages(), (std::vector<std::string>{c.message, c.message})) << c.name;
    EXPECT_EQ(d.Log.size(), 2u) << c.name << ": no file dialog";
    EXPECT_EQ(name, "");
    EXPECT_TRUE(dir.Names().empty()) << c.name;
  }
  // 65535 of each is the largest model the format holds
  TRig limit = rig;
  TMesh& m = limit.Mesh;
  // Only the mesh is replaced; the small rig's skeleton stays, and its links to the first few
  // vertices remain valid among 65535.
  m = TMesh{};
  m.VertexCount = m.TexVertexCount = m.FaceCount = 65535;
  m.Vertices.resize(65535);
  m.TexVertices.resize(65535);
  m.Faces.resize(65535);
  m.TexFaces.resize(65535);
  TRig back;
  float maxHeight = 0;
  // Reading the model back catches a count that wrapped or was cut off in the encoding, which a
  // successful save alone would not reveal.
  ASSERT_TRUE(ParseSkeletonFile(EncodeSks(limit), back, maxHeight));
  EXPECT_EQ(back.Mesh.VertexCount, 65535);
  EXPECT_EQ(back.Mesh.FaceCount, 65535);
  EXPECT_EQ(back.Mesh.TexVertexCount, 65535);
}

TEST(RigFile, LoadThenSaveGivesTheSameBytes) {
  TTempDir dir;
  const std::string path = dir.Path("hero.RIG");
  TAnimData original;
  original = SmallAnim();
  const std::vector<uint8_t> bytes = EncodeRig(original);
  TTempDir::Write(path, bytes);

  TAnimData anim;
  ScriptedDialogs dialogs;
  ASSERT_TRUE(LoadModelFile(path, anim, dialogs));
  std::string modelFileName = path;  // as the animation window keeps it after opening a RIG file
  // Emptying the file first proves that the save wrote it. Otherwise the bytes from the setup
  // would satisfy the comparison even if nothing had been saved.
  TTempDir::Write(path, {});
  SaveModel(dialogs, anim, modelFileName);
  EXPECT_TRUE(dialogs.Log.empty());
  EXPECT_EQ(TTempDir::Read(path), bytes);
}

// The loaders are called directly, without RunCommand, so the wrong-magic box comes from the
// loaders themselves, which then return false.
TEST(RigFile, WrongMagicInEitherDirection) {
  TTempDir dir;
  const std::string sksPath = dir.Path("model.sks"), rigPath = dir.Path("model.RIG");
  TTempDir::Write(sksPath, rigbuilder::SksOf(SmallRig()));
  TAnimData sample;
  sample = SmallAnim();
  TTempDir::Write(rigPath, EncodeRig(sample));

  TAnimData anim;
  // A marker value: it must survive both refused loads, just as the model pointer must stay empty.
  anim.ScriptIdentifier = "kept";
  ScriptedDialogs dialogs;
  EXPECT_FALSE(LoadModelFile(sksPath, anim, dialogs));
  EXPECT_FALSE(LoadSkinnedSkeleton(rigPath, anim, dialogs));
  EXPECT_EQ(dialogs.Messages(),
            (std::vector<std::string>{"Wrong MarloEngine Model file!", "Wrong Skinned Skeleton file!"}));
  EXPECT_FALSE(anim.SkinnedModel);
  EXPECT_EQ(anim.ScriptIdentifier, "kept");
}

// Tag lengths and key frame times must lie within 0 to 65535 ms. A length of -1 gets its own
// message, as cutting it to 16 bits would silently store 65535. The last case holds its body part
// name in Latin-1, where byte C4 is one letter, while the message must carry the same letter as
// the two UTF-8 bytes C3 84.
TEST(RigFile, TimesTheFormatCannotHoldAreRefusedBeforeAnyDialog) {
  struct Case {
    const char* name;
    std::function<void(TAnimData&)> spoil;
    const char* message;
  } cases[] = {
      {"tag length", [](TAnimData& a) { a.Tag(0, 1)->Duration = 65536; },
       "Tag 1 of body part \"Arm\" is longer than 65535 ms and cannot be saved."},
      {"key frame time", [](TAnimData& a) { a.Tag(0, 0)->KeyFrames[1].Time = 70000; },
       "Tag 0 of body part \"Arm\" has a key frame after 65535 ms and cannot be saved."},
      {"negative length", [](TAnimData& a) { a.Tag(0, 1)->Duration = -1; },
       "Tag 1 of body part \"Arm\" has a negative length and cannot be saved."},
      {"Latin-1 body part name",
       [](TAnimData& a) { a.SkinnedModel->Skeleton.BodyPartNames[0 + 1] = "\xC4rm", a.Tag(0, 1)->Duration = 100000; },
       "Tag 1 of body part \"\xC3\x84rm\" is longer than 65535 ms and cannot be saved."},
  };
  TTempDir dir;
  for (const Case& c : cases) {
    // Each case spoils its own fresh sample, so one bad time cannot hide behind the message of an
    // earlier case.
    TAnimData anim;
    anim = SmallAnim();
    c.spoil(anim);
    ScriptedDialogs dialogs;
    std::string name;
    EXPECT_FALSE(RunCommand(dialogs, [&] { SaveModel(dialogs, anim, name); }));
    // As with the skeleton files, a bound name skips the dialog, so the refusal must hold there as
    // well and must not create the file.
    std::string bound = dir.Path("bound.RIG");
    EXPECT_FALSE(RunCommand(dialogs, [&] { SaveModel(dialogs, anim, bound); }));
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{c.message, c.message})) << c.name;
    EXPECT_EQ(dialogs.Log.size(), 2u) << c.name;
    EXPECT_TRUE(dir.Names().empty()) << c.name;
  }
}

// Unlike the skeleton save, which overwrites files below one cell silently, this one asks even
// about an empty file.
TEST(RigFile, SaveModelAsksForAnyExistingFile) {
  TTempDir dir;
  TAnimData anim;
  anim = SmallAnim();
  const std::vector<uint8_t> bytes = EncodeRig(anim);
  struct Case {
    const char* name;
    bool exists;
    std::optional<bool> answer;
    bool written;
  } cases[] = {
      {"new", false, std::nullopt, true},
      {"empty, Yes", true, true, true},
      {"empty, No", true, false, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".RIG");
    if (c.exists) TTempDir::Write(path, {});
    ScriptedDialogs dialogs;
    dialogs.SaveAnswers.push_back(dir.Path(c.name));
    if (c.answer) dialogs.YesNoAnswers.push_back(*c.answer);
    std::string name;
    SaveModel(dialogs, anim, name);
    ASSERT_EQ(dialogs.Log.size(), c.answer ? 2u : 1u) << c.name;
    EXPECT_EQ(dialogs.Log[0].Text, "MarloEngine models *.RIG|*.RIG");
    if (c.answer) {
      EXPECT_EQ(dialogs.Log[1].Text, "Overwrite existing file?");
      EXPECT_EQ(dialogs.Log[1].Caption, "Save");
    }
    EXPECT_EQ(name, c.written ? path : "") << c.name;
    // After a No the file must still be there as it was, with no bytes in it.
    EXPECT_EQ(TTempDir::Read(path), c.written ? bytes : std::vector<uint8_t>{}) << c.name;
  }
  // Cancelling the file dialog must leave the name unbound.
  ScriptedDialogs dialogs;
  dialogs.SaveAnswers.push_back(std::nullopt);
  std::string name;
  SaveModel(dialogs, anim, name);
  EXPECT_EQ(name, "");
}

TEST(RigFile, AFailedWriteKeepsTheNameAndTheOldFile) {
  TTempDir dir;
  TAnimData anim;
  anim = SmallAnim();
  // A regular file stands where the chosen path needs a folder, so the write fails whatever rights
  // the user has.
  TTempDir::Write(dir.Path("file"), {1, 2, 3, 4});
  ScriptedDialogs dialogs;
  const std::string through = dir.Path("file/hero");
  dialogs.SaveAnswers.push_back(through);
  std::string name;
  EXPECT_FALSE(RunCommand(dialogs, [&] { SaveModel(dialogs, anim, name); }));
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"File not found"});
  // The name, extension included, is bound before the write is tried and is not taken back when it
  // fails.
  EXPECT_EQ(name, through + ".RIG");
  EXPECT_EQ(TTempDir::Read(dir.Path("file")), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"file"});
}

}  // namespace

#include "files/SksFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "files/CellFile.h"
#include "platform/Errors.h"
#include "support/CellChecks.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using cellchecks::DiffMeshes;
using cellchecks::DiffSkeletons;

// The error a parse ends with, as "io: text" or "format: text"; "accepted" or
// "wrong magic" when it ends without one.
template <class Parse>
std::string Outcome(Parse parse) {
  try {
    return parse() ? "accepted" : "wrong magic";
  } catch (const TIoError& e) {
    return std::string("io: ") + e.what();
  } catch (const TFormatError& e) {
    return std::string("format: ") + e.what();
  }
}

// The targets are reused: whether a parse is accepted does not depend on them, and
// the skeleton's fixed tables are large.
std::string ModellerOutcome(const std::vector<uint8_t>& bytes) {
  static TMesh mesh;
  static TSkeleton skel;
  float height = 0;
  return Outcome([&] { return ParseSkeletonFile(bytes, mesh, skel, height); });
}

std::string AnimationOutcome(const std::vector<uint8_t>& bytes) {
  static TAnimData anim;
  return Outcome([&] { return ParseSkinnedSkeleton(bytes, anim); });
}

TEST(SksFile, WritesTheKnownTablesCellByCell) {
  TMesh mesh;
  TSkeleton skel;
  MakeSmallModel(mesh, skel);
  EXPECT_EQ(EncodeSks(mesh, skel), SmallModelSks());
}

TEST(SksFile, AnEmptyModelIsSixCells) {
  TMesh mesh;
  mesh.Scale = 1.0f;
  TSkeleton skel;
  EXPECT_EQ(EncodeSks(mesh, skel), Hex("03 53 4B 53 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST(SksFile, ModellerReaderFillsTheTables) {
  TMesh expectedMesh, mesh;
  TSkeleton expectedSkel, skel;
  MakeSmallModel(expectedMesh, expectedSkel);
  // leftovers of an earlier model must not survive the load
  skel.BoneCount = 5;
  skel.Bones[4] = {1, 1, 1, {9}};
  skel.BoneBodyPart[4] = 3;
  skel.BodyPartNames[2] = "Leg";
  float maxHeight = 0;
  ASSERT_TRUE(ParseSkeletonFile(SmallModelSks(), mesh, skel, maxHeight));
  EXPECT_EQ(DiffMeshes(mesh, expectedMesh), "");
  EXPECT_EQ(DiffSkeletons(skel, expectedSkel), "");
  EXPECT_EQ(skel.Bones[4].LinkCount, 0);
  EXPECT_EQ(skel.BoneBodyPart[4], 0);
  EXPECT_EQ(skel.BodyPartNames[2], "");
  EXPECT_EQ(maxHeight, 2.0f);

  // MaxHeight is raised to the largest z, never lowered
  maxHeight = 10.0f;
  ASSERT_TRUE(ParseSkeletonFile(SmallModelSks(), mesh, skel, maxHeight));
  EXPECT_EQ(maxHeight, 10.0f);
}

TEST(SksFile, AnimationReaderFillsTheSkinnedModel) {
  TAnimData anim;
  anim.TagCounts[3] = 2;
  anim.Tag(3, 1) = std::make_unique<TTag>();
  anim.ScriptIdentifier = "kept";
  ASSERT_TRUE(ParseSkinnedSkeleton(SmallModelSks(), anim));
  ASSERT_TRUE(anim.SkinnedModel);
  const SkinnedMesh& m = *anim.SkinnedModel;
  EXPECT_EQ(m.VertexCount, 3);
  EXPECT_EQ(m.FaceCount, 1);
  EXPECT_EQ(m.TexVertexCount, 3);
  EXPECT_EQ(m.Scale, 2.0f);
  EXPECT_EQ(m.TexFaces[0], (TFace{2, 1, 0}));
  EXPECT_EQ(m.SkelVertexCount, 2);
  ASSERT_EQ(m.BoneCount, 3);
  EXPECT_EQ(m.Bones[0].Links, (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(m.BoneAngles, std::vector<TBoneAngles>(3));
  EXPECT_EQ(m.PosedVertices.size(), 3u);
  EXPECT_EQ(anim.AnimMaxHeight, 2.0f);
  EXPECT_EQ(anim.AnimBodyPartCount, 1);
  EXPECT_EQ(anim.AnimBodyPartNames[0], "Arm");
  EXPECT_EQ((std::vector<int>{anim.AnimBoneBodyPart[0], anim.AnimBoneBodyPart[1], anim.AnimBoneBodyPart[2]}),
            (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(anim.TagCounts[3], 0);
  EXPECT_FALSE(anim.Tag(3, 1));
  EXPECT_EQ(anim.ScriptIdentifier, "kept") << "the identifier is the window's question";
}

TEST(SksFile, AnimationMaxHeightIsZeroForAModelBelowTheGround) {
  TMesh mesh;
  TSkeleton skel;
  mesh.VertexCount = 2;
  mesh.Vertices = {{0, 0, -3}, {0, 0, -1}};
  TAnimData anim;
  anim.AnimMaxHeight = 5;
  ASSERT_TRUE(ParseSkinnedSkeleton(EncodeSks(mesh, skel), anim));
  EXPECT_EQ(anim.AnimMaxHeight, 0.0f);
}

TEST(SksFile, EveryTruncationIsReadBeyondEndOfFile) {
  const std::vector<uint8_t> whole = SmallModelSks();
  for (size_t size = 0; size < whole.size(); ++size) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + size);
    EXPECT_EQ(ModellerOutcome(part), "io: Read beyond end of file") << size;
    EXPECT_EQ(AnimationOutcome(part), "io: Read beyond end of file") << size;
  }
  // cells after the last name are never read
  std::vector<uint8_t> longer = whole;
  longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
  EXPECT_EQ(ModellerOutcome(longer), "accepted");
  EXPECT_EQ(AnimationOutcome(longer), "accepted");
}

// A small SKS file built from its values, so that one value can be made wrong.
struct TSksFixture {
  uint16_t V = 3, F = 1, T = 1, S = 2, B = 1;
  TFace face{0, 1, 2}, texFace{0, 0, 0};
  uint16_t start = 0, end = 1, linkCount = 1, link = 2;
  uint8_t bodyPart = 1, P = 1;
  int32_t nameCount = 1;
  int cellsCut = 0;

  std::vector<uint8_t> Bytes() const {
    TCellWriter w;
    w.WriteCell(kSksMagic);
    w.WriteFloat(1);
    w.WritePair(V, F);
    w.WritePair(T, 0);
    for (int i = 0; i < 3 * 3; ++i) w.WriteFloat(0);  // three vertices, whatever V says
    w.WritePair(face.a, face.b), w.WritePair(face.c, 0);
    for (int i = 0; i < 3; ++i) w.WriteFloat(0);  // one texture vertex
    w.WritePair(texFace.a, texFace.b), w.WritePair(texFace.c, 0);
    w.WritePair(S, B);
    for (int i = 0; i < 2 * 3; ++i) w.WriteFloat(0);
    w.WritePair(start, end);
    w.WritePair(linkCount, bodyPart);
    w.WritePair(link, 0);
    w.WriteByteCount(P);
    w.WriteCount(nameCount);
    w.WriteCell(PackChunk("Leg"));
    std::vector<uint8_t> bytes = w.TakeBytes();
    bytes.resize(bytes.size() - 4 * cellsCut);
    return bytes;
  }
};

TEST(SksFile, MalformedFilesAreRefusedWithWhatIsWrong) {
  const std::string eof = "io: Read beyond end of file";
  struct Case {
    const char* name;
    std::function<void(TSksFixture&)> spoil;
    std::string outcome;
  } cases[] = {
      {"the fixture itself", [](TSksFixture&) {}, "accepted"},
      {"triangle index", [](TSksFixture& f) { f.face.b = 3; },
       "format: The file is damaged: triangle 0 refers to vertex 3, but there are only 3."},
      {"texture triangle index", [](TSksFixture& f) { f.texFace.c = 1; },
       "format: The file is damaged: texture triangle 0 refers to texture vertex 1, but there are only 1."},
      {"bone start", [](TSksFixture& f) { f.start = 2; },
       "format: The file is damaged: bone 0 starts at skeleton vertex 2, but there are only 2."},
      {"bone end", [](TSksFixture& f) { f.end = 65535; },
       "format: The file is damaged: bone 0 ends at skeleton vertex 65535, but there are only 2."},
      {"link", [](TSksFixture& f) { f.link = 7; },
       "format: The file is damaged: bone 0 links mesh vertex 7, but there are only 3."},
      {"body part number", [](TSksFixture& f) { f.bodyPart = 2; },
       "format: The file is damaged: bone 0 belongs to body part 2, but there are only 1."},
      {"body part beyond none", [](TSksFixture& f) { f.P = 0, f.cellsCut = 2; },
       "format: The file is damaged: bone 0 belongs to body part 1, but there are only 0."},
      // counts beyond the end fail before their tables are allocated
      {"vertex count", [](TSksFixture& f) { f.V = 65535; }, eof},
      {"triangle count", [](TSksFixture& f) { f.F = 40000; }, eof},
      {"bone count", [](TSksFixture& f) { f.B = 65535; }, eof},
      {"link count", [](TSksFixture& f) { f.linkCount = 9; }, eof},
      {"body part count", [](TSksFixture& f) { f.P = 255; }, eof},
      {"name chunks", [](TSksFixture& f) { f.nameCount = 0x7FFFFFFF; }, eof},
      {"last cell missing", [](TSksFixture& f) { f.cellsCut = 1; }, eof},
  };
  for (const Case& c : cases) {
    TSksFixture fixture;
    c.spoil(fixture);
    const std::vector<uint8_t> bytes = fixture.Bytes();
    EXPECT_EQ(ModellerOutcome(bytes), c.outcome) << c.name;
    EXPECT_EQ(AnimationOutcome(bytes), c.outcome) << c.name;
  }
}

TEST(SksFile, ExtensionRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"model", "model.sks"},         {"model.sks", "model.sks"}, {"model.SKS", "model.SKS.sks"},
      {"modelsks", "modelsks"},       {"dir.sks/model", "dir.sks/model.sks"},
      {"ks", "ks.sks"},               {"", ".sks"},
  };
  for (const auto& [chosen, used] : cases) EXPECT_EQ(SksExtensionRule(chosen), used) << chosen;
}

TEST(SksFile, ThreeCharacterNameTakesThreeCellsAndABoneWithoutLinksTwo) {
  TMesh mesh;
  TSkeleton skel;
  skel.SkelVertexCount = 1;
  skel.BoneCount = 1;
  skel.BodyPartCount = 1;
  skel.BodyPartNames[1] = "Leg";
  const std::vector<uint8_t> bytes = EncodeSks(mesh, skel);
  // magic, scale, (V,F), (T,0), (S,B), 3 vertex floats, 2 bone cells, P, 3 name cells
  EXPECT_EQ(bytes.size(), 4u * (5 + 3 + 2 + 1 + 3));
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 12, bytes.end()), Hex("02 00 00 00 03 4C 65 67 00 00 00 00"));
}

}  // namespace

#include "files/SksFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <functional>
#include <limits>

#include "files/CellFile.h"
#include "platform/Errors.h"
#include "platform/WorkerPool.h"
#include "support/RigBuilder.h"
#include "support/CellChecks.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using cellchecks::DiffMeshes;
using cellchecks::DiffSkeletons;
using cellchecks::SameVec3s;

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
  static TRig rig;
  float height = 0;
  return Outcome([&] { return ParseSkeletonFile(bytes, rig, height); });
}

std::string AnimationOutcome(const std::vector<uint8_t>& bytes) {
  static TAnimData anim;
  return Outcome([&] { return ParseSkinnedSkeleton(bytes, anim); });
}

TEST(SksFile, WritesTheKnownTablesCellByCell) {
  EXPECT_EQ(EncodeSks(rigbuilder::MakeRig(SmallRig())), SmallModelSks());
}

TEST(SksFile, AnEmptyModelIsSixCells) {
  TRig rig;
  rig.Mesh.Scale = 1.0f;
  EXPECT_EQ(EncodeSks(rig), Hex("03 53 4B 53 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST(SksFile, ModellerReaderFillsTheTables) {
  const TRig expected = rigbuilder::MakeRig(SmallRig());
  TRig rig;
  TSkeleton& skel = rig.Skeleton;
  // leftovers of an earlier model must not survive the load
  skel.BoneCount = 5;
  rigbuilder::SetBone(skel, 4, {1, 1, {9}});
  skel.BoneBodyPart[4] = 3;
  skel.BodyPartNames[2] = "Leg";
  float maxHeight = 0;
  ASSERT_TRUE(ParseSkeletonFile(SmallModelSks(), rig, maxHeight));
  EXPECT_EQ(DiffMeshes(rig.Mesh, expected.Mesh), "");
  EXPECT_EQ(DiffSkeletons(skel, expected.Skeleton), "");
  ASSERT_EQ(skel.Bones.size(), size_t(TSkeleton::kTableSize)) << "the modeller's tables keep their size";
  EXPECT_EQ(skel.Bones[4].LinkCount, 0);
  EXPECT_EQ(skel.BoneBodyPart[4], 0);
  EXPECT_EQ(skel.BodyPartNames[2], "");
  EXPECT_EQ(maxHeight, 2.0f);

  // MaxHeight is raised to the largest z, never lowered
  maxHeight = 10.0f;
  ASSERT_TRUE(ParseSkeletonFile(SmallModelSks(), rig, maxHeight));
  EXPECT_EQ(maxHeight, 10.0f);
}

TEST(SksFile, AnimationReaderFillsTheSkinnedModel) {
  TAnimData anim;
  anim.TagCounts[3] = 2;
  anim.Tag(3, 1).emplace();
  anim.ScriptIdentifier = "kept";
  ASSERT_TRUE(ParseSkinnedSkeleton(SmallModelSks(), anim));
  ASSERT_TRUE(anim.SkinnedModel);
  const TRig& m = *anim.SkinnedModel;
  EXPECT_EQ(m.Mesh.VertexCount, 3);
  EXPECT_EQ(m.Mesh.FaceCount, 1);
  EXPECT_EQ(m.Mesh.TexVertexCount, 3);
  EXPECT_EQ(m.Mesh.Scale, 2.0f);
  EXPECT_EQ(m.Mesh.TexFaces[0], (TFace{2, 1, 0}));
  EXPECT_EQ(m.Skeleton.SkelVertexCount, 2);
  ASSERT_EQ(m.Skeleton.BoneCount, 3);
  EXPECT_EQ(rigbuilder::LinksOf(m.Skeleton, 0), (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(anim.Pose.BoneAngles, std::vector<TBoneAngles>(3));
  EXPECT_EQ(anim.Pose.PosedVertices.size(), 3u);
  EXPECT_EQ(anim.AnimMaxHeight, 2.0f);
  EXPECT_EQ(anim.SkinnedModel->Skeleton.BodyPartCount, 1);
  EXPECT_EQ(anim.SkinnedModel->Skeleton.BodyPartNames[0 + 1], "Arm");
  EXPECT_EQ((std::vector<int>{anim.SkinnedModel->Skeleton.BoneBodyPart[0], anim.SkinnedModel->Skeleton.BoneBodyPart[1], anim.SkinnedModel->Skeleton.BoneBodyPart[2]}),
            (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(anim.TagCounts[3], 0);
  EXPECT_FALSE(anim.Tag(3, 1));
  EXPECT_EQ(anim.ScriptIdentifier, "kept") << "the identifier is the window's question";
}

// The vertices go by in pieces of a thousand and more, copied for the pose and
// searched for the height on the way; bytes at any address (a cell off its
// alignment takes the slow way) read as the same model, the posed table is the
// rest mesh, and the height is the largest z wherever it lies.
TEST(SksFile, VerticesReadTheSameAtAnyAddressWithPoseAndHeight) {
  TMesh mesh;
  TSkeleton skel;
  const int n = 2500;
  mesh.VertexCount = mesh.TexVertexCount = n;
  for (int i = 0; i < n; ++i) {
    mesh.Vertices.push_back({float(i), -float(i), float(i % 97) - 50});
    mesh.TexVertices.push_back({0, 0, float(i)});
  }
  mesh.Vertices[2300].z = 123.5f;  // in the last, short piece
  mesh.Vertices[700].z = 99.25f;   // the largest of the first piece
  skel.SkelVertexCount = 3;
  skel.BoneCount = 2;
  rigbuilder::SetBone(skel, 0, {0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}});
  rigbuilder::SetBone(skel, 1, {1, 2, {2499}});
  const std::vector<uint8_t> file = EncodeSks(TRig(mesh, skel));
  for (size_t offset = 0; offset < 4; ++offset) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> shifted(offset, 0xEE);
    shifted.insert(shifted.end(), file.begin(), file.end());
    const std::span<const uint8_t> bytes = std::span<const uint8_t>(shifted).subspan(offset);
    TAnimData anim;
    ASSERT_TRUE(ParseSkinnedSkeleton(bytes, anim));
    const TRig& m = *anim.SkinnedModel;
    EXPECT_TRUE(SameVec3s(m.Mesh.Vertices, mesh.Vertices, n) && m.Mesh.Vertices.size() == size_t(n));
    EXPECT_TRUE(SameVec3s(anim.Pose.PosedVertices, mesh.Vertices, n) && anim.Pose.PosedVertices.size() == size_t(n));
    EXPECT_EQ(anim.AnimMaxHeight, 123.5f);
    EXPECT_EQ(rigbuilder::LinksOf(m.Skeleton, 0), rigbuilder::LinksOf(skel, 0));
    EXPECT_EQ(rigbuilder::LinksOf(m.Skeleton, 1), rigbuilder::LinksOf(skel, 1));
    TRig read;
    float height = 200;  // raised only by a higher vertex, never lowered
    ASSERT_TRUE(ParseSkeletonFile(bytes, read, height));
    EXPECT_EQ(height, 200.0f);
    EXPECT_EQ(DiffMeshes(read.Mesh, mesh), "");
    EXPECT_EQ(DiffSkeletons(read.Skeleton, skel), "");
    height = 100;
    ASSERT_TRUE(ParseSkeletonFile(bytes, read, height));
    EXPECT_EQ(height, 123.5f);
  }
}

TEST(SksFile, AnimationMaxHeightIsZeroForAModelBelowTheGround) {
  TMesh mesh;
  TSkeleton skel;
  mesh.VertexCount = 2;
  mesh.Vertices = {{0, 0, -3}, {0, 0, -1}};
  TAnimData anim;
  anim.AnimMaxHeight = 5;
  ASSERT_TRUE(ParseSkinnedSkeleton(EncodeSks(TRig(mesh, skel)), anim));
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
      // bone 0's links take the cells bone 1 needs (and they are good links): the
      // links must not pass the room a reader counted for them
      {"links over the next bone", [](TSksFixture& f) { f.B = 2, f.linkCount = 3, f.cellsCut = 1; }, eof},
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
  const std::vector<uint8_t> bytes = EncodeSks(TRig(mesh, skel));
  // magic, scale, (V,F), (T,0), (S,B), 3 vertex floats, 2 bone cells, P, 3 name cells
  EXPECT_EQ(bytes.size(), 4u * (5 + 3 + 2 + 1 + 3));
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 12, bytes.end()), Hex("02 00 00 00 03 4C 65 67 00 00 00 00"));
}

// Tables long enough to be read several values at a time, with counts that leave
// every remainder: they read back as written, an index at or past its count is
// found wherever it stands (the first one is named), and the largest z counts
// wherever it stands, a NaN never and -0 no more than 0.
TEST(SksFile, LongTablesReadBackAndKeepTheirRules) {
  for (const int n : {4, 7, 8, 13, 17}) {
    SCOPED_TRACE(n);
    TMesh mesh;
    TSkeleton skel;
    mesh.Scale = 1;
    mesh.VertexCount = mesh.TexVertexCount = mesh.FaceCount = n;
    for (int i = 0; i < n; ++i) {
      mesh.Vertices.push_back({float(i), float(-i), float((i * 5) % n)});
      mesh.TexVertices.push_back({float(i) / n, 0, 0});
      mesh.Faces.push_back({uint16_t(i), uint16_t((i + 1) % n), uint16_t((i + 3) % n)});
      mesh.TexFaces.push_back({uint16_t((i + 2) % n), uint16_t(i), uint16_t((n - 1 - i))});
    }
    skel.SkelVertexCount = 2;
    skel.BoneCount = 1;
    std::vector<uint16_t> links;
    for (int i = 0; i < n; ++i) links.push_back(uint16_t(n - 1 - i));
    rigbuilder::SetBone(skel, 0, {0, 1, links});
    const std::vector<uint8_t> bytes = EncodeSks(TRig(mesh, skel));
    TRig read;
    float height = 0;
    ASSERT_TRUE(ParseSkeletonFile(bytes, read, height));
    EXPECT_EQ(DiffMeshes(read.Mesh, mesh), "");
    EXPECT_EQ(DiffSkeletons(read.Skeleton, skel), "");
    EXPECT_EQ(EncodeSks(read), bytes);
    EXPECT_EQ(height, float(n - 1));

    // every index of the triangles, in turn, made the vertex count itself
    for (int k = 0; k < 3 * n; ++k) {
      TMesh spoilt = mesh;
      spoilt.Faces[k / 3][k % 3] = uint16_t(n);
      spoilt.Faces[n - 1][2] = uint16_t(n + 1);  // a later one too: only the first is named
      const std::string want = "format: The file is damaged: triangle " + std::to_string(k / 3) +
                               " refers to vertex " + std::to_string(k / 3 == n - 1 && k % 3 == 2 ? n + 1 : n) +
                               ", but there are only " + std::to_string(n) + ".";
      EXPECT_EQ(ModellerOutcome(EncodeSks(TRig(spoilt, skel))), want) << k;
    }
    for (int k = 0; k < n; ++k) {
      TSkeleton spoilt = skel;
      std::vector<uint16_t> spoiltLinks = links;
      spoiltLinks[k] = uint16_t(n + k);
      spoilt.SetLinks(0, spoiltLinks);
      EXPECT_EQ(AnimationOutcome(EncodeSks(TRig(mesh, spoilt))),
                "format: The file is damaged: bone 0 links mesh vertex " + std::to_string(n + k) +
                    ", but there are only " + std::to_string(n) + ".")
          << k;
    }
  }

  // the largest z, raised from the height given and never lowered
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> z;
    float start, want;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 11},
      {{1, 2, 3, 4, 5, 6, 7, 9.5f, 1, 2, 3}, 0, 9.5f},
      {{nan, nan, nan, nan, nan, nan, nan, nan, 2}, 0, 2},
      {{-1, -2, -3, -4, -5, -6, -7, -8, -9}, 0, 0},
      {{3, 4, 5, 6, 7, 8, 9, 10, 11}, 20, 20},
  };
  for (const Case& c : cases) {
    TRig rig;
    for (const float z : c.z) rig.Mesh.Vertices.push_back({0, 0, z});
    rig.Mesh.VertexCount = int32_t(c.z.size());
    float height = c.start;
    ASSERT_TRUE(ParseSkeletonFile(EncodeSks(rig), rig, height));
    EXPECT_EQ(height, c.want);
  }
  // -0 in every place and +0 given: the +0 stays, bit for bit
  TRig zeros;
  zeros.Mesh.Vertices.assign(9, TVec3{0, 0, -0.0f});
  zeros.Mesh.VertexCount = 9;
  float height = 0;
  ASSERT_TRUE(ParseSkeletonFile(EncodeSks(zeros), zeros, height));
  EXPECT_FALSE(std::signbit(height));
  // a +0 and a -0 as the largest z above a lower height: the first one met stays,
  // wherever the two stand
  constexpr int kZeros = 20;
  for (int plus = 0; plus < kZeros; ++plus)
    for (int minus = 0; minus < kZeros; ++minus) {
      if (plus == minus) continue;
      TRig rig;
      rig.Mesh.Vertices.assign(kZeros, TVec3{0, 0, -1});
      rig.Mesh.Vertices[plus].z = 0.0f;
      rig.Mesh.Vertices[minus].z = -0.0f;
      rig.Mesh.VertexCount = kZeros;
      float highest = -5;
      ASSERT_TRUE(ParseSkeletonFile(EncodeSks(rig), rig, highest));
      ASSERT_EQ(highest, 0.0f);
      EXPECT_EQ(std::signbit(highest), minus < plus) << "+0 at " << plus << ", -0 at " << minus;
    }
}


// A model large enough to be read on the shared pool: 4000 vertices and triangles,
// 2000 bones with 0 to 20 links each (so both ways of copying links are taken) and
// 30 body parts.
void MakeLargeModel(TMesh& mesh, TSkeleton& skel) {
  constexpr int kVertices = 4000, kBones = 2000;
  mesh.Scale = 2;
  mesh.VertexCount = mesh.TexVertexCount = mesh.FaceCount = kVertices;
  mesh.Vertices.clear(), mesh.TexVertices.clear(), mesh.Faces.clear(), mesh.TexFaces.clear();
  for (int i = 0; i < kVertices; ++i) {
    mesh.Vertices.push_back({float(i), float(i % 7), float((i * 37) % 1009)});
    mesh.TexVertices.push_back({float(i) / kVertices, 0.5f, 0});
    mesh.Faces.push_back({uint16_t(i), uint16_t((i + 5) % kVertices), uint16_t((i * 3) % kVertices)});
    mesh.TexFaces.push_back({uint16_t((i + 1) % kVertices), uint16_t(i), uint16_t(kVertices - 1 - i)});
  }
  skel.SkelVertexCount = kBones + 1;
  for (int v = 0; v <= kBones; ++v) skel.SkelVertices[v] = {0, float(v), 1};
  skel.BoneCount = kBones;
  for (int b = 0; b < kBones; ++b) {
    std::vector<uint16_t> links;
    for (int k = 0; k < (b * 7) % 21; ++k) links.push_back(uint16_t((b * 13 + k * 101) % kVertices));
    rigbuilder::SetBone(skel, b, {uint16_t(b), uint16_t(b + 1), links});
    skel.BoneBodyPart[b] = uint8_t(b % 31);
  }
  skel.BodyPartCount = 30;
  for (int p = 1; p <= 30; ++p) skel.BodyPartNames[p] = "Part " + std::to_string(p);
}

// What decoding the body of an SKS file on `pool` ends with.
std::string PoolOutcome(const std::vector<uint8_t>& bytes, TWorkerPool& pool, TRig& body,
                        std::vector<TVec3>& posed, float& height) {
  return Outcome([&] {
    TCellReader reader(bytes);
    if (reader.ReadCell() != kSksMagic) return false;
    height = DecodeSksBody(reader, body, {.PosedVertices = &posed, .HeightFrom = 0, .Pool = &pool});
    return true;
  });
}

// The tables are read at the same time on a pool, the bones first, yet what is
// read and which error is reported are those of reading the file in order: an
// error earlier in the file wins over a later one found first.
TEST(SksFile, OnAPoolTheTablesAndTheErrorAreThoseOfReadingInOrder) {
  TMesh mesh;
  TSkeleton skel;
  MakeLargeModel(mesh, skel);
  const std::string damaged = "format: The file is damaged: ";
  struct Case {
    const char* name;
    std::function<void(TMesh&, TSkeleton&)> spoil;
    size_t cellsCut;
    std::string outcome;
  } cases[] = {
      {"the model itself", [](TMesh&, TSkeleton&) {}, 0, "accepted"},
      {"a triangle before a bone's link",
       [](TMesh& m, TSkeleton& s) {
         m.Faces[3999].c = 4000;
         rigbuilder::SetBone(s, 1999, {1999, 2000, {1, 4001}});
       },
       0, damaged + "triangle 3999 refers to vertex 4000, but there are only 4000."},
      {"a texture triangle before a bone's end",
       [](TMesh& m, TSkeleton& s) {
         m.TexFaces[10].a = 4002;
         rigbuilder::SetBone(s, 0, {0, 2001, {}});
       },
       0, damaged + "texture triangle 10 refers to texture vertex 4002, but there are only 4000."},
      {"a link among many before a later bone's end",
       [](TMesh&, TSkeleton& s) {
         std::vector<uint16_t> links(12, 5);
         links[9] = 4000;
         rigbuilder::SetBone(s, 1500, {1500, 1501, links});
         rigbuilder::SetBone(s, 1998, {1998, 65535, {}});
       },
       0, damaged + "bone 1500 links mesh vertex 4000, but there are only 4000."},
      {"a link among few before an earlier bone's body part",
       [](TMesh&, TSkeleton& s) {
         rigbuilder::SetBone(s, 3, {3, 4, {7, 4003, 9}});
         s.BoneBodyPart[0] = 31;
       },
       0, damaged + "bone 3 links mesh vertex 4003, but there are only 4000."},
      {"a body part", [](TMesh&, TSkeleton& s) { s.BoneBodyPart[1234] = 31; }, 0,
       damaged + "bone 1234 belongs to body part 31, but there are only 30."},
      // cut inside the skeleton vertices: the tables before them are read still
      {"a triangle in a file cut short", [](TMesh& m, TSkeleton&) { m.Faces[0].a = 4000; }, 20000,
       damaged + "triangle 0 refers to vertex 4000, but there are only 4000."},
      {"a file cut short", [](TMesh&, TSkeleton&) {}, 20000, "io: Read beyond end of file"},
      {"a file cut in the last links", [](TMesh&, TSkeleton&) {}, 48, "io: Read beyond end of file"},
      {"a texture triangle in a file cut in the last links", [](TMesh& m, TSkeleton&) { m.TexFaces[5].b = 4000; }, 48,
       damaged + "texture triangle 5 refers to texture vertex 4000, but there are only 4000."},
  };
  TWorkerPool none(0), one(1), three(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMesh m = mesh;
    TSkeleton s = skel;
    c.spoil(m, s);
    std::vector<uint8_t> bytes = EncodeSks(TRig(m, s));
    ASSERT_GT(bytes.size(), 4 * c.cellsCut);
    bytes.resize(bytes.size() - 4 * c.cellsCut);
    EXPECT_EQ(AnimationOutcome(bytes), c.outcome);
    for (TWorkerPool* pool : {&none, &one, &three})
      for (int round = 0; round < 3; ++round) {
        TRig read(TSkeleton::kByCount);
        std::vector<TVec3> posed;
        float height = 0;
        ASSERT_EQ(PoolOutcome(bytes, *pool, read, posed, height), c.outcome) << pool->Lanes() << " lanes";
        if (c.outcome != "accepted") continue;
        const TMesh& body = read.Mesh;
        const TSkeleton& bones = read.Skeleton;
        EXPECT_TRUE(SameVec3s(body.Vertices, mesh.Vertices, 4000) && body.Vertices.size() == 4000);
        EXPECT_TRUE(SameVec3s(posed, mesh.Vertices, 4000) && posed.size() == 4000);
        EXPECT_EQ(body.Faces, mesh.Faces);
        EXPECT_TRUE(SameVec3s(body.TexVertices, mesh.TexVertices, 4000) && body.TexVertices.size() == 4000);
        EXPECT_EQ(body.TexFaces, mesh.TexFaces);
        EXPECT_TRUE(SameVec3s(bones.SkelVertices, skel.SkelVertices, 2001) && bones.SkelVertices.size() == 2001);
        ASSERT_EQ(bones.Bones.size(), 2000u);
        for (size_t b = 0; b < 2000; ++b)
          ASSERT_TRUE(cellchecks::SameBone(bones.Bones[b], bones.LinkPool, skel.Bones[b], skel.LinkPool) &&
                      bones.BoneBodyPart[b] == skel.BoneBodyPart[b])
              << b;
        EXPECT_EQ(bones.LinkPool.Used(), bones.LinkPool.Size());
        EXPECT_EQ(bones.BodyPartCount, 30u);
        EXPECT_EQ(bones.BodyPartNames[30], "Part 30");
        EXPECT_EQ(height, 1008.0f);
      }
  }
}

}  // namespace

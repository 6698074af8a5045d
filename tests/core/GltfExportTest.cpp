#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "animate/TagEditing.h"
#include "files/GlbWriter.h"
#include "files/GltfExport.h"
#include "files/RigFile.h"
#include "model/Latin1.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "rig/Pose.h"
#include "support/GltfEvaluator.h"
#include "support/GltfExportChecks.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"

namespace {

using namespace gltf_fixtures;

std::vector<uint8_t> Export(const TAnimData& anim, bool flat = false, double piece = kGltfPieceDegrees) {
  const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
  TGltfExportInput input;
  input.Anim = &anim;
  input.Order = order;
  input.Flat = flat;
  input.PieceDegrees = piece;
  return ExportGltf(input);
}

// The largest distance, over every whole millisecond of every stored tag and
// every glTF vertex, between what the player shows and what the window's frame
// (SetFramePose from the rest pose, then ComputePose) gives.
double LargestError(const TAnimData& anim, const std::vector<uint8_t>& glb, double tolerance = 1e-4,
                    const gltf_eval::TImporter& importer = {}) {
  const gltf_eval::TPlayer player(glb);
  const TRig& model = *anim.SkinnedModel;
  // glTF vertex -> mesh vertex, from the index list beside the triangles
  std::vector<int> meshVertex(player.VertexCount(), -1);
  EXPECT_EQ(player.Indices.size(), size_t(model.Mesh.FaceCount) * 3);
  for (size_t i = 0; i < player.Indices.size(); ++i) {
    int& v = meshVertex.at(size_t(player.Indices[i]));
    const int want = model.Mesh.Faces[i / 3][int(i % 3)];
    EXPECT_TRUE(v == -1 || v == want) << "a glTF vertex stands for two mesh vertices";
    v = want;
  }
  double largest = 0;
  const auto compare = [&](int animation, double seconds, const TRigPose& posed, const std::string& what) {
    const auto shown = player.Pose(animation, seconds, importer);
    for (size_t g = 0; g < shown.size(); ++g) {
      const TVec3& want = posed.PosedVertices[size_t(meshVertex[g])];
      // editor (x, y, z) = glTF (x, -z, y)
      const double error = std::max({std::fabs(shown[g][0] - want.x), std::fabs(-shown[g][2] - want.y),
                                     std::fabs(shown[g][1] - want.z)});
      if (error > largest) largest = error;
      if (error > tolerance) {
        ADD_FAILURE() << what << " vertex " << meshVertex[g] << " is off by " << error;
        return false;
      }
    }
    return true;
  };
  TRigPose posed = anim.Pose;
  std::fill(posed.BoneAngles.begin(), posed.BoneAngles.end(), TBoneAngles{});
  ComputePose(model, posed);
  if (!compare(-1, 0, posed, "the rest pose")) return largest;
  int animation = 0;
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t, ++animation) {
      const TTag& tag = *anim.Tag(p, t);
      EXPECT_EQ(player.AnimationName(size_t(animation)),
                Latin1ToUtf8(anim.SkinnedModel->Skeleton.BodyPartNames[p + 1]) + "/Tag " + std::to_string(t));
      for (int32_t ms = 0; ms <= std::max(tag.Duration, 0); ++ms) {
        std::fill(posed.BoneAngles.begin(), posed.BoneAngles.end(), TBoneAngles{});
        SetFramePose(model, posed, tag, ms, tag.Duration);
        ComputePose(model, posed);
        if (!compare(animation, ms / 1000.0, posed, player.AnimationName(size_t(animation)) + " at " + std::to_string(ms) + " ms"))
          return largest;
      }
    }
  EXPECT_EQ(player.AnimationCount(), size_t(animation));
  return largest;
}

TEST(GltfExport, PlaysAsTheWindowPosesAtEveryMillisecond) {
  for (const TFixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.Name);
    const TAnimData anim = MakeAnim(fixture);
    const double error = LargestError(anim, Export(anim));
    std::printf("[ largest ] %-55s %.3g\n", fixture.Name, error);
  }
}

TEST(GltfExport, PiecesForLinearImportersStillPlayExactlyBySlerp) {
  const TFixture fixture = Fixtures()[10];  // the turn of 400 degrees
  const TAnimData anim = MakeAnim(fixture);
  const std::vector<uint8_t> glb = Export(anim, false, 2);
  const gltf_eval::TPlayer player(glb);
  // 400 degrees in pieces of at most 2: 200 intervals, 201 samples
  const auto& input = player.Glb().Json["accessors"][player.Glb().Json["animations"][0]["samplers"][0]["input"].get<size_t>()];
  EXPECT_EQ(input["count"], 201);
  EXPECT_LT(LargestError(anim, glb), 1e-4);
}

TEST(GltfExport, TheUsualRigIsTheBoneTreeAndEveryTurningNodeHasAChannelInEveryTag) {
  // bone 1 continues bone 0; every vertex linked up to the root
  const TFixture fixture{"usual", Cloud(4), {kO, {0, 0, 1}, {0, 0, 2}},
                         {{0, 1, {0, 1, 2, 3}, 1}, {1, 2, {2, 3}, 2}, {0, 2, {}, 1}},
                         {{0, 100, {{0, {{}, {}}}, {100, {{Deg(10), 0, 0}, {}}}}},
                          {1, 100, {{0, {{}}}, {100, {{0, Deg(5), Deg(7)}}}}}},
                         {"A", "B"}};
  const TAnimData anim = MakeAnim(fixture);
  const gltf_eval::TPlayer player(Export(anim));
  const auto& json = player.Glb().Json;
  std::vector<std::string> names;
  for (const auto& node : json["nodes"]) names.push_back(node["name"]);
  // mesh, root, bone 0 (X only), bone 1 under it (Y, Z); bone 2 links nothing
  EXPECT_EQ(names, (std::vector<std::string>{"Model", "Root", "Bone 0 X", "Bone 1 Y", "Bone 1 Z"}));
  EXPECT_EQ(json["nodes"][3]["translation"], (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(json["skins"][0]["joints"], (std::vector<int>{1, 2, 4}));
  for (const auto& animation : json["animations"]) {
    std::vector<int> targets;
    for (const auto& channel : animation["channels"]) targets.push_back(channel["target"]["node"]);
    EXPECT_EQ(targets, (std::vector<int>{2, 3, 4})) << animation["name"];
  }
  EXPECT_LT(LargestError(anim, Export(anim)), 1e-4);
}

// The window interpolates the bones of the first key frame rotation by rotation; a
// key frame that lists other or fewer bones than the first (a RIG file may have one)
// makes the pose jump at its moment: here bone 0 holds, then drops to rest at 200 ms
// while bone 1 jumps turned and back (found by fuzzing the export).
TEST(GltfExport, KeyFramesListingOtherBonesJumpAsTheWindowPoses) {
  const std::vector<TVec3> chain{kO, {0.1f, 0.2f, 1}, {-0.2f, 0.1f, 2}};
  TAnimData anim = MakeAnim({"other bones", Cloud(4), chain, {{0, 1, {0, 1, 2}}, {1, 2, {1, 2, 3}}},
                             {{0, 400, {{0, {kTurn1, kTurn2}}, {200, {}}, {300, {}}}}}});
  TTag& tag = *anim.Tag(0, 0);
  tag.KeyFrames[1].SetRotations(std::vector<uint16_t>{1}, std::vector<TBoneAngles>{kTurn3});
  tag.KeyFrames[2].SetRotations(std::vector<uint16_t>{0}, std::vector<TBoneAngles>{kTurn2});
  EXPECT_LT(LargestError(anim, Export(anim)), 1e-4);
  EXPECT_LT(LargestError(anim, Export(anim, true), 1e-3), 1e-3);
}

// Pairing by position also carries angles to bones about axes they never list:
// bone 0 lists only Angle1 and bone 1 only Angle2, yet between the key frames bone 0
// turns by Angle2 too (found by fuzzing the export).
TEST(GltfExport, AnAxisTurnedOnlyThroughAnotherBonesRotationHasItsNode) {
  const std::vector<TVec3> chain{kO, {0.1f, 0.2f, 1}, {-0.2f, 0.1f, 2}};
  TAnimData anim = MakeAnim({"other axes", Cloud(4), chain, {{0, 1, {0, 1, 2}}, {1, 2, {1, 2, 3}}},
                             {{0, 300, {{0, {{Deg(30), 0, 0}, {}}}, {200, {}}}}}});
  TTag& tag = *anim.Tag(0, 0);
  tag.KeyFrames[0].SetRotations(std::vector<uint16_t>{0}, std::vector<TBoneAngles>{{Deg(30), 0, 0}});
  tag.KeyFrames[1].SetRotations(std::vector<uint16_t>{1}, std::vector<TBoneAngles>{{0, Deg(40), 0}});
  EXPECT_LT(LargestError(anim, Export(anim)), 1e-4);
  EXPECT_LT(LargestError(anim, Export(anim, true), 1e-3), 1e-3);
}

// The structure of the file: header, chunk lengths and padding, accessors inside
// their views, bounds where the format requires them and equal to the data.
TEST(GltfExport, GlbStructure) {
  const TAnimData anim = MakeAnim(Fixtures()[6]);  // the seam: 4 mesh vertices, 5 glTF vertices
  TGltfExportInput input;
  const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
  const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1};
  input.Anim = &anim;
  input.Order = order;
  input.Png = png;
  const std::vector<uint8_t> glb = ExportGltf(input);
  ASSERT_GE(glb.size(), 28u);
  EXPECT_EQ(gltf_eval::U32(glb, 0), 0x46546C67u);
  EXPECT_EQ(gltf_eval::U32(glb, 4), 2u);
  EXPECT_EQ(gltf_eval::U32(glb, 8), glb.size());
  const uint32_t jsonLength = gltf_eval::U32(glb, 12);
  EXPECT_EQ(jsonLength % 4, 0u);
  const std::string jsonText(glb.begin() + 20, glb.begin() + 20 + jsonLength);
  const size_t end = jsonText.find_last_not_of(' ');
  EXPECT_EQ(jsonText[end], '}');
  EXPECT_LT(jsonText.size() - end - 1, 4u) << "padding beyond the next multiple of 4";
  const size_t binAt = 20 + jsonLength;
  const uint32_t binLength = gltf_eval::U32(glb, binAt);
  EXPECT_EQ(binLength % 4, 0u);
  EXPECT_EQ(binAt + 8 + binLength, glb.size());

  const gltf_eval::TPlayer player(glb);
  const auto& json = player.Glb().Json;
  EXPECT_LE(json["buffers"][0]["byteLength"].get<size_t>(), binLength);
  EXPECT_GT(json["buffers"][0]["byteLength"].get<size_t>(), binLength - 4);
  // the zero padding of the BIN chunk
  for (size_t i = binAt + 8 + json["buffers"][0]["byteLength"].get<size_t>(); i < glb.size(); ++i) EXPECT_EQ(glb[i], 0);
  for (const auto& view : json["bufferViews"]) {
    EXPECT_EQ(view["byteOffset"].get<size_t>() % 4, 0u);
    EXPECT_LE(view["byteOffset"].get<size_t>() + view["byteLength"].get<size_t>(), json["buffers"][0]["byteLength"].get<size_t>());
  }
  // the PNG's bytes as given
  const auto& imageView = json["bufferViews"][json["images"][0]["bufferView"].get<size_t>()];
  EXPECT_EQ(std::vector<uint8_t>(glb.begin() + long(binAt + 8 + imageView["byteOffset"].get<size_t>()),
                                 glb.begin() + long(binAt + 8 + imageView["byteOffset"].get<size_t>() + imageView["byteLength"].get<size_t>())),
            png);
  EXPECT_EQ(json["images"][0]["mimeType"], "image/png");

  const auto& primitive = json["meshes"][0]["primitives"][0];
  std::vector<size_t> bounded{primitive["attributes"]["POSITION"].get<size_t>()};
  for (const auto& animation : json["animations"])
    for (const auto& sampler : animation["samplers"]) bounded.push_back(sampler["input"]);
  for (const size_t a : bounded) {
    const auto& accessor = json["accessors"][a];
    ASSERT_TRUE(accessor.contains("min") && accessor.contains("max")) << a;
    const std::vector<double> data = gltf_eval::ReadAccessor(player.Glb(), a);
    const size_t width = accessor["min"].size();
    for (size_t c = 0; c < width; ++c) {
      double lo = INFINITY, hi = -INFINITY;
      for (size_t i = c; i < data.size(); i += width) lo = std::min(lo, data[i]), hi = std::max(hi, data[i]);
      EXPECT_EQ(accessor["min"][c].get<double>(), lo) << a;
      EXPECT_EQ(accessor["max"][c].get<double>(), hi) << a;
    }
  }
  // the seam: 5 glTF vertices, the texture coordinates (u, 1 - v) of their pairs
  EXPECT_EQ(player.VertexCount(), 5u);
  EXPECT_EQ(player.TexCoords, (std::vector<double>{0, 1, 1, 1, 1, 0, 0.5, 0.75, 0, 0}));
  EXPECT_EQ(json["accessors"][primitive["indices"].get<size_t>()]["componentType"], 5123);
  EXPECT_EQ(json["accessors"][primitive["attributes"]["JOINTS_0"].get<size_t>()]["componentType"], 5121);
  const auto& material = json["materials"][0];
  EXPECT_TRUE(material["doubleSided"].get<bool>());
  EXPECT_TRUE(material["extensions"].contains("KHR_materials_unlit"));
  EXPECT_EQ(json["extensionsUsed"], (std::vector<std::string>{"KHR_materials_unlit"}));
}

// 300 root bones, each turning a vertex of its own: 301 joints need 16-bit JOINTS_0;
// a chain 400 bones deep with all three axes turning is too deep for the exact
// form, and --flat plays it approximately.
// A long export tells how far it has come, tag by tag, and stops at a Cancel.
TEST(GltfExport, ReportsEachTagAndStopsWhenCancelled) {
  const TAnimData anim = MakeAnim(Fixtures()[0]);
  size_t tags = 0;
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) tags += anim.Tag(p, t).has_value();
  ASSERT_GT(tags, 0u);
  const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
  TGltfExportInput input;
  input.Anim = &anim;
  input.Order = order;
  TProgress progress;
  input.Progress = &progress;
  EXPECT_EQ(ExportGltf(input), Export(anim)) << "the same file with or without a progress";
  EXPECT_EQ(progress.Total(), int64_t(2 * tags));
  EXPECT_EQ(progress.Done(), int64_t(2 * tags - 1)) << "the last report is of the last tag";
  progress.Cancel();
  EXPECT_THROW(ExportGltf(input), TCancelled);
}

TEST(GltfExport, JointLimits) {
  const TFixture wide = WideFixture();
  const TAnimData wideAnim = MakeAnim(wide);
  const std::vector<uint8_t> wideGlb = Export(wideAnim);
  const gltf_eval::TPlayer widePlayer(wideGlb);
  const auto& json = widePlayer.Glb().Json;
  EXPECT_EQ(json["skins"][0]["joints"].size(), 301u);
  EXPECT_EQ(json["accessors"][json["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"].get<size_t>()]["componentType"], 5123);
  EXPECT_LT(LargestError(wideAnim, wideGlb), 1e-4);

  const TFixture deep = DeepFixture();
  const TAnimData deepAnim = MakeAnim(deep);
  try {
    Export(deepAnim);
    ADD_FAILURE() << "the exact form of a chain 1201 nodes deep was written";
  } catch (const TFormatError& error) {
    EXPECT_STREQ(error.what(),
                 "The skeleton's joints are 1201 nodes deep; common glTF viewers take at most 1000. "
                 "Export it with --flat for an approximate form.");
  }
  const std::vector<uint8_t> flat = Export(deepAnim, true);
  const gltf_eval::TPlayer flatPlayer(flat);
  EXPECT_EQ(flatPlayer.Glb().Json["skins"][0]["joints"].size(), 2u);  // the root and one sequence
  // approximate: a few millionths of the model's size
  const double flatError = LargestError(deepAnim, flat, 1e-3);
  std::printf("[ largest ] %-55s %.3g\n", "a chain 400 bones deep, --flat", flatError);
}

TEST(GltfExport, IndicesWidenPast65535Vertices) {
  const TAnimData anim = MakeAnim(ManyCornersFixture());
  const gltf_eval::TPlayer player(Export(anim));
  const auto& json = player.Glb().Json;
  EXPECT_EQ(player.VertexCount(), 66000u);
  EXPECT_EQ(json["accessors"][json["meshes"][0]["primitives"][0]["indices"].get<size_t>()]["componentType"], 5125);
  // the last triangle's corners, with their own texture coordinates (u, 1 - v)
  const TRig& model = *anim.SkinnedModel;
  for (int k = 0; k < 3; ++k) {
    const size_t g = size_t(player.Indices[3 * 21999 + k]);
    const TVec3& uv = model.Mesh.TexVertices[model.Mesh.TexFaces[21999][k]];
    EXPECT_EQ(player.TexCoords[2 * g], uv.x);
    EXPECT_EQ(player.TexCoords[2 * g + 1], 1.0f - uv.y);
    const TVec3& p = model.Mesh.Vertices[model.Mesh.Faces[21999][k]];
    EXPECT_EQ(player.Pose(-1, 0)[g], (std::array<double, 3>{p.x, p.z, -p.y}));
  }
}

TEST(GltfExport, RefusalsNameTheReason) {
  TFixture base{"base", Cloud(3), {kO, {0, 0, 1}}, {{0, 1, {0, 1, 2}}}, {{0, 100, {{0, {{}}}, {100, {kTurn1}}}}}};
  {
    TAnimData anim = MakeAnim(base);
    anim.SkinnedModel->Mesh.FaceCount = 0;
    EXPECT_THROW(
        try { Export(anim); } catch (const TFormatError& e) {
          EXPECT_STREQ(e.what(), "The model has no triangles to export.");
          throw;
        },
        TFormatError);
  }
  {
    TAnimData anim = MakeAnim(base);
    anim.Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle2 = NAN;
    EXPECT_THROW(
        try { Export(anim); } catch (const TFormatError& e) {
          EXPECT_STREQ(e.what(), "The tag \"Body/Tag 0\" has an angle that is not a number.");
          throw;
        },
        TFormatError);
  }
  {
    TAnimData anim = MakeAnim(base);
    anim.Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle2 = 1e30f;
    EXPECT_THROW(
        try { Export(anim); } catch (const TFormatError& e) {
          EXPECT_STREQ(e.what(), "The tag \"Body/Tag 0\" turns too far to be sampled.");
          throw;
        },
        TFormatError);
  }
}

TEST(GltfExport, TheExampleCharacterPlaysExactly) {
  TAnimData anim;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(MARLO_EXAMPLES "/Character.RIG"), anim));
  const double error = LargestError(anim, Export(anim));
  std::printf("[ largest ] %-55s %.3g\n", "examples/Character.RIG", error);
}

// Two bones ending where a third starts (shoulders at the neck) make the trie hold
// the third bone twice: its later nodes are numbered, in every form.
TEST(GltfExport, EveryNodeHasItsOwnName) {
  std::vector<TFixture> fixtures = Fixtures();
  fixtures.push_back(WideFixture());
  for (const TFixture& fixture : fixtures)
    for (const bool flat : {false, true}) {
      SCOPED_TRACE(std::string(fixture.Name) + (flat ? ", flat" : ""));
      const TAnimData anim = MakeAnim(fixture);
      const gltf_eval::TPlayer player(Export(anim, flat));
      std::set<std::string> names;
      for (const auto& node : player.Glb().Json["nodes"])
        EXPECT_TRUE(names.insert(node["name"].get<std::string>()).second) << node["name"];
    }
  const TAnimData twoParents = MakeAnim(Fixtures()[3]);
  const gltf_eval::TPlayer player(Export(twoParents));
  std::vector<std::string> names;
  for (const auto& node : player.Glb().Json["nodes"]) names.push_back(node["name"]);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Bone 2 Z"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Bone 2 Z #2"), 1);
}

// assimp refuses a file with two joints of one name; it is installed by the setup
// (Debian's assimp-utils) but may be missing elsewhere.
TEST(GltfExport, AssimpLoadsEveryExport) {
  if (std::system("command -v assimp >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "assimp is not installed (Debian's assimp-utils): not checked";
  TTempDir dir;
  std::vector<std::pair<std::string, TAnimData>> models;
  for (const TFixture& fixture : Fixtures()) models.emplace_back(fixture.Name, MakeAnim(fixture));
  models.emplace_back("examples/Character.RIG", TAnimData{});
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(MARLO_EXAMPLES "/Character.RIG"), models.back().second));
  for (size_t m = 0; m < models.size(); ++m)
    for (const bool flat : {false, true}) {
      const std::string path = dir.Path("model" + std::to_string(m) + (flat ? "-flat" : "") + ".glb");
      TTempDir::Write(path, Export(models[m].second, flat));
      const std::string command = "assimp info '" + path + "' </dev/null >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << models[m].first << (flat ? ", flat" : "");
    }
}

// A tag without key frames lasts its length like every other, and the file holds
// no accessor nothing uses (the round trip's checks see both).
TEST(GltfExport, ATagWithoutKeyFramesKeepsItsLength) {
  const TAnimData anim = MakeAnim(Fixtures().back());
  for (const auto& [flat, piece] : {std::pair{false, kGltfPieceDegrees}, {false, 120.0}, {true, kGltfPieceDegrees}}) {
    exportchecks::TVariant variant;
    variant.Flat = flat;
    variant.PieceDegrees = piece;
    bool exported = false;
    EXPECT_EQ(exportchecks::CheckForm(anim, variant, exported), "") << flat << " " << piece;
    EXPECT_TRUE(exported);
  }
}

// Blender's importer blends a rotation's components linearly and normalises: the
// default pieces play to float precision there, the largest ones do not.
TEST(GltfExport, TheDefaultPlaysWhereRotationsBlendComponentwise) {
  gltf_eval::TImporter componentwise;
  componentwise.Componentwise = true;
  for (const TFixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.Name);
    const TAnimData anim = MakeAnim(fixture);
    const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
    TGltfExportInput input;
    input.Anim = &anim;
    input.Order = order;
    LargestError(anim, ExportGltf(input), 1e-4, componentwise);
  }
  TAnimData example;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(MARLO_EXAMPLES "/Character.RIG"), example));
  LargestError(example, Export(example), 1e-4, componentwise);
  const TAnimData turn = MakeAnim(Fixtures()[10]);  // 400 degrees in 300 ms
  EXPECT_GT(LargestError(turn, Export(turn, false, 120), INFINITY, componentwise), 1e-2);
}

// A model whose pose jumps: bone 0 holds, then drops to rest at 200 ms while bone 1
// jumps turned and back, at 200 and again at 201 ms, and back at 300 ms.
TAnimData JumpingAnim() {
  const std::vector<TVec3> chain{kO, {0.1f, 0.2f, 1}, {-0.2f, 0.1f, 2}};
  TAnimData anim = MakeAnim({"other bones", Cloud(4), chain, {{0, 1, {0, 1, 2}}, {1, 2, {1, 2, 3}}},
                             {{0, 400, {{0, {kTurn1, kTurn2}}, {200, {}}, {201, {}}, {300, {}}}}}});
  TTag& tag = *anim.Tag(0, 0);
  tag.KeyFrames[1].SetRotations(std::vector<uint16_t>{1}, std::vector<TBoneAngles>{kTurn3});
  tag.KeyFrames[2].SetRotations(std::vector<uint16_t>{1}, std::vector<TBoneAngles>{kTurn1});
  tag.KeyFrames[3].SetRotations(std::vector<uint16_t>{0}, std::vector<TBoneAngles>{kTurn2});
  return anim;
}

// Importers that merge keys closer than 0.01 frame keep every jump of the exact
// form: the rest pose before a first key frame, key frames that list other bones.
TEST(GltfExport, JumpsSurviveImportersThatMergeCloseKeys) {
  std::vector<std::pair<const char*, TAnimData>> models;
  models.emplace_back("a first key frame later than 0", MakeAnim(Fixtures()[11]));
  models.emplace_back("key frames listing other bones", JumpingAnim());
  for (const double fps : {24.0, 30.0, 60.0})
    for (const bool keepsLater : {false, true})
      for (const auto& [name, anim] : models)
        {
          SCOPED_TRACE(std::string(name) + " at " + std::to_string(fps) + " fps" + (keepsLater ? ", later" : ""));
          gltf_eval::TImporter importer;
          importer.Componentwise = true;
          importer.Fps = fps;
          importer.MergedKeepsLater = keepsLater;
          LargestError(anim, Export(anim), 1e-4, importer);
        }
}

// Tags with the same sample times share one times accessor (and the nodes a tag
// leaves at rest share one identity sampler with a time of 0); each animation's
// outputs lie in one view of their own, one after the other.
TEST(GltfExport, AnimationsShareTheirTimesAndEachHasOneViewOfOutputs) {
  const std::vector<TVec3> chain{kO, {0.1f, 0.2f, 1}, {-0.2f, 0.1f, 2}};
  TAnimData anim = MakeAnim({"shared", Cloud(4), chain, {{0, 1, {0, 1, 2}}, {1, 2, {1, 2, 3}}},
                             {{0, 100, {{0, {{}, {}}}, {100, {kTurn1, {}}}}},
                              {0, 100, {{0, {{}, {}}}, {100, {{}, kTurn2}}}},
                              {0, 300, {{0, {{}, {}}}, {300, {kTurn2, kTurn1}}}}}});
  const std::vector<uint8_t> glb = Export(anim, false, 120);
  const gltf_eval::TPlayer player(glb);
  const auto& json = player.Glb().Json;
  ASSERT_EQ(json["animations"].size(), 3u);
  std::vector<std::set<size_t>> inputs, views;
  for (const auto& animation : json["animations"]) {
    std::set<size_t> in, out;
    for (const auto& sampler : animation["samplers"]) {
      in.insert(sampler["input"].get<size_t>());
      const auto& output = json["accessors"][sampler["output"].get<size_t>()];
      if (json["accessors"][sampler["input"].get<size_t>()]["count"] != 1) out.insert(output["bufferView"].get<size_t>());
    }
    inputs.push_back(in);
    views.push_back(out);
  }
  EXPECT_EQ(inputs[0], inputs[1]) << "the same times {0, 0.1}, and the same rest";
  EXPECT_NE(inputs[0], inputs[2]);
  for (size_t a = 0; a < 3; ++a) EXPECT_EQ(views[a].size(), 1u) << "animation " << a;
  EXPECT_NE(*views[0].begin(), *views[1].begin());
  EXPECT_EQ(exportchecks::StructureFault(player.Glb()), "");
  EXPECT_LT(LargestError(anim, glb), 1e-4);
}

// The file written as it is made is the file ExportGltf makes; a model that is
// refused leaves the file there as it was, and a second writing gives the same
// bytes again.
TEST(GltfExport, TheFileWrittenAsItIsMadeIsTheSameAndARefusalLeavesTheOldOne) {
  TTempDir dir;
  const std::string path = dir.Path("model.glb");
  const std::vector<uint8_t> old{1, 2, 3};
  TTempDir::Write(path, old);
  TAnimData refused = MakeAnim(Fixtures()[0]);
  refused.Tag(0, 0)->KeyFrames[1].RotationAngles()[0].Angle2 = NAN;
  const std::vector<uint16_t> refusedOrder = PoseOrder(*refused.SkinnedModel);
  TGltfExportInput input;
  input.Anim = &refused;
  input.Order = refusedOrder;
  EXPECT_THROW(ExportGltfFile(input, path), TFormatError);
  EXPECT_EQ(TTempDir::Read(path), old);

  const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1};
  for (const bool flat : {false, true}) {
    const TAnimData anim = MakeAnim(Fixtures()[3]);
    const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
    input.Anim = &anim;
    input.Order = order;
    input.Png = png;
    input.Flat = flat;
    ExportGltfFile(input, path);
    const std::vector<uint8_t> made = ExportGltf(input);
    EXPECT_EQ(TTempDir::Read(path), made) << flat;
    TGltfExport glb(input);
    std::vector<uint8_t> twice;
    for (int i = 0; i < 2; ++i)
      glb.Write([&](std::span<const uint8_t> piece) { twice.insert(twice.end(), piece.begin(), piece.end()); });
    EXPECT_EQ(glb.Size(), made.size());
    EXPECT_EQ(twice.size(), 2 * made.size());
    EXPECT_TRUE(std::equal(made.begin(), made.end(), twice.begin()) &&
                std::equal(made.begin(), made.end(), twice.begin() + long(made.size())));
  }
}

// The estimate the export refuses by: never below the file, and close to it.
TEST(GltfExport, TheSizeEstimateBoundsTheFileClosely) {
  std::vector<TFixture> fixtures = Fixtures();
  fixtures.push_back(WideFixture());
  fixtures.push_back(ManyCornersFixture());
  const std::vector<uint8_t> png(1000, 7);
  for (const TFixture& fixture : fixtures)
    for (const auto& [flat, piece] : {std::pair{false, kGltfPieceDegrees}, {false, 120.0}, {true, kGltfPieceDegrees}}) {
      SCOPED_TRACE(std::string(fixture.Name) + (flat ? ", flat" : "") + " " + std::to_string(piece));
      const TAnimData anim = MakeAnim(fixture);
      const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
      TGltfExportInput input;
      input.Anim = &anim;
      input.Order = order;
      input.Png = png;
      input.Flat = flat;
      input.PieceDegrees = piece;
      const uint64_t estimate = EstimateGltfSize(input);
      const uint64_t size = ExportGltf(input).size();
      EXPECT_GE(estimate, size);
      EXPECT_LE(estimate, size + size / 10 + 4096) << size;
    }
}

// 64 bones each turning one vertex by 1.5 million degrees about every axis in 65.5 s,
// in two tags: 750001 samples of 192 nodes a tag, 4.6 GB.
TAnimData HugeAnim() {
  TFixture huge{"huge", Cloud(64), {}, {}, {}};
  TKeySpec rest{0, {}}, turned{65535, {}};
  for (int b = 0; b < 64; ++b) {
    huge.Skel.push_back({float(b), 0, 0});
    huge.Skel.push_back({float(b), 0, 1});
    huge.Bones.push_back({uint16_t(2 * b), uint16_t(2 * b + 1), {uint16_t(b)}});
    rest.Angles.push_back({});
    turned.Angles.push_back({Deg(1.5e6), Deg(-1.5e6), Deg(1.5e6)});
  }
  huge.Tags = {{0, 65535, {rest, turned}}, {0, 65535, {rest, turned}}};
  return MakeAnim(huge);
}

TEST(GltfExport, AFileTooLargeForAGlbIsRefusedBeforeTheWork) {
  const TAnimData anim = HugeAnim();
  const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
  TGltfExportInput input;
  input.Anim = &anim;
  input.Order = order;
  const uint64_t estimate = EstimateGltfSize(input);
  EXPECT_GT(estimate, 2 * 750001ull * 192 * 16);
  EXPECT_LT(estimate, 4'650'000'000ull);
  for (const char* advice : {"", "Export fewer tags."}) {
    if (*advice) input.TooLargeAdvice = advice;
    try {
      ExportGltf(input);
      ADD_FAILURE() << "a file of " << estimate << " bytes was made";
    } catch (const TFormatError& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("The glTF file would be 4.6 GB, more than a GLB can hold (4 GiB). ") +
                    (*advice ? advice : "Export with --flat, with a larger --piece, or with fewer tags."));
    }
  }
  // with pieces of 120 degrees the same model fits
  input.PieceDegrees = 120;
  EXPECT_LT(EstimateGltfSize(input), 100'000'000u);
}

TEST(JsonWriter, EscapesStringsAndWritesNumbersTheSameInEveryLocale) {
  TJsonWriter json;
  json.BeginObject();
  json.Key("a\"b");
  json.String("q\"\\\n\x01 K\xC3\xB6rper");
  json.Key("n");
  json.BeginArray();
  json.Number(-0.0);
  json.Number(0.1f);
  json.Number(0.1);
  json.Number(-1.5e-7f);
  json.Integer(-3);
  json.Bool(false);
  json.BeginArray();
  json.EndArray();
  json.EndArray();
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\"a\\\"b\":\"q\\\"\\\\\\u000a\\u0001 K\xC3\xB6rper\",\"n\":[0,0.1,0.1,-1.5e-07,-3,false,[]]}");
}

// A document long enough for many pieces, with strings that need escapes in short
// and in long runs, written held, counted and to a sink: the same text, the same
// length, and the sink's pieces never much above a mebibyte.
void WriteLongDocument(TJsonWriter& json) {
  const TJsonName name("name"), quoted("q\"uote");
  std::string long_(3'000'000, 'a');
  for (size_t i = 0; i < long_.size(); i += 997) long_[i] = i % 2 ? '"' : '\n';
  json.BeginObject();
  json.Key(name);
  json.String(long_);
  json.Key("list");
  json.BeginArray();
  for (int i = 0; i < 200'000; ++i) {
    json.BeginObject();
    json.Key(quoted);
    json.Integer(i % 3 == 0 ? -int64_t(i) * 1'000'003 : i);
    json.Key("s");
    json.String(i % 5 == 0 ? "tab\there" : "plain");
    json.Key(name);
    json.String(quoted);
    json.EndObject();
  }
  json.Number(0.1f);
  json.Bool(true);
  json.EndArray();
  json.EndObject();
}

TEST(JsonWriter, CountsAndStreamsTheTextItHolds) {
  TJsonWriter held;
  WriteLongDocument(held);
  const std::string text = held.Text();
  const nlohmann::json parsed = nlohmann::json::parse(text);
  std::string want(3'000'000, 'a');
  for (size_t i = 0; i < want.size(); i += 997) want[i] = i % 2 ? '"' : '\n';
  EXPECT_EQ(parsed["name"], want);
  ASSERT_EQ(parsed["list"].size(), 200'002u);
  EXPECT_EQ(parsed["list"][3]["q\"uote"], -3'000'009);
  EXPECT_EQ(parsed["list"][5]["s"], "tab\there");
  EXPECT_EQ(parsed["list"][7]["name"], "q\"uote");
  EXPECT_EQ(held.Size(), text.size());

  TJsonWriter counted = TJsonWriter::Counting();
  WriteLongDocument(counted);
  EXPECT_EQ(counted.Size(), text.size());
  EXPECT_THROW(counted.Text(), std::logic_error);

  std::string streamed;
  size_t largest = 0;
  TJsonWriter sink([&](std::string_view piece) {
    streamed += piece;
    largest = std::max(largest, piece.size());
  });
  WriteLongDocument(sink);
  sink.Flush();
  EXPECT_EQ(streamed, text);
  EXPECT_GE(largest, size_t(1) << 20);
  EXPECT_LE(largest, (size_t(1) << 20) + 64);
}

// The JSON chunk's length is given before its text: a text of another length is
// refused before the BIN chunk's first byte.
TEST(GlbStream, AJsonTextOfOtherThanItsLengthIsRefused) {
  std::vector<uint8_t> file;
  const TByteSink sink = [&](std::span<const uint8_t> piece) { file.insert(file.end(), piece.begin(), piece.end()); };
  const uint8_t bin[4] = {1, 2, 3, 4};
  {
    TGlbStream out(sink, 5, 4);
    out.PutJson("{}");
    EXPECT_THROW(out.Put(bin), std::logic_error);
  }
  {
    TGlbStream out(sink, 5, 4);
    out.PutJson("{\"a\"");
    EXPECT_THROW(out.PutJson(":1}"), std::logic_error);
  }
  file.clear();
  TGlbStream out(sink, 5, 4);
  out.PutJson("[1,");
  out.PutJson("2]");
  out.Put(bin);
  out.Finish();
  const gltf_eval::TGlb glb = gltf_eval::ReadGlb(file);
  EXPECT_EQ(glb.JsonText, "[1,2]   ");
  EXPECT_EQ(glb.Bin, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(GltfExtensionRule, AppendsGlbUnlessThere) {
  EXPECT_EQ(GltfExtensionRule("a"), "a.glb");
  EXPECT_EQ(GltfExtensionRule("a.GLB"), "a.GLB");
  EXPECT_EQ(GltfExtensionRule("a.glb.x"), "a.glb.x.glb");
  EXPECT_EQ(GltfExtensionRule(".glb"), ".glb");
}

}  // namespace

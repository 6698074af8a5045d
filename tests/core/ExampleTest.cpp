#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "animate/Pose.h"
#include "animate/TagEditing.h"
#include "files/RigFile.h"
#include "files/MshFile.h"
#include "files/ObjFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "support/ScriptedDialogs.h"

namespace {

const std::string kExamples = MARLO_EXAMPLES;

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

TEST(Example, CharacterMeshIsAValidTexturedHumanoid) {
  TMesh mesh;
  ParseMsh(ReadWholeFile(kExamples + "/Character.MSH"), mesh);
  EXPECT_GE(mesh.FaceCount, 300);
  EXPECT_LE(mesh.FaceCount, 5000);
  ASSERT_EQ(mesh.Vertices.size(), static_cast<size_t>(mesh.VertexCount));
  ASSERT_EQ(mesh.TexVertices.size(), static_cast<size_t>(mesh.TexVertexCount));
  ASSERT_EQ(mesh.Faces.size(), static_cast<size_t>(mesh.FaceCount));
  ASSERT_EQ(mesh.TexFaces.size(), static_cast<size_t>(mesh.FaceCount));
  std::vector<bool> used(mesh.VertexCount);
  for (int i = 0; i < mesh.FaceCount; ++i)
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(mesh.Faces[i][k], mesh.VertexCount) << "triangle " << i;
      ASSERT_LT(mesh.TexFaces[i][k], mesh.TexVertexCount) << "triangle " << i;
      used[mesh.Faces[i][k]] = true;
    }
  EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }))
      << "a vertex no triangle uses";
  for (const TVec3& t : mesh.TexVertices) {
    EXPECT_TRUE(t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1) << t.x << " " << t.y;
  }
  // stands on the ground, about a person high, and has two sides
  const auto [lowest, highest] = std::minmax_element(
      mesh.Vertices.begin(), mesh.Vertices.end(), [](const TVec3& a, const TVec3& b) { return a.z < b.z; });
  EXPECT_EQ(lowest->z, 0.0f);
  EXPECT_FLOAT_EQ(highest->z, 1.8f);
  const auto [left, right] = std::minmax_element(
      mesh.Vertices.begin(), mesh.Vertices.end(), [](const TVec3& a, const TVec3& b) { return a.x < b.x; });
  EXPECT_FLOAT_EQ(left->x, -right->x);
}

// Character.obj is Character.MSH in OBJ form: the OBJ import gives the very same
// tables, and its material names the example texture.
TEST(Example, CharacterObjIsTheSameMesh) {
  TMesh msh;
  ParseMsh(ReadWholeFile(kExamples + "/Character.MSH"), msh);
  const TImportedMesh obj = ReadObjFile(kExamples + "/Character.obj");
  EXPECT_EQ(obj.Mesh.Vertices, msh.Vertices);
  // to the bit: the turn from y-up keeps zeros positive, as the MSH file has them
  ASSERT_EQ(obj.Mesh.Vertices.size(), msh.Vertices.size());
  EXPECT_EQ(std::memcmp(obj.Mesh.Vertices.data(), msh.Vertices.data(), msh.Vertices.size() * sizeof(TVec3)), 0);
  EXPECT_EQ(obj.Mesh.Faces, msh.Faces);
  EXPECT_EQ(obj.Mesh.TexVertices, msh.TexVertices);
  EXPECT_EQ(obj.Mesh.TexFaces, msh.TexFaces);
  EXPECT_EQ(obj.TextureName, kExamples + "/Character.bmp");
}

TEST(Example, CharacterTextureIsAWholeUncompressed24BitBmp) {
  const std::vector<uint8_t> b = ReadWholeFile(kExamples + "/Character.bmp");
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le(b, 2, 4), b.size());
  const uint32_t dataOffset = Le(b, 10, 4);
  EXPECT_EQ(Le(b, 14, 4), 40u);  // the common info header
  const uint32_t width = Le(b, 18, 4), height = Le(b, 22, 4);
  EXPECT_TRUE(IsPowerOfTwo(width)) << width;
  EXPECT_TRUE(IsPowerOfTwo(height)) << height;  // and positive: rows from the bottom up
  EXPECT_EQ(Le(b, 26, 2), 1u);
  EXPECT_EQ(Le(b, 28, 2), 24u);
  EXPECT_EQ(Le(b, 30, 4), 0u);
  const uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
  EXPECT_EQ(b.size(), dataOffset + static_cast<size_t>(rowBytes) * height);
}

// The animated example: the SKS file the modeller would save and the RIG file
// built on it, which the animation editor opens at once.
TEST(Example, AnimatedCharacterFilesHoldTheSkeletonAndTheTags) {
  TAnimData sks, rig;
  ASSERT_TRUE(ParseSkinnedSkeleton(ReadWholeFile(kExamples + "/Character.sks"), sks));
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(kExamples + "/Character.RIG"), rig));
  EXPECT_EQ(rig.ScriptIdentifier, "Character");
  ASSERT_EQ(rig.AnimBodyPartCount, 2);
  EXPECT_EQ(rig.AnimBodyPartNames[0], "Head");
  EXPECT_EQ(rig.AnimBodyPartNames[1], "Arms");
  const SkinnedMesh& a = *sks.SkinnedModel;
  const SkinnedMesh& b = *rig.SkinnedModel;
  EXPECT_EQ(a.Vertices, b.Vertices) << "the RIG file repeats the SKS body";
  EXPECT_EQ(a.SkelVertices, b.SkelVertices);
  ASSERT_EQ(b.BoneCount, 6);
  for (int bone = 0; bone < b.BoneCount; ++bone) {
    EXPECT_GT(b.Bones[bone].LinkCount, 0) << bone;
    EXPECT_EQ(rig.AnimBoneBodyPart[bone], bone == 0 ? 0 : bone == 1 ? 1 : 2) << bone;
  }
  EXPECT_EQ(rig.TagCounts[0], 1);
  EXPECT_EQ(rig.TagCounts[1], 1);
  struct Case {
    int bodyPart, duration;
    std::vector<int32_t> times;
  };
  for (const Case& c : {Case{0, 600, {0, 300, 600}}, Case{1, 1000, {0, 500, 1000}}}) {
    const std::optional<TTag>& tag = rig.Tag(c.bodyPart, 0);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->Duration, c.duration);
    ASSERT_EQ(tag->KeyFrameCount, c.times.size());
    for (size_t k = 0; k < c.times.size(); ++k) EXPECT_EQ(tag->KeyFrames[k].Time, c.times[k]);
  }
}

// The arms' tag raises the right hand (the +x side) over the shoulder at 500 ms
// and leaves the left one hanging; at both ends of the tag the arm is at rest.
TEST(Example, ArmsTagRaisesTheRightHandHalfway) {
  TAnimData rig;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(kExamples + "/Character.RIG"), rig));
  SkinnedMesh& model = *rig.SkinnedModel;
  const TTag& tag = *rig.Tag(1, 0);
  const auto hand = [&](float side) {
    std::vector<size_t> out;
    for (size_t i = 0; i < model.Vertices.size(); ++i)
      if (model.Vertices[i].x * side > 0.22f && model.Vertices[i].z < 0.86f) out.push_back(i);
    return out;
  };
  const std::vector<size_t> right = hand(1), left = hand(-1);
  ASSERT_FALSE(right.empty());
  ASSERT_FALSE(left.empty());
  for (const int32_t position : {0, 500, 1000}) {
    SetFramePose(model, tag, position, tag.Duration);
    ComputePose(model);
    for (size_t i : left) EXPECT_EQ(model.PosedVertices[i], model.Vertices[i]) << position;
    for (size_t i : right) {
      if (position == 500) EXPECT_GT(model.PosedVertices[i].z, 1.44f) << i;
      else EXPECT_NEAR(model.PosedVertices[i].z, model.Vertices[i].z, 1e-5) << position;
    }
  }
}

}  // namespace

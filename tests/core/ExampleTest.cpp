/*
 * Checks the example files by their content: the mesh, its OBJ twin, the texture, and the animated
 * character as an SKS and a RIG file. The files are read through the program's own parsers, except
 * for the bitmap, whose header is read byte by byte. The later tests go further than parsing: they
 * rebuild the tree of bones to check each vertex's links, and pose the character at chosen times
 * to see which parts move. Replacing an example therefore means adjusting the numbers here, such
 * as heights, bone parts and key times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "animate/TagEditing.h"
#include "files/MshFile.h"
#include "files/ObjFile.h"
#include "files/RigFile.h"
#include "files/RigFileCheck.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "rig/Pose.h"
#include "rig/RigCheck.h"
#include "support/ScriptedDialogs.h"

namespace {

// The folder comes from the build as a macro; the names appended to it bring their own slash.
const std::string kExamples = MARLO_EXAMPLES;

// Reads up to four bytes, lowest first, by starting at the highest: the bytes 18 00 give 0, then 0
// << 8 | 0x18 = 24. Reading past the end throws because of at().
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

// n & (n - 1) removes the lowest set bit, so a power of two leaves 0: 64 & 63 is 0, but 96 & 95 is
// 64. Zero would pass that test as well and is excluded first.
bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

TEST(Example, CharacterMeshIsAValidTexturedHumanoid) {
  TMesh mesh;
  ParseMsh(ReadWholeFile(kExamples + "/Character.MSH"), mesh);
  EXPECT_GE(mesh.FaceCount, 300);
  EXPECT_LE(mesh.FaceCount, 5000);
  // These sizes are asserted, not just expected, because the loops below index the tables by the
  // counts.
  ASSERT_EQ(mesh.Vertices.size(), static_cast<size_t>(mesh.VertexCount));
  ASSERT_EQ(mesh.TexVertices.size(), static_cast<size_t>(mesh.TexVertexCount));
  ASSERT_EQ(mesh.Faces.size(), static_cast<size_t>(mesh.FaceCount));
  ASSERT_EQ(mesh.TexFaces.size(), static_cast<size_t>(mesh.FaceCount));
  std::vector<bool> used(mesh.VertexCount);
  for (int i = 0; i < mesh.FaceCount; ++i)
    for (int k = 0; k < 3; ++k) {
      // Has to stop the test, since the index is used to write into the table of used vertices
      // just below.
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
  // The outermost points lie equally far from x = 0, so the figure is centred between its two
  // sides.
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
  // The comparison above treats -0 and 0 as equal; comparing the memory does not. The sizes were
  // asserted equal before, so neither table is read past its end.
  EXPECT_EQ(std::memcmp(obj.Mesh.Vertices.data(), msh.Vertices.data(), msh.Vertices.size() * sizeof(TVec3)), 0);
  EXPECT_EQ(obj.Mesh.Faces, msh.Faces);
  EXPECT_EQ(obj.Mesh.TexVertices, msh.TexVertices);
  EXPECT_EQ(obj.Mesh.TexFaces, msh.TexFaces);
  // The material's texture comes back with the folder of the OBJ file in front.
  EXPECT_EQ(obj.TextureName, kExamples + "/Character.bmp");
}

TEST(Example, CharacterTextureIsAWholeUncompressed24BitBmp) {
  const std::vector<uint8_t> b = ReadWholeFile(kExamples + "/Character.bmp");
  // 54 bytes are the file header of 14 and the info header of 40, so the header fields below can
  // be read.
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
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3) /
  // 4 * 4 = 16.
  const uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
  // Equality also rules out bytes left over after the last row.
  EXPECT_EQ(b.size(), dataOffset + static_cast<size_t>(rowBytes) * height);
}

// The animated example: the SKS file the modeller would save and the RIG file
// built on it, which the animation editor opens at once.
TEST(Example, AnimatedCharacterFilesHoldTheSkeletonAndTheTags) {
  TAnimData sks, rig;
  ASSERT_TRUE(ParseSkinnedSkeleton(ReadWholeFile(kExamples + "/Character.sks"), sks));
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(kExamples + "/Character.RIG"), rig));
  EXPECT_EQ(rig.ScriptIdentifier, "Character");
  ASSERT_EQ(rig.SkinnedModel->Skeleton.BodyPartCount, 4);
  const char* const parts[] = {"Head", "Arms", "Body", "Legs"};
  // The names start at entry 1, because a bone's part number 0 means that it has no body part. The
  // numbers in the bone list below therefore read 1 for Head up to 4 for Legs.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(rig.SkinnedModel->Skeleton.BodyPartNames[p + 1], parts[p]);
  const TRig& a = *sks.SkinnedModel;
  const TRig& b = *rig.SkinnedModel;
  EXPECT_EQ(a.Mesh.Vertices, b.Mesh.Vertices) << "the RIG file repeats the SKS body";
  EXPECT_EQ(a.Skeleton.SkelVertices, b.Skeleton.SkelVertices);
  // the head; the arms; hips, spine and collarbones; the legs
  const std::vector<int> partOfBone = {3, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  ASSERT_EQ(b.Skeleton.BoneCount, int(partOfBone.size()));
  for (int bone = 0; bone < b.Skeleton.BoneCount; ++bone) EXPECT_EQ(rig.SkinnedModel->Skeleton.BoneBodyPart[bone], partOfBone[bone]) << bone;
  // Tags count body parts from 0, one less than the numbers stored with the bones: 0 is Head, 1
  // Arms, 2 Body, which has no tag, and 3 Legs.
  EXPECT_EQ(rig.TagCounts[0], 1);
  EXPECT_EQ(rig.TagCounts[1], 1);
  EXPECT_EQ(rig.TagCounts[2], 0);
  EXPECT_EQ(rig.TagCounts[3], 1);
  struct Case {
    int bodyPart, duration;
    std::vector<int32_t> times;
  };
  // In each tag the last key frame lies exactly at the duration, so the movement has no stretch
  // after its final key.
  for (const Case& c : {Case{0, 600, {0, 300, 600}}, Case{1, 1400, {0, 500, 700, 900, 1100, 1400}},
                        Case{3, 1000, {0, 250, 500, 750, 1000}}}) {
    const std::optional<TTag>& tag = rig.Tag(c.bodyPart, 0);
    ASSERT_TRUE(tag) << c.bodyPart;
    EXPECT_EQ(tag->Duration, c.duration);
    ASSERT_EQ(tag->KeyFrameCount, c.times.size());
    for (size_t k = 0; k < c.times.size(); ++k) EXPECT_EQ(tag->KeyFrames[k].Time, c.times[k]);
  }
}

// Both files pass the rig check, and beyond it every mesh vertex is linked to
// its bone and to each bone above it up to the root, and to no other.
TEST(Example, AnimatedCharacterIsAFinishedRig) {
  for (const char* name : {"/Character.sks", "/Character.RIG"}) {
    const TRigFileCheck check = CheckRigFile(kExamples + name);
    EXPECT_EQ(check.Status, 0) << name;
    EXPECT_EQ(check.Text, std::string(TRigReport::kRigClean) + "\n") << name;
  }
  TAnimData rig;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(kExamples + "/Character.RIG"), rig));
  const TRig& m = *rig.SkinnedModel;
  // each bone's one parent, the bone that ends where it starts; -1 for the root
  std::vector<int> parent(m.Skeleton.BoneCount, -1);
  for (int b = 0; b < m.Skeleton.BoneCount; ++b)
    for (int p = 0; p < m.Skeleton.BoneCount; ++p)
      if (m.Skeleton.Bones[p].EndVertex == m.Skeleton.Bones[b].StartVertex) {
        // An entry that is no longer -1 was set by an earlier bone ending at the same vertex, so
        // the skeleton would not be a tree there.
        ASSERT_EQ(parent[b], -1) << "bone " << b << " has two parents";
        parent[b] = p;
      }
  ASSERT_EQ(std::count(parent.begin(), parent.end(), -1), 1) << "one root";
  // Turns the links round, from the vertices of each bone to the bones of each vertex. A link past
  // the mesh makes at() throw.
  std::vector<std::vector<int>> bonesOf(m.Mesh.VertexCount);
  for (int b = 0; b < m.Skeleton.BoneCount; ++b)
    for (const uint16_t v : m.Skeleton.Bones[b].Links(m.Skeleton.LinkPool)) bonesOf.at(v).push_back(b);
  for (int v = 0; v < m.Mesh.VertexCount; ++v) {
    std::vector<int>& bones = bonesOf[v];
    ASSERT_FALSE(bones.empty()) << v;
    // the bone deepest in the tree is the vertex's own; the rest is its chain
    const auto depth = [&](int b) {
      // Counts the steps up to the root, which has depth 0. The bone number is a copy, so walking
      // up does not disturb the caller.
      int d = 0;
      for (; parent[b] >= 0; b = parent[b]) ++d;
      return d;
    };
    int own = bones[0];
    // If two bones are equally deep the first one stays. The other is then missing from the chain
    // built below, so a vertex shared by two branches fails.
    for (const int b : bones)
      if (depth(b) > depth(own)) own = b;
    std::vector<int> chain;
    for (int b = own; b >= 0; b = parent[b]) chain.push_back(b);
    std::sort(chain.begin(), chain.end());
    std::sort(bones.begin(), bones.end());
    // Both lists are sorted, so only their content matters. A bone missing from the chain, a
    // foreign one, or the same one linked twice makes them differ.
    ASSERT_EQ(bones, chain) << "vertex " << v;
  }
}

// What each tag moves: the rest pose of the region, turned by the tag's pose at
// the time, keeps to the rule (the mesh as the RIG file holds it: x to the
// character's right, y forwards, z up).
TEST(Example, TagsMoveWhatTheyShould) {
  TAnimData rig;
  ASSERT_TRUE(ParseModelFile(ReadWholeFile(kExamples + "/Character.RIG"), rig));
  TRig& model = *rig.SkinnedModel;
  using TRegion = bool (*)(const TVec3&);
  using TRule = bool (*)(const TVec3& rest, const TVec3& posed);
  // The regions are boxes in the rest pose, so a rule follows the same vertices wherever the tag
  // moves them.
  const TRegion rightHand = [](const TVec3& v) { return v.x > 0.22f && v.z < 0.86f; };
  const TRegion leftHand = [](const TVec3& v) { return v.x < -0.22f && v.z < 0.86f; };
  const TRegion headTop = [](const TVec3& v) { return v.z > 1.7f; };
  const TRegion torso = [](const TVec3& v) { return std::fabs(v.x) < 0.2f && v.z > 1.0f && v.z < 1.4f; };
  const TRegion leftShoe = [](const TVec3& v) { return v.x < 0 && v.z < 0.08f; };
  const TRegion rightShoe = [](const TVec3& v) { return v.x > 0 && v.z < 0.08f; };
  // Exact equality, for parts that the tag must not touch at all, such as the left hand during the
  // wave.
  const TRule still = [](const TVec3& rest, const TVec3& posed) { return posed == rest; };
  // For parts that the tag does move and that have come back: a tolerance of 1e-5 on each axis
  // leaves room for rounding.
  const TRule atRest = [](const TVec3& rest, const TVec3& posed) {
    return std::fabs(posed.x - rest.x) < 1e-5f && std::fabs(posed.y - rest.y) < 1e-5f &&
           std::fabs(posed.z - rest.z) < 1e-5f;
  };
  // Looks only at the height reached. The hand's region lies below 0.86 at rest, so passing 1.44
  // means it was really lifted.
  const TRule overTheShoulder = [](const TVec3&, const TVec3& posed) { return posed.z > 1.44f; };
  const TRule forwards = [](const TVec3& rest, const TVec3& posed) { return posed.y > rest.y + 0.2f; };
  const TRule backwards = [](const TVec3& rest, const TVec3& posed) { return posed.y < rest.y - 0.2f; };
  const TRule nodded = [](const TVec3& rest, const TVec3& posed) { return posed.y > rest.y + 0.05f; };
  const struct {
    const char* what;
    int bodyPart;
    // Each time used below is also a key time of its tag, so the rules test the stored poses and
    // not the values between them.
    int32_t time;
    TRegion region;
    TRule rule;
  } cases[] = {
      {"the wave starts at rest", 1, 0, rightHand, atRest},
      {"the right hand waves over the shoulder", 1, 500, rightHand, overTheShoulder},
      {"and again", 1, 900, rightHand, overTheShoulder},
      {"the left hand hangs still", 1, 500, leftHand, still},
      {"the wave ends at rest", 1, 1400, rightHand, atRest},
      {"the head nods forwards", 0, 300, headTop, nodded},
      {"the head is up again", 0, 600, headTop, atRest},
      {"the left foot steps forwards", 3, 0, leftShoe, forwards},
      {"the right foot is behind", 3, 0, rightShoe, backwards},
      {"then the right foot steps forwards", 3, 500, rightShoe, forwards},
      {"the left foot is behind", 3, 500, leftShoe, backwards},
      {"the step ends as it began", 3, 1000, leftShoe, forwards},
      {"the torso stays as it is", 3, 250, torso, still},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.bodyPart, rig.SkinnedModel->Skeleton.BodyPartCount);
    const std::optional<TTag>& tag = rig.Tag(c.bodyPart, 0);
    ASSERT_TRUE(tag);
    // All cases share one rig, so the angles are cleared first; otherwise a case could depend on
    // the one that ran before it.
    for (TBoneAngles& angles : rig.Pose.BoneAngles) angles = {};
    SetFramePose(model, rig.Pose, *tag, c.time, tag->Duration);
    // Has to follow the call above, which sets the pose for the chosen time; the posed vertices
    // compared below are the result.
    ComputePose(model, rig.Pose);
    int seen = 0;
    for (size_t i = 0; i < model.Mesh.Vertices.size(); ++i) {
      if (!c.region(model.Mesh.Vertices[i])) continue;
      ++seen;
      // Posed vertices have the same indices as those of the mesh, so each is compared with its
      // own rest position.
      EXPECT_TRUE(c.rule(model.Mesh.Vertices[i], rig.Pose.PosedVertices[i]))
          << "vertex " << i << " at " << rig.Pose.PosedVertices[i].x << " " << rig.Pose.PosedVertices[i].y << " "
          << rig.Pose.PosedVertices[i].z;
    }
    // A region that no vertex falls into would pass every rule without testing anything.
    EXPECT_GT(seen, 0);
  }
}

}  // namespace

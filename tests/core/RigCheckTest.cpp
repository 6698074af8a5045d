#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rig/RigCheck.h"
#include "support/RigBuilder.h"
#include "support/SampleModels.h"

namespace {

// The small animation model with one of each problem: vertex 3 linked to no
// bone; bone 1 (here 1->2) with no link and no body part; body part "Legs" with
// no bone; tag 1 without key frames; tag 0 with a key frame at 500 ms and a
// length of 400 ms; vertex 1 linked to bones 0 and 2 (both 0->1: neither lies on
// the other's chain). Vertex 2 is linked to bone 0 (0->1) and bone 3 (1->2), its
// child: no problem. (Bone 1 as 1->0 would put bones 0 and 2 on one ring.)
void MakeFaultyAnim(TAnimData& anim) {
  rigbuilder::TRigSpec rig = SmallRig();
  rig.Vertices.push_back({2, 2, 2});
  rig.Bones[0].Links = {0, 2, 1};
  rig.SkelVertices.push_back({0, 0, 3});
  rig.Bones[1].End = 2;
  rig.Bones.push_back({1, 2, {2}});
  rig.Parts = {{"Arm", {0, 2, 3}}, {"Legs", {}}};
  std::vector<rigbuilder::TTagSpec> tags = SmallTags();
  tags[0].Tag.Duration = 400;
  anim = rigbuilder::MakeAnim(rig, std::move(tags), "Hero");
}

// The vertices reported as linked to bones neither of which lies on the other's
// chain, for bones given by their ends and vertex v linked to linkedTo[v].
std::vector<uint16_t> UnrelatedVertices(const std::vector<std::pair<uint16_t, uint16_t>>& ends,
                                        const std::vector<std::vector<uint16_t>>& linkedTo) {
  std::vector<rigbuilder::TBoneSpec> bones;
  for (const auto& [start, end] : ends) bones.push_back({start, end, {}});
  for (size_t v = 0; v < linkedTo.size(); ++v)
    for (const uint16_t b : linkedTo[v]) bones[b].Links.push_back(uint16_t(v));
  TRig m(TSkeleton::kByCount);
  rigbuilder::SetBones(m.Skeleton, bones);
  TRigTables t;
  t.VertexCount = int(linkedTo.size());
  t.Bones = m.Skeleton.Bones;
  t.LinkPool = &m.Skeleton.LinkPool;
  return CheckRig(t).VerticesOnUnrelatedBones;
}

// A vertex may be linked to any bones that lie on one chain towards the root,
// not only to a parent and its child; bones side by side are reported.
TEST(RigCheck, BonesOnOneChainAreRelated) {
  const struct {
    const char* skeleton;
    std::vector<std::pair<uint16_t, uint16_t>> ends;
    std::vector<std::vector<uint16_t>> linkedTo;
    std::vector<uint16_t> reported;
  } cases[] = {
      // 0 the root, 1 and 3 its children, 2 the child of 1 and 4 of 3
      {"a tree",
       {{0, 1}, {1, 2}, {2, 3}, {1, 4}, {4, 5}},
       {{0, 1, 2}, {2, 0}, {4, 3, 0}, {1, 3}, {2, 4}, {1, 4}, {3, 2}},
       {3, 4, 5, 6}},
      // 0 -> 1, 2 side by side -> 3, 4 into one vertex -> 5; 6 a second root into it
      {"bones with two parents",
       {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {6, 4}},
       {{0, 1, 3, 5}, {0, 2, 4, 5}, {1, 5}, {2, 5}, {6, 5}, {1, 2}, {3, 4}, {6, 0}, {6, 3}},
       {5, 6, 7, 8}},
      // 0 and 1 a ring, 4 the same ends as 0, 2 leaves the ring, 3 ends where it
      // starts; 5 and 6 the same ends with no ring
      {"rings",
       {{0, 1}, {1, 0}, {1, 2}, {2, 2}, {0, 1}, {5, 6}, {5, 6}},
       {{0, 1}, {1, 2}, {2, 3}, {0, 4, 1, 2, 3}, {5, 6}},
       {4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnrelatedVertices(c.ends, c.linkedTo), c.reported) << c.skeleton;
  }
}

// The format's largest skeleton: a chain of 65533 bones, a bone beside it from
// skeleton vertex 100, and one from there back into the chain, so that skeleton
// vertex 50000 has two parents. Deep chains need no deep call stack, and the
// way down through one of the two parents is found wherever the other leads.
TEST(RigCheck, TheLongestChains) {
  constexpr uint16_t kChain = 65533, kBeside = kChain, kBack = kChain + 1;
  std::vector<std::pair<uint16_t, uint16_t>> ends;
  for (uint16_t b = 0; b < kChain; ++b) ends.push_back({b, uint16_t(b + 1)});
  ends.push_back({100, 65535});
  ends.push_back({65535, 50000});
  std::vector<uint16_t> wholeChain(kChain);
  for (uint16_t b = 0; b < kChain; ++b) wholeChain[b] = b;
  const std::vector<std::vector<uint16_t>> linkedTo = {
      wholeChain,              // 0: the usual rig of the last bone
      {0, kChain - 1},         // 1: the root and the last bone
      {kBeside, 100},          // 2: the bone beside and the one on the chain after its start
      {kBeside, 99, kBack},    // 3: the bone beside, its parent, its child
      {kBack, 60000},          // 4: back into the chain, and a bone further down
      {kBack, 40000},          // 5: and one above where it comes back
      {kBeside, 60000},        // 6, 7: a bone further down, from either parent of
      {49998, 60000},          //   skeleton vertex 50000
  };
  EXPECT_EQ(UnrelatedVertices(ends, linkedTo), (std::vector<uint16_t>{2, 5}));
}

TEST(RigCheck, OneOfEachProblemIsNamed) {
  TAnimData anim;
  MakeFaultyAnim(anim);
  const TRigReport report = CheckRig(RigTablesOf(anim));
  EXPECT_FALSE(report.Clean());
  EXPECT_EQ(report.UnlinkedVertices, (std::vector<uint16_t>{3}));
  EXPECT_EQ(report.VerticesOnUnrelatedBones, (std::vector<uint16_t>{1}));
  EXPECT_EQ(RigReportText(report),
            "Mesh vertices linked to no bone: 1 (vertex 3)\n"
            "Bones with no linked vertex: 1 (bone 1)\n"
            "Bones in no body part: 1 (bone 1)\n"
            "Body parts with no bone: 1 (\"Legs\")\n"
            "Tags with no key frame: 1 (Arm - Tag 1)\n"
            "Tags with key frames past their length: 1 (Arm - Tag 0: key frame at 500 ms, length 400 ms)\n"
            "Vertices linked to two bones that are not parent and child: 1 (vertex 1)\n");
}

TEST(RigCheck, ACleanRigSaysSo) {
  TAnimData anim;
  MakeFaultyAnim(anim);
  TRig& m = *anim.SkinnedModel;
  m.Skeleton.SetLinks(0, std::vector<uint16_t>{0, 2});
  m.Skeleton.SetLinks(1, std::vector<uint16_t>{3, 3});  // a repeated link is one bone for the vertex
  m.Skeleton.SetLinks(2, std::vector<uint16_t>{1});
  anim.SkinnedModel->Skeleton.BoneBodyPart[1] = 2;  // "Legs"
  anim.TagCounts[0] = 1;         // tag 1 goes
  anim.Tag(0, 0)->Duration = 500;  // a key frame at the very end is inside
  const TRigReport report = CheckRig(RigTablesOf(anim));
  EXPECT_TRUE(report.Clean()) << RigReportText(report);
  EXPECT_EQ(RigReportText(report), std::string(TRigReport::kRigClean) + "\n");
}

// The modeller's tables: body part k is BodyPartNames[k]; no tags. Long lists
// name their first ten.
TEST(RigCheck, ModellerTablesAndLongLists) {
  TMesh mesh;
  TSkeleton skel;
  rigbuilder::SplitRig(rigbuilder::MakeRig(SmallRig()), mesh, skel);
  skel.BodyPartCount = 2;
  skel.BodyPartNames[2] = "Leg\xE9";  // 8-bit e acute
  mesh.VertexCount = 15;
  mesh.Vertices.resize(15);
  const TRigReport report = CheckRig(RigTablesOf(mesh, skel));
  ASSERT_EQ(report.UnlinkedVertices.size(), 12u);
  EXPECT_EQ(report.PartsWithoutBones, (std::vector<int>{2}));
  const std::string text = RigReportText(report);
  EXPECT_NE(text.find("Mesh vertices linked to no bone: 12 (vertices 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, ...)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Body parts with no bone: 1 (\"Leg\xC3\xA9\")\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Tags"), std::string::npos) << text;
}

}  // namespace

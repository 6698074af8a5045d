#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animate/RigCheck.h"
#include "support/SampleModels.h"

namespace {

// The small animation model with one of each problem: vertex 3 linked to no
// bone; bone 1 (1->0) with no link and no body part; body part "Legs" with no
// bone; tag 1 without key frames; tag 0 with a key frame at 500 ms and a length
// of 400 ms; vertex 1 linked to bones 0 and 2 (both 0->1: not parent and child).
// Vertex 2 is linked to bone 0 (0->1) and bone 3 (1->0), its child: no problem.
void MakeFaultyAnim(TAnimData& anim) {
  MakeSmallAnim(anim);
  SkinnedMesh& m = *anim.SkinnedModel;
  m.VertexCount = 4;
  m.Vertices.push_back({2, 2, 2});
  m.PosedVertices.push_back({2, 2, 2});
  m.SetLinks(0, std::vector<uint16_t>{0, 2, 1});
  m.Bones.push_back({1, 0});
  m.SetLinks(m.Bones.size() - 1, std::vector<uint16_t>{2});
  m.BoneAngles.push_back({});
  m.BoneCount = 4;
  anim.AnimBoneBodyPart[3] = 1;
  anim.AnimBodyPartCount = 2;
  anim.AnimBodyPartNames[1] = "Legs";
  anim.Tag(0, 0)->Duration = 400;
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
  SkinnedMesh& m = *anim.SkinnedModel;
  m.SetLinks(0, std::vector<uint16_t>{0, 2});
  m.SetLinks(1, std::vector<uint16_t>{3, 3});  // a repeated link is one bone for the vertex
  m.SetLinks(2, std::vector<uint16_t>{1});
  anim.AnimBoneBodyPart[1] = 2;  // "Legs"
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
  MakeSmallModel(mesh, skel);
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

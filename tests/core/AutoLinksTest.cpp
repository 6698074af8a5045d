// "Link to nearest bones": the nearest bone of small rigs, its chain up to the
// root, the links that stay; the tree's answers against every bone measured;
// the command through the document on the example character and on a small
// four-legged rig, after which the rig check finds no vertex unlinked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "files/SksFile.h"
#include "modeller/AutoLinks.h"
#include "modeller/ModellerDocument.h"
#include "modeller/Selection.h"
#include "platform/FileIo.h"
#include "rig/RigCheck.h"
#include "rig/Validate.h"
#include "support/RigBuilder.h"
#include "support/ModellerRig.h"

namespace {

using TLinks = std::vector<uint16_t>;

TRig MakeRig(const std::vector<TVec3>& skel, const std::vector<rigbuilder::TBoneSpec>& bones, const std::vector<TVec3>& mesh) {
  TRig rig;
  rig.Mesh.VertexCount = static_cast<int32_t>(mesh.size());
  rig.Mesh.Vertices = mesh;
  rig.Skeleton.SkelVertexCount = static_cast<uint16_t>(skel.size());
  std::copy(skel.begin(), skel.end(), rig.Skeleton.SkelVertices.begin());
  for (size_t b = 0; b < bones.size(); ++b) rigbuilder::SetBone(rig.Skeleton, int(b), bones[b]);
  rig.Skeleton.BoneCount = static_cast<uint16_t>(bones.size());
  return rig;
}

std::vector<TLinks> AllLinks(const TSkeleton& s) {
  std::vector<TLinks> links;
  for (int b = 0; b < s.BoneCount; ++b) links.push_back(rigbuilder::LinksOf(s, b));
  return links;
}

// Each case: the skeleton, its bones with their links before, the mesh, the
// vertices asked, and every bone's links after.
TEST(AutoLinks, EachVertexGoesToItsNearestBoneAndUpItsChain) {
  const struct {
    const char* name;
    std::vector<TVec3> skel;
    std::vector<rigbuilder::TBoneSpec> bones;
    std::vector<TVec3> mesh;
    TLinks asked;
    std::vector<TLinks> after;
  } cases[] = {
      {"a chain: each vertex up to the root",
       {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
       {{0, 1, {}}, {1, 2, {}}, {2, 3, {}}},
       {{0.1f, 0, 0.5f}, {0.1f, 0, 1.5f}, {0.1f, 0, 2.9f}},
       {0, 1, 2},
       {{0, 1, 2}, {1, 2}, {2}}},
      {"a fork: each branch up through the stem, not into the other branch",
       {{0, 0, 0}, {0, 0, 1}, {-1, 0, 2}, {1, 0, 2}},
       {{0, 1, {}}, {1, 2, {}}, {1, 3, {}}},
       {{-0.9f, 0, 1.9f}, {0.9f, 0, 1.9f}, {0, 0, 0.5f}},
       {0, 1, 2},
       {{0, 1, 2}, {0}, {1}}},
      {"two roots: no chain reaches the other",
       {{-1, 0, 0}, {-1, 0, 1}, {1, 0, 0}, {1, 0, 1}},
       {{0, 1, {}}, {2, 3, {}}},
       {{-0.8f, 0, 0.5f}, {0.8f, 0, 0.5f}},
       {0, 1},
       {{0}, {1}}},
      {"a vertex as near to bones 1 and 2 as to each other goes to bone 1",
       {{0, 0, 5}, {0, 0, 6}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 0}, {-1, 0, 1}},
       {{0, 1, {}}, {4, 5, {}}, {2, 3, {}}},
       {{0, 0, 0.5f}, {0, 0, 0.25f}},
       {0, 1},
       {{}, {0, 1}, {}}},
      {"a bone of length 0 is a point, and its own end is no parent of it",
       {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}},
       {{0, 1, {}}, {2, 2, {}}, {1, 2, {}}},
       {{1.5f, 0, 1}, {0.5f, 0, 1.2f}},
       {0, 1},
       // vertex 0 is 0.5 from bone 1's point and from bone 2's end: bone 1, whose
       // parent is bone 2 (ending where it stands), whose parent is bone 0
       {{0, 1}, {0}, {0, 1}}},
      {"a skeleton vertex where two bones end: the lower one is the parent",
       {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 2}},
       {{1, 2, {}}, {0, 2, {}}, {2, 3, {}}},
       {{0.1f, 0, 1.8f}},
       {0},
       {{0}, {}, {0}}},
      {"a ring of bones ends where it comes round",
       {{0, 0, 0}, {0, 0, 1}},
       {{0, 1, {}}, {1, 0, {}}},
       {{0.1f, 0, 0.5f}},
       {0},
       {{0}, {0}}},
      {"a vertex asked loses its other links; the others keep theirs, in order now",
       {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}},
       {{0, 1, {3, 0, 1}}, {1, 2, {0, 3, 2}}},
       {{0.1f, 0, 0.5f}, {0.1f, 0, 0.6f}, {0.1f, 0, 1.5f}, {0.1f, 0, 1.6f}},
       {0, 2},
       {{0, 1, 2, 3}, {2, 3}}},
      {"a vertex already linked so is no change",
       {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}},
       {{0, 1, {1, 0}}, {1, 2, {0}}},
       {{0.1f, 0, 1.5f}, {0.1f, 0, 0.5f}},
       {0},
       {{1, 0}, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRig rig = MakeRig(c.skel, c.bones, c.mesh);
    TBoneLinks changed = LinkToNearestBones(rig, c.asked);
    for (size_t i = 1; i < changed.Bones.size(); ++i) EXPECT_LT(changed.Bones[i - 1], changed.Bones[i]);
    TradeLinks(rig.Skeleton, changed);
    EXPECT_EQ(AllLinks(rig.Skeleton), c.after);
    EXPECT_EQ(ValidateSkeleton(rig.Mesh, rig.Skeleton), "");
    // the trade holds what the tables had: a second one gives them back
    TradeLinks(rig.Skeleton, changed);
    for (size_t b = 0; b < c.bones.size(); ++b) EXPECT_EQ(rigbuilder::LinksOf(rig.Skeleton, int(b)), c.bones[b].Links);
  }
}

TEST(AutoLinks, WithoutBonesOrVerticesNothingChanges) {
  TRig rig = MakeRig({{0, 0, 0}}, {}, {{1, 0, 0}});
  EXPECT_EQ(LinkToNearestBones(rig, TLinks{0}).Count(), 0u);
  rig = MakeRig({{0, 0, 0}, {0, 0, 1}}, {{0, 1, {}}}, {{1, 0, 0}});
  EXPECT_EQ(LinkToNearestBones(rig, TLinks{}).Count(), 0u);
  EXPECT_EQ(TNearestBone({}, {}).Nearest({0, 0, 0}), -1);
}

// The tree against every bone measured, on bones of every length, many of
// them on a grid so that ties come up, and points inside and far outside.
TEST(AutoLinks, TheTreeFindsWhatMeasuringEveryBoneFinds) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-10, 10);
  std::uniform_int_distribution<int> grid(-4, 4);
  std::vector<TVec3> skel;
  for (int i = 0; i < 600; ++i)
    skel.push_back(i % 2 ? TVec3{coord(rng), coord(rng), coord(rng)}
                         : TVec3{float(grid(rng)), float(grid(rng)), float(grid(rng))});
  std::vector<TBone> bones;
  std::uniform_int_distribution<int> vertex(0, int(skel.size()) - 1);
  for (int b = 0; b < 900; ++b) {
    const int start = vertex(rng);
    bones.emplace_back(uint16_t(start), uint16_t(b % 50 == 0 ? start : vertex(rng)));
  }
  auto distance = [&](const TBone& bone, TVec3 p) {
    const TVec3 a = skel[bone.StartVertex], e = skel[bone.EndVertex];
    const double d[3] = {double(e.x) - a.x, double(e.y) - a.y, double(e.z) - a.z};
    const double w[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
    const double len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = len > 0 ? std::clamp((w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / len, 0.0, 1.0) : 0.0;
    double s = 0;
    for (int i = 0; i < 3; ++i) s += (w[i] - t * d[i]) * (w[i] - t * d[i]);
    return s;
  };
  const TNearestBone tree(skel, bones);
  std::uniform_real_distribution<float> far(-40, 40);
  int ties = 0;
  for (int q = 0; q < 3000; ++q) {
    const TVec3 p = q % 3 == 0 ? TVec3{far(rng), far(rng), far(rng)}
                    : q % 3 == 1 ? TVec3{coord(rng), coord(rng), coord(rng)}
                                 : TVec3{float(grid(rng)), float(grid(rng)), float(grid(rng)) + 0.5f};
    int best = 0;
    for (int b = 1; b < int(bones.size()); ++b)
      if (distance(bones[b], p) < distance(bones[best], p)) best = b;
    for (int b = best + 1; b < int(bones.size()); ++b) ties += distance(bones[b], p) == distance(bones[best], p);
    ASSERT_EQ(tree.Nearest(p), best) << p.x << " " << p.y << " " << p.z;
  }
  EXPECT_GT(ties, 0);  // the grid's points asked about ties
  EXPECT_EQ(tree.Nearest({NAN, 0, 0}), -1);
}

// A four-legged rig standing along y: spine, neck, four legs of two bones each;
// the mesh is five points along each bone, a little aside.
TLoadedRig FourLegged() {
  TLoadedRig loaded;
  TSkeleton& s = loaded.Rig.Skeleton;
  const std::vector<TVec3> skel = {{0, -0.8f, 1},      {0, 0.8f, 1},      {0, 1.3f, 1.3f},  // hip, shoulder, head
                                   {-0.3f, -0.8f, 0.5f}, {0.3f, -0.8f, 0.5f}, {-0.3f, 0.8f, 0.5f},
                                   {0.3f, 0.8f, 0.5f},   {-0.3f, -0.8f, 0},   {0.3f, -0.8f, 0},
                                   {-0.3f, 0.8f, 0},     {0.3f, 0.8f, 0}};
  s.SkelVertexCount = uint16_t(skel.size());
  std::copy(skel.begin(), skel.end(), s.SkelVertices.begin());
  const std::vector<rigbuilder::TBoneSpec> bones = {{0, 1, {}}, {1, 2, {}}, {0, 3, {}}, {0, 4, {}}, {1, 5, {}},
                                        {1, 6, {}}, {3, 7, {}}, {4, 8, {}}, {5, 9, {}}, {6, 10, {}}};
  for (size_t b = 0; b < bones.size(); ++b) rigbuilder::SetBone(s, int(b), bones[b]);
  s.BoneCount = uint16_t(bones.size());
  TMesh& mesh = loaded.Rig.Mesh;
  for (const rigbuilder::TBoneSpec& bone : bones) {
    const TVec3 a = skel[bone.Start], e = skel[bone.End];
    for (int k = 0; k < 5; ++k) {
      const float t = 0.1f + 0.2f * k;
      mesh.Vertices.push_back({a.x + t * (e.x - a.x) + (a.x < 0 || e.x < 0 ? -0.04f : 0.04f),
                               a.y + t * (e.y - a.y), a.z + t * (e.z - a.z) + 0.03f});
    }
  }
  mesh.VertexCount = int32_t(mesh.Vertices.size());
  mesh.Scale = 100;
  loaded.MaxHeight = 1.3f;
  return loaded;
}

void ExpectUsualRig(const TRig& rig) {
  EXPECT_EQ(ValidateSkeleton(rig.Mesh, rig.Skeleton), "");
  const TRigReport report = CheckRig(RigTablesOf(rig.Mesh, rig.Skeleton));
  EXPECT_TRUE(report.UnlinkedVertices.empty()) << report.UnlinkedVertices.size() << " unlinked";
  EXPECT_TRUE(report.VerticesOnUnrelatedBones.empty());
}

TEST(AutoLinks, OneCommandLinksEveryVertexOfTheFourLeggedRigAndUndoes) {
  TModellerDocument doc;
  doc.Load(FourLegged());
  const std::vector<uint8_t> before = EncodeSks(doc.Rig());
  ASSERT_FALSE(CheckRig(RigTablesOf(doc.Rig().Mesh, doc.Rig().Skeleton)).UnlinkedVertices.empty());
  const TChangeNotice changed = doc.LinkToNearestBones();
  EXPECT_EQ(changed, TChangeNotice().Add(TChangeNotice::kLinks));
  ExpectUsualRig(doc.Rig());
  // the five points beside the front left foot's bone: that bone, its thigh, the spine
  for (int b : {8, 4, 0}) {
    const TLinks links = rigbuilder::LinksOf(doc.Rig().Skeleton, b);
    for (uint16_t v = 40; v < 45; ++v) EXPECT_TRUE(std::binary_search(links.begin(), links.end(), v)) << b;
  }
  EXPECT_EQ(rigbuilder::LinksOf(doc.Rig().Skeleton, 6).size(), 5u);  // a foot: its own points alone
  const std::vector<uint8_t> after = EncodeSks(doc.Rig());
  doc.Undo();
  EXPECT_EQ(EncodeSks(doc.Rig()), before);
  doc.Redo();
  EXPECT_EQ(EncodeSks(doc.Rig()), after);
  // every vertex is linked now: a second command has none to link
  EXPECT_TRUE(doc.LinkToNearestBones().Empty());
}

TEST(AutoLinks, OneCommandLinksEveryVertexOfTheExampleCharacter) {
  TModellerDocument doc;
  const std::string path = std::string(MARLO_EXAMPLES) + "/Character.sks";
  ASSERT_TRUE(doc.LoadSkeletonFile(ReadWholeFile(path), path));
  ASSERT_GT(doc.Rig().Skeleton.BoneCount, 5);
  // the example is linked whole: its links taken away, every vertex asks
  LoadChanged(doc, [](TRig& rig) {
    for (int b = 0; b < rig.Skeleton.BoneCount; ++b) rig.Skeleton.ClearLinks(b);
  });
  ASSERT_EQ(CheckRig(RigTablesOf(doc.Rig().Mesh, doc.Rig().Skeleton)).UnlinkedVertices.size(),
            size_t(doc.Rig().Mesh.VertexCount));
  EXPECT_FALSE(doc.LinkToNearestBones().Empty());
  ExpectUsualRig(doc.Rig());
}

// The chosen vertices of an open bone form are the ones linked, whether
// linked before or not; the form's edit ends.
TEST(AutoLinks, TheChosenVerticesOfAnOpenBoneFormAreTheOnesLinked) {
  TModellerDocument doc;
  TLoadedRig rig = FourLegged();
  // every vertex on the spine's bone first
  std::vector<uint16_t> all(rig.Rig.Mesh.Vertices.size());
  for (size_t v = 0; v < all.size(); ++v) all[v] = uint16_t(v);
  rig.Rig.Skeleton.SetLinks(0, all);
  doc.Load(std::move(rig));
  doc.BeginBoneEdit(TEditMode::kAddBone, 0);
  CatchRectangle(doc, {40, 41, 42, 43, 44});  // beside the front left foot
  ASSERT_TRUE(doc.CombineChosen(kOpOr).List);
  doc.LinkToNearestBones();
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_TRUE(std::all_of(doc.Flags().MeshVertexChosen.begin(), doc.Flags().MeshVertexChosen.end(),
                          [](uint8_t f) { return f == 0; }));
  EXPECT_EQ(rigbuilder::LinksOf(doc.Rig().Skeleton, 8), (TLinks{40, 41, 42, 43, 44}));
  EXPECT_EQ(rigbuilder::LinksOf(doc.Rig().Skeleton, 4), (TLinks{40, 41, 42, 43, 44}));
  EXPECT_EQ(rigbuilder::LinksOf(doc.Rig().Skeleton, 0), all);  // the spine keeps them: it is on their chain
  EXPECT_EQ(rigbuilder::LinksOf(doc.Rig().Skeleton, 1), TLinks{});
  // one step, and the rectangle's steps of the form are gone with the form
  doc.Undo();
  EXPECT_EQ(rigbuilder::LinksOf(doc.Rig().Skeleton, 8), TLinks{});
  EXPECT_FALSE(doc.CanUndo());
}

}  // namespace

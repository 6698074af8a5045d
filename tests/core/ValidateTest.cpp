/*
 * Checks the validators of a rig by damaging a small sound model in one spot per case and
 * comparing the returned text with the exact one expected, where an empty text means nothing was
 * found. One table covers the mesh and skeleton alone, a second the whole animation data under
 * both tag rules, and a last test a single tag against a bone count. Each case starts from a newly
 * built sample, so the cases do not depend on their order.
 */
#include "rig/Validate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/RigBuilder.h"
#include "support/SampleModels.h"

namespace {

// One way to damage the model. `Break` gets both tables because some rules concern the mesh alone
// and others tie the skeleton's links to the mesh.
struct TSkeletonCase {
  const char* Name;
  std::function<void(TMesh&, TSkeleton&)> Break;
  // The whole message, indices included; empty where the model must still pass.
  std::string Expected;
};

TEST(ValidateSkeleton, NamesTheFirstBrokenRule) {
  const TSkeletonCase cases[] = {
      {"the small model", [](TMesh&, TSkeleton&) {}, ""},
      {"a bone's end past the skeleton", [](TMesh&, TSkeleton& s) { s.Bones[2].EndVertex = 2; },
       "bone 2: a vertex outside the skeleton table"},
      {"a link past the mesh", [](TMesh&, TSkeleton& s) { rigbuilder::SetBone(s, 0, {0, 1, {0, 3}}); },
       "bone 0: link 3 outside the mesh"},
      {"a count reaching past the pool", [](TMesh&, TSkeleton& s) { s.Bones[2].LinkCount = 40; },
       "bone 2: LinkCount is not the number of links"},
      {"two bones on one entry", [](TMesh&, TSkeleton& s) { s.Bones[2].LinkStart = s.Bones[0].LinkStart + 1; },
       "two bones share the link pool entry 1"},
      {"a pool counting a dropped link", [](TMesh&, TSkeleton& s) { s.Bones[2].LinkCount = 0; },
       "the link pool counts other links than the bones hold"},
      {"the free room that replaced links leave",
       [](TMesh&, TSkeleton& s) {
         // Rewrites two bones in turn with lists that grow and shrink: k = 0 gives bone 0 three
         // links, k = 2 cuts it to one, k = 3 gives bone 2 three. The last rounds, 4998 and 4999,
         // leave bone 0 with three links and bone 2 with one. Whatever room the replaced lists
         // leave must not count as held links, and vertex 1 linked to both bones is no fault.
         for (int k = 0; k < 5000; ++k)
           rigbuilder::SetBone(s, k % 2 == 0 ? 0 : 2, {0, 1, k % 3 == 0 ? std::vector<uint16_t>{0, 1, 2} : std::vector<uint16_t>{1}});
       },
       ""},
      {"a body part past the count", [](TMesh&, TSkeleton& s) { s.BoneBodyPart[1] = 2; },
       "bone 1: a body part outside the table"},
      {"a body part past the bones", [](TMesh&, TSkeleton& s) { s.BoneBodyPart[3] = 1; },
       "bone slot 3 past the count has a body part"},
      {"links past the bones", [](TMesh&, TSkeleton& s) { rigbuilder::SetBone(s, 5, {0, 1, {2}}); },
       "bone slot 5 past the count has links"},
      {"a triangle past the vertices", [](TMesh& m, TSkeleton&) { m.Faces[0].c = 3; },
       "triangle 0: corner 3 outside the vertex table"},
      {"a texture triangle past its vertices", [](TMesh& m, TSkeleton&) { m.TexFaces[0].a = 3; },
       "texture triangle 0: corner 3 outside the vertex table"},
      {"a count its table does not hold", [](TMesh& m, TSkeleton&) { m.VertexCount = 4; },
       "the vertex table does not hold VertexCount entries"},
  };
  for (const TSkeletonCase& c : cases) {
    TMesh mesh;
    TSkeleton skel;
    rigbuilder::SplitRig(rigbuilder::MakeRig(SmallRig()), mesh, skel);
    c.Break(mesh, skel);
    // The name goes into the failure text, since one loop runs all the cases and the line number
    // would not tell them apart.
    EXPECT_EQ(ValidateSkeleton(mesh, skel), c.Expected) << c.Name;
  }
}

// The same damage is judged under both rules, so each case carries two texts.
struct TAnimCase {
  const char* Name;
  std::function<void(TAnimData&)> Break;
  std::string Read;    // under TTagRules::kRead
  // Stricter than `Read`: a time used twice, a first key frame later than 0 and key frames of
  // differing bones fail only here. Whatever fails for reading fails here with the same text.
  std::string Edited;  // under TTagRules::kEdited
};

TEST(ValidateAnimData, NamesTheFirstBrokenRule) {
  // The return type must be spelled out: a deduced one would drop the reference, and the cases
  // would damage a copy of the tag.
  const auto tag0 = [](TAnimData& a) -> TTag& { return *a.Tag(0, 0); };
  const TAnimCase cases[] = {
      {"the small rig", [](TAnimData&) {}, "", ""},
      {"no model and no tags", [](TAnimData& a) { a = TAnimData{}; }, "", ""},
      {"a bone's body part past the count", [](TAnimData& a) { a.SkinnedModel->Skeleton.BoneBodyPart[1] = 2; },
       "bone 1: a body part outside the table", "bone 1: a body part outside the table"},
      {"a stored tag past the tag count", [](TAnimData& a) { a.Tag(0, 2).emplace(); },
       "a stored tag outside the counts: body part 0 tag 2", "a stored tag outside the counts: body part 0 tag 2"},
      {"a stored tag of a body part not there", [](TAnimData& a) { a.Tag(1, 0).emplace(); },
       "a stored tag outside the counts: body part 1 tag 0", "a stored tag outside the counts: body part 1 tag 0"},
      {"a rotation of a bone not there", [&](TAnimData& a) { tag0(a).KeyFrames[1].RotationBones()[1] = 3; },
       "body part 0 tag 0: key frame 1: a bone outside the table",
       "body part 0 tag 0: key frame 1: a bone outside the table"},
      {"a negative length", [&](TAnimData& a) { tag0(a).Duration = -1; }, "body part 0 tag 0: a negative duration",
       "body part 0 tag 0: a negative duration"},
      {"a negative time", [&](TAnimData& a) { tag0(a).KeyFrames[1].Time = -5; },
       "body part 0 tag 0: key frame 1: a negative time", "body part 0 tag 0: key frame 1: a negative time"},
      {"more key frames than a tag holds", [&](TAnimData& a) { tag0(a).KeyFrameCount = 257; },
       "body part 0 tag 0: more than 256 key frames", "body part 0 tag 0: more than 256 key frames"},
      {"two key frames at one time", [&](TAnimData& a) { tag0(a).KeyFrames[1].Time = 0; }, "",
       "body part 0 tag 0: key frame 1: a time another key frame has"},
      {"the first key frame later than 0", [&](TAnimData& a) { tag0(a).KeyFrames[0].Time = 700; }, "",
       "body part 0 tag 0: key frame 0 is not at time 0"},
      {"a key frame of other bones", [&](TAnimData& a) { tag0(a).KeyFrames[1].RotationBones()[1] = 1; }, "",
       "body part 0 tag 0: key frame 1: other bones than key frame 0"},
      {"a key frame past the length", [&](TAnimData& a) { tag0(a).KeyFrames[1].Time = 5000; }, "", ""},
      {"a pose table shorter than the bones", [](TAnimData& a) { a.Pose.BoneAngles.resize(2); },
       "the bone tables do not hold BoneCount entries", "the bone tables do not hold BoneCount entries"},
      {"a posed mesh shorter than the mesh", [](TAnimData& a) { a.Pose.PosedVertices.clear(); },
       "the vertex tables do not hold VertexCount entries", "the vertex tables do not hold VertexCount entries"},
      {"a model's link past its mesh", [](TAnimData& a) { rigbuilder::SetBones(a.SkinnedModel->Skeleton, {{0, 1, {0}}, {1, 0, {}}, {0, 1, {7}}}); },
       "bone 2: link 7 outside the mesh", "bone 2: link 7 outside the mesh"},
      {"a model's triangle past its vertices", [](TAnimData& a) { a.SkinnedModel->Mesh.Faces[0].b = 9; },
       "triangle 0: corner 9 outside the vertex table", "triangle 0: corner 9 outside the vertex table"},
  };
  for (const TAnimCase& c : cases) {
    TAnimData anim;
    anim = SmallAnim();
    c.Break(anim);
    // Both calls get the same damaged data, so a difference between the texts comes from the rules
    // alone.
    EXPECT_EQ(ValidateAnimData(anim, TTagRules::kRead), c.Read) << c.Name;
    EXPECT_EQ(ValidateAnimData(anim, TTagRules::kEdited), c.Edited) << c.Name;
  }
}

TEST(ValidateTag, AgainstTheModelsBoneCount) {
  TAnimData anim;
  anim = SmallAnim();
  const TTag& tag = *anim.Tag(0, 0);  // turns bones 0 and 2
  EXPECT_EQ(ValidateTag(tag, 3), "");
  // With two bones the valid indices are 0 and 1, so the turn of bone 2 fails. The text lacks the
  // body part and tag prefix that the check of the whole data puts before it.
  EXPECT_EQ(ValidateTag(tag, 2), "key frame 0: a bone outside the table");
  // A default-made tag passes even with no bones and under the stricter rules.
  EXPECT_EQ(ValidateTag(TTag{}, 0, TTagRules::kEdited), "");
}

}  // namespace

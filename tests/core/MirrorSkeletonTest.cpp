// "Mirror skeleton": small symmetric and nearly symmetric rigs with the exact
// skeleton, links and body parts after the mirror; undo back to the very bytes;
// the tables' limits; the names of the mirrored body parts; and the mirror
// pairs of the bones that the rig computes from the geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/SksFile.h"
#include "modeller/MirrorSkeleton.h"
#include "modeller/ModellerDocument.h"
#include "rig/MirrorPairs.h"
#include "rig/Validate.h"
#include "support/RigBuilder.h"

namespace {

using TLinks = std::vector<uint16_t>;

// Builds tiny rigs from literal tables, mirrors their skeletons through a modeller document and
// compares the outcome with hand-written tables. A row of bones, points and body part names goes
// through MakeRig into the document, and ExpectTables reads the result back from its skeleton.
// Encoded bytes taken before and after an action show that undo, redo and refusals leave exactly
// the expected state. The later tests call the name swapping, the message text and the geometric
// pairing directly, without a document.
struct TPartBone {
  uint16_t Start = 0, End = 0;
  TLinks Links;
  uint8_t Part = 0;
};

// Bones refer to Skel by index and to body parts by number. Numbers start at 1, so Parts[0] is
// body part 1, and a bone whose Part is 0 belongs to none.
struct TTables {
  std::vector<TVec3> Skel;
  std::vector<TPartBone> Bones;
  std::vector<std::string> Parts;  // body parts 1, 2, ...
};

// Copies the tables into the rig's fixed arrays and sets the counts from their sizes. Nothing is
// range-checked here, so a caller must stay within the skeleton's limits; the limit test below
// fills them up to the maximum and no further.
TLoadedRig MakeRig(const std::vector<TVec3>& mesh, const TTables& t) {
  TLoadedRig loaded;
  loaded.Rig.Mesh.VertexCount = int32_t(mesh.size());
  loaded.Rig.Mesh.Vertices = mesh;
  loaded.Rig.Mesh.Scale = 100;
  loaded.MaxHeight = 2;
  TSkeleton& s = loaded.Rig.Skeleton;
  s.SkelVertexCount = uint16_t(t.Skel.size());
  std::copy(t.Skel.begin(), t.Skel.end(), s.SkelVertices.begin());
  for (size_t b = 0; b < t.Bones.size(); ++b) {
    rigbuilder::SetBone(s, int(b), {t.Bones[b].Start, t.Bones[b].End, t.Bones[b].Links});
    s.BoneBodyPart[b] = t.Bones[b].Part;
  }
  s.BoneCount = uint16_t(t.Bones.size());
  s.BodyPartCount = uint8_t(t.Parts.size());
  // Slot 0 of the names stays unused, as 0 in BoneBodyPart means no body part.
  for (size_t k = 0; k < t.Parts.size(); ++k) s.BodyPartNames[k + 1] = t.Parts[k];
  return loaded;
}

// Compares the entries in use, not what lies past the counts. A wrong count ends this helper
// before the loops, so no row is compared with an entry outside the skeleton's count; the calling
// test still goes on.
void ExpectTables(const TSkeleton& s, const TTables& t) {
  ASSERT_EQ(s.SkelVertexCount, t.Skel.size());
  for (size_t v = 0; v < t.Skel.size(); ++v) EXPECT_EQ(s.SkelVertices[v], t.Skel[v]) << "vertex " << v;
  ASSERT_EQ(s.BoneCount, t.Bones.size());
  for (size_t b = 0; b < t.Bones.size(); ++b) {
    EXPECT_EQ(s.Bones[b].StartVertex, t.Bones[b].Start) << "bone " << b;
    EXPECT_EQ(s.Bones[b].EndVertex, t.Bones[b].End) << "bone " << b;
    EXPECT_EQ(rigbuilder::LinksOf(s, int(b)), t.Bones[b].Links) << "bone " << b;
    EXPECT_EQ(s.BoneBodyPart[b], t.Bones[b].Part) << "bone " << b;
  }
  ASSERT_EQ(s.BodyPartCount, t.Parts.size());
  for (size_t k = 0; k < t.Parts.size(); ++k) EXPECT_EQ(s.BodyPartNames[k + 1], t.Parts[k]);
}

// A row of mesh vertices along x at height 1, from -2 to 2 (4 units wide: the
// tolerance is 0.004), and one at the head.
const std::vector<TVec3> kRow = {{-2, 0, 1}, {-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 0, 2}};

// Left is negative x here. In the first case mesh vertices -2, -1, 0, 1, 2 have indices 0 to 4, so
// links {1, 2} of the left bone mirror to 3 and 2 and are expected sorted as {2, 3}. Skeleton
// vertices 1 and 2 gain mirrors 4 and 5, while vertex 0 on x = 0 serves both sides. In the second
// case vertex 3 lies about 0.0022 from the exact mirror point, inside the tolerance of 0.004, so
// it is reused where it stands.
TEST(MirrorSkeleton, RigsMirrorToTheExactTables) {
  const auto L = TMirrorDirection::kLeftToRight;
  const auto R = TMirrorDirection::kRightToLeft;
  const struct {
    const char* name;
    std::vector<TVec3> mesh;
    TTables before;
    TMirrorDirection direction;
    TTables after;
    // Mesh vertices linked on the source side that have no counterpart. In the right-to-left case
    // vertex 3 at x = 1.5 would need one at -1.5, so it is reported and the mirrored bone gets
    // only {0, 1}.
    TLinks unmirrored;
  } cases[] = {
      {"a left arm from the spine becomes a right arm in a body part of its own",
       kRow,
       {{{0, 0, 1}, {-1, 0, 1}, {-2, 0, 1}, {0, 0, 2}},
        {{0, 3, {2, 5}, 1}, {0, 1, {1, 2}, 2}, {1, 2, {0}, 2}},
        {"Spine", "Left arm"}},
       L,
       {{{0, 0, 1}, {-1, 0, 1}, {-2, 0, 1}, {0, 0, 2}, {1, 0, 1}, {2, 0, 1}},
        {{0, 3, {2, 5}, 1}, {0, 1, {1, 2}, 2}, {1, 2, {0}, 2}, {0, 4, {2, 3}, 3}, {4, 5, {4}, 3}},
        {"Spine", "Left arm", "Right arm"}},
       {}},
      {"nearly symmetric: a vertex and a bone already there are reused, the bone keeps its body part",
       {{-2, 0, 1}, {-1, 0, 1}, {0, 0, 1}, {1.003f, 0, 1}, {2, 0.002f, 1}, {0, 0, 2}},
       {{{0, 0, 1}, {-1, 0, 1}, {-2, 0, 1}, {1.002f, 0, 1.001f}},
        {{0, 1, {1, 2}, 1}, {1, 2, {0}, 1}, {0, 3, {}, 0}},
        {"ARM_L"}},
       L,
       {{{0, 0, 1}, {-1, 0, 1}, {-2, 0, 1}, {1.002f, 0, 1.001f}, {2, 0, 1}},
        {{0, 1, {1, 2}, 1}, {1, 2, {0}, 1}, {0, 3, {2, 3}, 0}, {3, 4, {4}, 2}},
        {"ARM_L", "ARM_R"}},
       {}},
      {"a body part with a bone on x = 0 keeps the mirrored bones; one of another side is not mirrored",
       kRow,
       {{{0, 0, 1}, {-1, 0, 1}, {0, 0, 2}, {1, 0, 1}, {2, 0, 1}},
        {{0, 2, {5}, 1}, {0, 1, {1}, 1}, {3, 4, {4}, 2}, {1, 3, {1, 3}, 2}},
        {"Body", "Hand"}},
       L,
       {{{0, 0, 1}, {-1, 0, 1}, {0, 0, 2}, {1, 0, 1}, {2, 0, 1}},
        {{0, 2, {5}, 1}, {0, 1, {1}, 1}, {3, 4, {4}, 2}, {1, 3, {1, 3}, 2}, {0, 3, {3}, 1}},
        {"Body", "Hand"}},
       {}},
      {"from right to left, a name without a side, a link without a mirror left out",
       {{-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {1.5f, 0, 1}, {2, 0, 2}, {-2, 0, 2}},
       {{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}},
        {{0, 1, {1, 2, 3}, 1}, {1, 2, {4}, 0}},
        {"Wing"}},
       R,
       {{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {-1, 0, 1}, {-2, 0, 2}},
        {{0, 1, {1, 2, 3}, 1}, {1, 2, {4}, 0}, {0, 3, {0, 1}, 2}, {3, 4, {5}, 0}},
        {"Wing", "Wing (mirrored)"}},
       {3}},
      {"a body part named as the mirror already is the one the new bones go to",
       kRow,
       {{{0, 0, 1}, {-1, 0, 1}},
        {{0, 1, {1}, 2}},
        {"Right arm", "Left arm"}},
       L,
       {{{0, 0, 1}, {-1, 0, 1}, {1, 0, 1}},
        {{0, 1, {1}, 2}, {0, 2, {3}, 1}},
        {"Right arm", "Left arm"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TModellerDocument doc;
    doc.Load(MakeRig(c.mesh, c.before));
    const std::vector<uint8_t> bytes = EncodeSks(doc.Rig());
    const TMirrorResult result = doc.MirrorSkeleton(c.direction);
    ASSERT_FALSE(result.Refusal);
    ExpectTables(doc.Rig().Skeleton, c.after);
    EXPECT_EQ(result.Unmirrored, c.unmirrored);
    EXPECT_EQ(ValidateSkeleton(doc.Rig().Mesh, doc.Rig().Skeleton), "");
    // Must be taken before the undo, as the redo is compared with it.
    const std::vector<uint8_t> mirrored = EncodeSks(doc.Rig());
    doc.Undo();
    EXPECT_EQ(EncodeSks(doc.Rig()), bytes);
    // One undo empties the history: vertices, bones, links and body parts of a mirror form a
    // single step.
    EXPECT_FALSE(doc.CanUndo());
    // Also puts the mirrored skeleton back for the repeated mirror below.
    doc.Redo();
    EXPECT_EQ(EncodeSks(doc.Rig()), mirrored);
    // once mirrored, a second mirror finds everything there
    EXPECT_TRUE(doc.MirrorSkeleton(c.direction).Changed.Empty());
  }
}

// The only bone runs from x = 0 to x = 1, on the target side, so a left-to-right mirror succeeds
// with an empty notice and records no step.
TEST(MirrorSkeleton, NothingOnTheSourceSideIsNoEdit) {
  TModellerDocument doc;
  doc.Load(MakeRig(kRow, {{{0, 0, 1}, {1, 0, 1}}, {{0, 1, {3}, 0}}, {}}));
  const TMirrorResult result = doc.MirrorSkeleton(TMirrorDirection::kLeftToRight);
  EXPECT_FALSE(result.Refusal);
  EXPECT_TRUE(result.Changed.Empty());
  EXPECT_FALSE(doc.CanUndo());
}

// Each limit refuses with its message, before the others, and changes nothing.
TEST(MirrorSkeleton, TheTablesLimitsRefuseAndChangeNothing) {
  // Each row exceeds one limit by exactly one and leaves room in the other tables. The mirror
  // needs two skeleton vertices, one bone and one body part: kMaxSkelVertices - 1 plus two is one
  // too many, and so is one more on a full table of bones or body parts.
  const struct {
    const char* name;
    int skelVertices, bones, parts;
    const char* refusal;
  } cases[] = {
      {"skeleton vertices", TSkeleton::kMaxSkelVertices - 1, 1, 1, "Too many skeleton vertices!"},
      {"bones", 3, TSkeleton::kMaxBones, 1, "Too many bones!"},
      {"body parts", 3, 1, TSkeleton::kMaxBodyParts, "Too many body parts!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // vertex 1 and 2 on the left, both to mirror; the rest on x = 0
    TTables t;
    // The points on x = 0 all coincide and are their own mirrors, so they ask for no new vertex
    // however many there are.
    t.Skel.assign(size_t(c.skelVertices), TVec3{0, 0, 1});
    t.Skel[1] = {-1, 0, 1};
    t.Skel[2] = {-2, 0, 1};
    // bone 0 on the left, in body part 1 of its own: all wanting a mirror;
    // the other bones on x = 0
    t.Bones.assign(size_t(c.bones), TPartBone{0, 0, {}, 0});
    t.Bones[0] = {1, 2, {0}, 1};
    // Each name has a different number, so "Left 0" needs "Right 0", which no existing part
    // supplies.
    for (int k = 0; k < c.parts; ++k) t.Parts.push_back("Left " + std::to_string(k));
    TModellerDocument doc;
    doc.Load(MakeRig(kRow, t));
    doc.BeginBoneEdit(TEditMode::kAddBone, 0);  // an open edit stays open
    const std::vector<uint8_t> bytes = EncodeSks(doc.Rig());
    const TMirrorResult result = doc.MirrorSkeleton(TMirrorDirection::kLeftToRight);
    EXPECT_EQ(result.Refusal, std::optional<std::string>(c.refusal));
    EXPECT_TRUE(result.Changed.Empty());
    EXPECT_EQ(EncodeSks(doc.Rig()), bytes);
    // A refusal has to come before the open edit is closed or anything is written.
    EXPECT_EQ(doc.Edit().EditMode, TEditMode::kAddBone);
    EXPECT_FALSE(doc.CanUndo());
  }
  // one place fewer needed fits: the last vertex mirrors onto one there
  TTables t;
  // Vertex 1 needs a new vertex, which takes the last free slot, index kMaxSkelVertices - 1.
  // Vertex 2 at x = -2 finds vertex 3 at x = 2, so the count ends exactly at the limit.
  t.Skel.assign(size_t(TSkeleton::kMaxSkelVertices - 1), TVec3{0, 0, 1});
  t.Skel[1] = {-1, 0, 1};
  t.Skel[2] = {-2, 0, 1};
  t.Skel[3] = {2, 0, 1};
  t.Bones = {{1, 2, {0}, 0}};
  TModellerDocument doc;
  doc.Load(MakeRig(kRow, t));
  const TMirrorResult result = doc.MirrorSkeleton(TMirrorDirection::kLeftToRight);
  EXPECT_FALSE(result.Refusal);
  EXPECT_EQ(doc.Rig().Skeleton.SkelVertexCount, TSkeleton::kMaxSkelVertices);
  EXPECT_EQ(doc.Rig().Skeleton.Bones[1].StartVertex, TSkeleton::kMaxSkelVertices - 1);
  EXPECT_EQ(doc.Rig().Skeleton.Bones[1].EndVertex, 3);
}

// A side word keeps its letter case and every one in the name is swapped. It counts at a word's
// start, including a capital inside a joined name, but not within a word, as in "Bright" or
// "Armleft". A lone L or R must stand apart, so "L1" is no side. A name without a side gets the
// suffix, even an empty one.
TEST(MirrorSkeleton, BodyPartNamesSwapTheirSide) {
  const struct {
    const char* name;
    const char* mirrored;
  } cases[] = {
      {"Left arm", "Right arm"},
      {"RIGHT LEG", "LEFT LEG"},
      {"left", "right"},
      {"upperLeftArm", "upperRightArm"},
      {"Left hand to Right eye", "Right hand to Left eye"},
      {"Arm L", "Arm R"},
      {"arm_l", "arm_r"},
      {"R.Foot", "L.Foot"},
      {"Arm links", "Arm rechts"},
      {"Rechts", "Links"},
      {"BEIN LINKS", "BEIN RECHTS"},
      {"L1", "L1 (mirrored)"},
      {"Bright", "Bright (mirrored)"},
      {"Armleft", "Armleft (mirrored)"},
      {"Tail", "Tail (mirrored)"},
      {"", " (mirrored)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SwappedSideName(c.name), c.mirrored) << c.name;
}

// The list stops after ten numbers and ends in dots, while the count stays the full one; a single
// vertex takes the singular.
TEST(MirrorSkeleton, TheMessageNamesTheVerticesWithoutAMirror) {
  EXPECT_EQ(UnmirroredText(TLinks{7}), "No mirror was found for 1 mesh vertex: 7.");
  EXPECT_EQ(UnmirroredText(TLinks{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
            "No mirror was found for 11 mesh vertices: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...");
}

// The pairs from the geometry alone: a symmetric skeleton's bones pair up, the
// spine with itself; a nearly symmetric one within the tolerance; a bone whose
// mirror ends are joined by no bone, or have no vertex, has none.
TEST(MirrorPairs, BonesPairWithTheBoneOfTheirMirroredEnds) {
  // Vertex 3 is about 0.0007 from the mirror of vertex 2, so 0.001 accepts it and 0.0001 does not.
  // Vertex 6 has no partner.
  const std::vector<TVec3> skel = {{0, 0, 1}, {0, 0, 2}, {-1, 0, 1}, {1.0005f, 0, 0.9995f},
                                   {-2, 0, 1}, {2, 0, 1}, {-3, 0, 0}};
  const std::vector<TBone> bones = {{0, 1}, {0, 2}, {3, 0}, {0, 3}, {2, 4}, {3, 5}, {4, 6}, {1, 0}};
  // Direction counts: bone 1 runs 0 to 2 and pairs with bone 3, 0 to 3, not with bone 2, which
  // runs 3 to 0. Bones 0 and 7 join the same ends in opposite directions, and each pairs with
  // itself.
  EXPECT_EQ(MirrorBonePairs(skel, bones, 0.001f), (std::vector<int32_t>{0, 3, kNoMirror, 1, 5, 4, kNoMirror, 7}));
  // too strict a tolerance: the nearly symmetric vertex 3 pairs with nothing
  EXPECT_EQ(MirrorBonePairs(skel, bones, 0.0001f),
            (std::vector<int32_t>{0, kNoMirror, kNoMirror, kNoMirror, kNoMirror, kNoMirror, kNoMirror, 7}));
  EXPECT_EQ(MirrorPoints(skel, 0.001f), (std::vector<int32_t>{0, 1, 3, 2, 5, 4, kNoMirror}));
  // The tolerance is a thousandth of the width in x: the mesh's 4 units give 0.004, although the
  // skeleton is wider.
  EXPECT_FLOAT_EQ(MirrorTolerance(std::vector<TVec3>{{-2, 0, 0}, {2, 0, 1}}, skel), 0.004f);
  // Without mesh vertices the skeleton's width decides: from -3 to 2 is 5 units, hence 0.005.
  EXPECT_FLOAT_EQ(MirrorTolerance({}, skel), 0.005f);
}

}  // namespace

// Writes <folder>/Character.sks and <folder>/Character.RIG from the example
// character's <folder>/Character.MSH, with the editors' own operations, so a new
// user can open the animation editor at once on a finished rig:
//  - eighteen skeleton vertices and seventeen bones in one tree whose root is
//    the hips: the spine with the neck and head above it and a collarbone on
//    each side, each arm's upper arm and forearm, each leg's hip, thigh, shin
//    and foot;
//  - every mesh vertex linked to its own bone and every bone above it up to the
//    root (the usual rig), so that a forearm follows its upper arm and a shin
//    its thigh;
//  - the body parts "Head" (the head bone), "Arms" (the four arm bones),
//    "Body" (hips, spine, collarbones) and "Legs" (the eight leg bones), which
//    hold every bone;
//  - the tags "Arms - Tag 0", 1400 ms: the right arm raised to the side by 500
//    ms, its forearm waving twice and the arm down again; "Head - Tag 0", 600 ms:
//    a nod; "Legs - Tag 0", 1000 ms: a step of each leg, thighs swinging and
//    the knee of the leg that comes forward bent, ending as it began.
// The RIG file's script identifier is "Character". The files pass the rig check
// (MarloModel --check) without a problem.
//
// Usage: make_rig_example <examples folder> (after make_example; the build makes
// both programs, and running them on examples/ rewrites the committed files)

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "animate/TagEditing.h"
#include "files/CellFile.h"
#include "files/RigFile.h"
#include "files/MshFile.h"
#include "files/SksFile.h"
#include "modeller/BodyParts.h"
#include "modeller/BoneEditing.h"
#include "modeller/VertexEditing.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"

namespace {


// the view image's designed height, which the import scales the mesh to
constexpr int kDesignedImageHeight = 532;

void Check(const std::optional<std::string>& refusal) {
  if (refusal) throw std::runtime_error(*refusal);
}

// The skeleton vertices, where the character's joints are in the MSH file's
// coordinates (its left side is -x, it faces +y).
enum TJoint {
  kPelvis, kNeck, kHeadTop, kLeftShoulder, kLeftElbow, kLeftHandEnd, kRightShoulder, kRightElbow,
  kRightHandEnd, kHipsBase, kLeftHip, kLeftKnee, kLeftAnkle, kLeftToe, kRightHip, kRightKnee,
  kRightAnkle, kRightToe, kJoints
};
constexpr TVec3 kJointAt[kJoints] = {
    {0, 0, 0.9f},       {0, 0, 1.46f},      {0, 0, 1.8f},     {-0.275f, 0, 1.44f}, {-0.275f, 0, 1.12f},
    {-0.275f, 0, 0.72f}, {0.275f, 0, 1.44f}, {0.275f, 0, 1.12f}, {0.275f, 0, 0.72f}, {0, 0, 0.82f},
    {-0.1f, 0, 0.86f},  {-0.1f, 0, 0.47f},  {-0.1f, 0, 0.08f}, {-0.1f, 0.16f, 0},  {0.1f, 0, 0.86f},
    {0.1f, 0, 0.47f},   {0.1f, 0, 0.08f},   {0.1f, 0.16f, 0},
};

// The bones in the order they are made, each with the bone it continues (its
// parent, -1 for the root) and its body part (1 "Head", 2 "Arms", 3 "Body",
// 4 "Legs").
enum TBoneName {
  kSpine, kHead, kLeftUpperArm, kLeftForearm, kRightUpperArm, kRightForearm, kHips,
  kLeftCollarbone, kRightCollarbone, kLeftHipBone, kLeftThigh, kLeftShin, kLeftFoot,
  kRightHipBone, kRightThigh, kRightShin, kRightFoot, kBones
};
constexpr struct {
  TJoint Start, End;
  int Parent, BodyPart;
} kBone[kBones] = {
    {kPelvis, kNeck, kHips, 3},
    {kNeck, kHeadTop, kSpine, 1},
    {kLeftShoulder, kLeftElbow, kLeftCollarbone, 2},
    {kLeftElbow, kLeftHandEnd, kLeftUpperArm, 2},
    {kRightShoulder, kRightElbow, kRightCollarbone, 2},
    {kRightElbow, kRightHandEnd, kRightUpperArm, 2},
    {kHipsBase, kPelvis, -1, 3},
    {kNeck, kLeftShoulder, kSpine, 3},
    {kNeck, kRightShoulder, kSpine, 3},
    {kPelvis, kLeftHip, kHips, 4},
    {kLeftHip, kLeftKnee, kLeftHipBone, 4},
    {kLeftKnee, kLeftAnkle, kLeftThigh, 4},
    {kLeftAnkle, kLeftToe, kLeftShin, 4},
    {kPelvis, kRightHip, kHips, 4},
    {kRightHip, kRightKnee, kRightHipBone, 4},
    {kRightKnee, kRightAnkle, kRightThigh, 4},
    {kRightAnkle, kRightToe, kRightShin, 4},
};

// The bone that moves a vertex of the MSH file (its own coordinates, as
// make_example built them): the limb or body piece it lies on.
TBoneName OwnBone(const TVec3& v) {
  const int side = v.x < 0 ? -1 : 1;  // -1 the character's left
  const bool left = side < 0;
  if (std::fabs(v.x) > 0.215f)  // sleeve, forearm, hand
    return v.z > 1.12f ? (left ? kLeftUpperArm : kRightUpperArm) : (left ? kLeftForearm : kRightForearm);
  if (v.z > 1.46f) return kHead;  // the neck and the head
  if (v.z >= 0.96f) return kSpine;
  // a leg: the shoe below its top, else on the leg's round side or its axis
  const float fromAxis = std::hypot(std::fabs(v.x) - 0.1f, v.y);
  if (v.z <= 0.08f) return left ? kLeftFoot : kRightFoot;
  if (v.z <= 0.86f && (std::fabs(fromAxis - 0.07f) < 1e-4f || fromAxis < 1e-4f)) {
    if (v.z >= 0.47f) return left ? kLeftThigh : kRightThigh;
    return left ? kLeftShin : kRightShin;
  }
  return kHips;  // the hips and the belt
}

bool OnChain(int bone, TBoneName own) {
  for (int b = own; b >= 0; b = kBone[b].Parent)
    if (b == bone) return true;
  return false;
}

// raw: the mesh as the MSH file has it; mesh: as imported, which moved it by `shift`.
void BuildSkeleton(TSkeleton& skel, const TMesh& raw, const TMesh& mesh) {
  const TVec3 shift = {mesh.Vertices[0].x - raw.Vertices[0].x, mesh.Vertices[0].y - raw.Vertices[0].y,
                       mesh.Vertices[0].z - raw.Vertices[0].z};
  for (const TVec3& p : kJointAt) Check(AddSkelVertex(skel, {p.x + shift.x, p.y + shift.y, p.z + shift.z}));
  std::vector<TBoneName> own(mesh.VertexCount);
  for (int i = 0; i < mesh.VertexCount; ++i) own[i] = OwnBone(raw.Vertices[i]);
  for (int b = 0; b < kBones; ++b) {
    TSelectionFlags flags;
    for (int i = 0; i < mesh.VertexCount; ++i) flags.MeshVertexChosen[i] = OnChain(b, own[i]);
    Check(AcceptBone(skel, flags, TEditMode::kAddBone, 0, kBone[b].Start, kBone[b].End, mesh.VertexCount));
  }
  for (const char* part : {"Head", "Arms", "Body", "Legs"}) Check(AddBodyPart(skel, part));
  for (int b = 0; b < kBones; ++b) AssignBodyPart(skel, b, kBone[b].BodyPart);
}

// One key frame's angles of the open tag at `position`: {bone line, d1, d2, d3}
// for each line that turns; the lines not named keep what the tag gives them.
struct TLineAngles {
  int Line, D1, D2, D3;
};
void Turn(TTagEditState& state, int32_t duration, int32_t position, std::initializer_list<TLineAngles> lines) {
  for (const TLineAngles& a : lines) {
    const TStoreResult r =
        StoreBoneRotation(state.EditedTag, position, duration, a.Line, state.ListedBones, a.D1, a.D2, a.D3);
    if (!r.Message.empty()) throw std::runtime_error(r.Message);
  }
}

void Confirm(TTagEditState& state, TAnimData& anim, int32_t duration) {
  ConfirmTag(anim, state.EditedTag, state.CurrentBodyPart, state.CurrentTag, duration, state.ListedBones);
}

void BuildTags(TAnimData& anim) {
  TTagEditState state;
  // body part index 1, "Arms": lines 0 and 1 the left arm, 2 and 3 the right; the
  // raised arm points up and out, and the forearm waves past the upright
  if (!AddTag(state, anim, 1).Opened) throw std::runtime_error("cannot add the arms' tag");
  constexpr int kWave = 1400;
  Turn(state, kWave, 0, {{2, 0, 0, 0}});
  Turn(state, kWave, 500, {{2, 0, 150, 0}, {3, 0, 50, 0}});
  Turn(state, kWave, 700, {{2, 0, 150, 0}, {3, 0, 0, 0}});
  Turn(state, kWave, 900, {{2, 0, 150, 0}, {3, 0, 50, 0}});
  Turn(state, kWave, 1100, {{2, 0, 150, 0}, {3, 0, 0, 0}});
  Turn(state, kWave, 1400, {{2, 0, 0, 0}, {3, 0, 0, 0}});
  Confirm(state, anim, kWave);
  // body part index 0, "Head": its only bone nods forwards (towards +y) and back
  if (!AddTag(state, anim, 0).Opened) throw std::runtime_error("cannot add the head's tag");
  Turn(state, 600, 0, {{0, 0, 0, 0}});
  Turn(state, 600, 300, {{0, -20, 0, 0}});
  Turn(state, 600, 600, {{0, 0, 0, 0}});
  Confirm(state, anim, 600);
  // body part index 3, "Legs": lines 0 to 3 the left hip, thigh, shin and foot,
  // 4 to 7 the right. A thigh turned by a positive angle swings its foot
  // forwards, a shin turned by a negative one bends the knee.
  if (!AddTag(state, anim, 3).Opened) throw std::runtime_error("cannot add the legs' tag");
  constexpr int kStep = 1000;
  Turn(state, kStep, 0, {{1, 25, 0, 0}, {2, -5, 0, 0}, {5, -25, 0, 0}, {6, -10, 0, 0}});
  Turn(state, kStep, 250, {{1, 0, 0, 0}, {2, -10, 0, 0}, {5, 0, 0, 0}, {6, -45, 0, 0}});
  Turn(state, kStep, 500, {{1, -25, 0, 0}, {2, -10, 0, 0}, {5, 25, 0, 0}, {6, -5, 0, 0}});
  Turn(state, kStep, 750, {{1, 0, 0, 0}, {2, -45, 0, 0}, {5, 0, 0, 0}, {6, -10, 0, 0}});
  Turn(state, kStep, 1000, {{1, 25, 0, 0}, {2, -5, 0, 0}, {5, -25, 0, 0}, {6, -10, 0, 0}});
  Confirm(state, anim, kStep);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_rig_example <examples folder>\n", stderr);
    return 2;
  }
  try {
    const std::string folder = argv[1];
    // the import as the modeller makes it, with 1.8 typed at the height prompt
    TMesh raw;
    ParseMsh(ReadWholeFile(folder + "/Character.MSH"), raw);
    TRig rig;
    TMesh& mesh = rig.Mesh;
    mesh = raw;
    const float height = NormaliseMesh(mesh);
    ScaleImportedMesh(mesh, height, 1.8f, kDesignedImageHeight);
    TSkeleton& skel = rig.Skeleton;
    BuildSkeleton(skel, raw, mesh);
    const std::vector<uint8_t> sks = EncodeSks(rig);
    WriteFileSafely(folder + "/Character.sks", sks);

    TAnimData anim;
    if (!ParseSkinnedSkeleton(sks, anim)) throw std::runtime_error("the SKS file does not read back");
    anim.ScriptIdentifier = "Character";
    BuildTags(anim);
    WriteFileSafely(folder + "/Character.RIG", EncodeRig(anim));
    std::fprintf(stderr, "Character.sks and Character.RIG: %d skeleton vertices, %d bones\n",
                 int(skel.SkelVertexCount), int(skel.BoneCount));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_rig_example: %s\n", e.what());
    return 1;
  }
  return 0;
}

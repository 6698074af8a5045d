// Writes <folder>/Character.sks and <folder>/Character.RIG from the example
// character's <folder>/Character.MSH, with the editors' own operations, so a new
// user can open the animation editor at once:
//  - nine skeleton vertices and six bones: the spine, the neck and head, and each
//    arm's upper arm and forearm; an upper arm also links its forearm's vertices,
//    so the forearm follows it;
//  - the body parts "Head" (the head bone) and "Arms" (the four arm bones);
//  - the tags "Arms - Tag 0", 1000 ms: the right arm raised to the side and bent
//    at 500 ms and back down at 1000 ms, and "Head - Tag 0", 600 ms: a nod.
// The RIG file's script identifier is "Character".
//
// Usage: make_rig_example <examples folder>

#include <cstdio>
#include <functional>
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

// A bone from skeleton vertex `start` to `end` linking the mesh vertices that `linked` picks.
void AddBone(TSkeleton& skel, const TMesh& mesh, int start, int end,
             const std::function<bool(const TVec3&)>& linked) {
  TSelectionFlags flags;
  for (int i = 0; i < mesh.VertexCount; ++i) flags.MeshVertexChosen[i] = linked(mesh.Vertices[i]);
  Check(AcceptBone(skel, flags, TEditMode::kAddBone, 0, start, end, mesh.VertexCount));
}

void BuildSkeleton(TSkeleton& skel, const TMesh& mesh) {
  // 0 pelvis, 1 neck, 2 top of the head; the character's left arm is at -x
  for (const TVec3 p : {TVec3{0, 0, 0.9f}, TVec3{0, 0, 1.46f}, TVec3{0, 0, 1.8f},
                        TVec3{-0.275f, 0, 1.44f}, TVec3{-0.275f, 0, 1.12f},
                        TVec3{-0.275f, 0, 0.72f}, TVec3{0.275f, 0, 1.44f},
                        TVec3{0.275f, 0, 1.12f}, TVec3{0.275f, 0, 0.72f}})
    Check(AddSkelVertex(skel, p));
  const auto arm = [](float side, const TVec3& v) { return v.x * side > 0.22f; };
  AddBone(skel, mesh, 0, 1, [&](const TVec3& v) {
    return v.z >= 0.96f && v.z <= 1.46f && !arm(-1, v) && !arm(1, v);
  });
  AddBone(skel, mesh, 1, 2, [](const TVec3& v) { return v.z > 1.46f; });
  for (const float side : {-1.0f, 1.0f}) {
    const int shoulder = side < 0 ? 3 : 6;
    AddBone(skel, mesh, shoulder, shoulder + 1,
            [&](const TVec3& v) { return arm(side, v) && v.z <= 1.44f; });
    AddBone(skel, mesh, shoulder + 1, shoulder + 2,
            [&](const TVec3& v) { return arm(side, v) && v.z <= 1.12f; });
  }
  Check(AddBodyPart(skel, "Head"));
  Check(AddBodyPart(skel, "Arms"));
  AssignBodyPart(skel, 1, 1);
  for (int bone = 2; bone <= 5; ++bone) AssignBodyPart(skel, bone, 2);
}

// One angle change of the open tag: bone line `line` at `position`, in degrees.
void Turn(TTagEditState& state, int32_t duration, int32_t position, int line, int d1, int d2,
          int d3) {
  const TStoreResult r =
      StoreBoneRotation(state.EditedTag, position, duration, line, state.ListedBones, d1, d2, d3);
  if (!r.Message.empty()) throw std::runtime_error(r.Message);
}

void BuildTags(TAnimData& anim) {
  TTagEditState state;
  // body part index 1, "Arms": lines 0 and 1 the left arm, 2 and 3 the right
  if (!AddTag(state, anim, 1).Opened) throw std::runtime_error("cannot add the arms' tag");
  Turn(state, 1000, 0, 2, 0, 0, 0);
  Turn(state, 1000, 500, 2, 0, 150, 0);
  Turn(state, 1000, 500, 3, 0, 30, 0);
  Turn(state, 1000, 1000, 2, 0, 0, 0);
  Turn(state, 1000, 1000, 3, 0, 0, 0);
  ConfirmTag(anim, state.EditedTag, state.CurrentBodyPart, state.CurrentTag, 1000,
             state.ListedBones);
  // body part index 0, "Head": its only bone nods forwards (towards +y) and back
  if (!AddTag(state, anim, 0).Opened) throw std::runtime_error("cannot add the head's tag");
  Turn(state, 600, 0, 0, 0, 0, 0);
  Turn(state, 600, 300, 0, -20, 0, 0);
  Turn(state, 600, 600, 0, 0, 0, 0);
  ConfirmTag(anim, state.EditedTag, state.CurrentBodyPart, state.CurrentTag, 600,
             state.ListedBones);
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
    TMesh mesh;
    ParseMsh(ReadWholeFile(folder + "/Character.MSH"), mesh);
    const float height = NormaliseMesh(mesh);
    ScaleImportedMesh(mesh, height, 1.8f, kDesignedImageHeight);
    TSkeleton skel;
    BuildSkeleton(skel, mesh);
    const std::vector<uint8_t> sks = EncodeSks(mesh, skel);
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

/*
 * Moves bones between the Edit panel's form and the skeleton's tables. Opening a bone puts its
 * links into the mesh vertex flags and accepting the form reads them back from there, so the flags
 * carry the choice of links while the form is open. FormBone makes the checks and writes nothing;
 * AcceptBone writes only once it has a formed bone.
 */
#include "modeller/BoneEditing.h"

#include <algorithm>
#include <utility>

#include "modeller/Selection.h"

namespace {

bool IsBone(const TSkeleton& skel, int b) { return b >= 0 && b < skel.BoneCount; }

bool IsSkelVertex(const TSkeleton& skel, int v) { return v >= 0 && v < skel.SkelVertexCount; }

}  // namespace

bool CanAddBone(const TSkeleton& skel) { return skel.BoneCount < TSkeleton::kMaxBones; }

std::optional<TBoneForEdit> OpenBoneForEdit(const TSkeleton& skel, TSelectionFlags& flags, int b) {
  if (!IsBone(skel, b)) return std::nullopt;
  const TBone& bone = skel.Bones[b];
  const std::span<const uint16_t> links = bone.Links(skel.LinkPool);
  ClearChosen(flags);
  for (uint16_t link : links) flags.MeshVertexChosen[link] = 1;
  return TBoneForEdit{bone.StartVertex, bone.EndVertex, {links.begin(), links.end()}};
}

TFormedBone FormBone(const TSkeleton& skel, const TSelectionFlags& flags, const TBoneForm& form) {
  if (!IsBoneForm(form.Mode)) return {};
  if (form.Mode == TEditMode::kEditBone && !IsBone(skel, form.EditedBone)) return {};
  // a line past the table cannot name a vertex; treating it as no choice keeps
  // every bone's ends inside the vertex table
  if (!IsSkelVertex(skel, form.StartLine) || !IsSkelVertex(skel, form.EndLine))
    return {"A bone must have start and end!", std::nullopt};

  // A negative count becomes an empty range, which ends in the refusal for missing links.
  const int n = std::clamp(form.MeshVertexCount, 0, TSkeleton::kTableSize);
  const uint8_t* chosen = flags.MeshVertexChosen.data();
  // Counted first so the list gets its final size at once. The filling loop below must use the
  // same range and test, as it writes through a bare pointer: flags 2, 5 and 9 with n = 8 count as
  // two and give {2, 5}.
  const auto linkCount = std::count_if(chosen, chosen + n, [](uint8_t f) { return f != 0; });
  if (linkCount == 0) return {"Mesh vertices are supposed to be connected to the skeleton bones!", std::nullopt};
  if (form.Mode == TEditMode::kAddBone && !CanAddBone(skel)) return {"Too many bones!", std::nullopt};

  TBoneRecord bone{static_cast<uint16_t>(form.StartLine), static_cast<uint16_t>(form.EndLine),
                   std::vector<uint16_t>(static_cast<size_t>(linkCount))};
  uint16_t* to = bone.Links.data();
  for (int i = 0; i < n; ++i)
    if (chosen[i]) *to++ = static_cast<uint16_t>(i);
  return {std::nullopt, std::move(bone)};
}

std::optional<std::string> AcceptBone(TSkeleton& skel, TSelectionFlags& flags, TEditMode mode,
                                      int editedBone, int startLine, int endLine,
                                      int meshVertexCount) {
  TFormedBone formed = FormBone(skel, flags, {mode, editedBone, startLine, endLine, meshVertexCount});
  // For a mode that is no bone form, Refusal is empty too, so the caller gets no message although
  // nothing was stored.
  if (!formed.Bone) return formed.Refusal;
  int b = editedBone;
  if (mode == TEditMode::kAddBone) {
    b = skel.BoneCount;
    skel.BoneBodyPart[b] = 0;
    ++skel.BoneCount;
  }
  skel.Bones[b].StartVertex = formed.Bone->StartVertex;
  skel.Bones[b].EndVertex = formed.Bone->EndVertex;
  skel.SetLinks(b, formed.Bone->Links);
  ClearChosen(flags);
  return std::nullopt;
}

void DeleteBone(TSkeleton& skel, int b) {
  if (!IsBone(skel, b)) return;
  const int count = skel.BoneCount;
  // Must come before the move, while index b still names the bone being deleted.
  skel.ClearLinks(b);
  // Deleting bone 1 of 4 moves bones 2 and 3 to 1 and 2, and entry 3 is reset below.
  std::move(skel.Bones.begin() + b + 1, skel.Bones.begin() + count, skel.Bones.begin() + b);
  std::copy(skel.BoneBodyPart.begin() + b + 1, skel.BoneBodyPart.begin() + count,
            skel.BoneBodyPart.begin() + b);
  skel.Bones[count - 1] = TBone{};
  skel.BoneBodyPart[count - 1] = 0;
  --skel.BoneCount;
}

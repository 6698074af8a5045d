#include "modeller/ModellerDocument.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include "files/SksFile.h"
#include "modeller/BodyParts.h"
#include "modeller/ModellerFiles.h"
#include "modeller/Selection.h"
#include "modeller/VertexEditing.h"

namespace {

template <class... F>
struct TOverload : F... {
  using F::operator()...;
};
// clang 14, which builds the fuzzers, deduces no aggregate's arguments by itself
template <class... F>
TOverload(F...) -> TOverload<F...>;

int UsedMeshVertices(const TMesh& mesh) {
  return std::clamp<int>(mesh.VertexCount, 0, TSkeleton::kTableSize);
}

// The flags of `after` that differ from `before`, entries 0 to n-1.
TFlagDelta MakeFlagDelta(const uint8_t* before, const uint8_t* after, int n) {
  TFlagDelta delta;
  int flipped = 0;
  for (int i = 0; i < n; ++i) flipped += before[i] != after[i];
  // an index costs 16 bits, the bit table one bit per entry: take the smaller
  if (int64_t(flipped) * 16 <= n) {
    delta.Indices.reserve(flipped);
    for (int i = 0; i < n; ++i)
      if (before[i] != after[i]) delta.Indices.push_back(static_cast<uint16_t>(i));
  } else {
    delta.Bits.assign((n + 63) / 64, 0);
    for (int i = 0; i < n; ++i)
      if (before[i] != after[i]) delta.Bits[i / 64] |= uint64_t{1} << (i % 64);
  }
  return delta;
}

bool Empty(const TFlagDelta& delta) {
  return delta.Indices.empty() &&
         std::all_of(delta.Bits.begin(), delta.Bits.end(), [](uint64_t w) { return w == 0; });
}

// Flags are 0 or 1: flipping is its own inverse, so undo and redo are the same.
void Flip(const TFlagDelta& delta, uint8_t* flags) {
  for (uint16_t i : delta.Indices) flags[i] ^= 1;
  for (std::size_t w = 0; w < delta.Bits.size(); ++w)
    for (uint64_t bits = delta.Bits[w]; bits != 0; bits &= bits - 1)
      flags[w * 64 + std::size_t(std::countr_zero(bits))] ^= 1;
}

TBoneRecord RecordOf(const TSkeleton& skel, int b) {
  const TBone& bone = skel.Bones[b];
  const std::span<const uint16_t> links = bone.Links(skel.LinkPool);
  return {bone.StartVertex, bone.EndVertex, {links.begin(), links.end()}};
}

// Bone b becomes the record, which is left empty.
void PutRecord(TSkeleton& skel, int b, TBoneRecord&& record) {
  skel.Bones[b].StartVertex = record.StartVertex;
  skel.Bones[b].EndVertex = record.EndVertex;
  skel.SetLinks(b, record.Links);
  record = TBoneRecord{};
}

bool SameBone(const TBoneRecord& a, const TSkeleton& skel, int b) {
  const TBone& bone = skel.Bones[b];
  const std::span<const uint16_t> links = bone.Links(skel.LinkPool);
  return a.StartVertex == bone.StartVertex && a.EndVertex == bone.EndVertex &&
         std::equal(a.Links.begin(), a.Links.end(), links.begin(), links.end());
}

// Bone b and the record trade places.
void SwapRecord(TSkeleton& skel, int b, TBoneRecord& record) {
  TBoneRecord held = RecordOf(skel, b);
  PutRecord(skel, b, std::move(record));
  record = std::move(held);
}

// The inverse of DeleteSkelVertex: p goes back in at v, the later vertices move
// one place up and the bones' ends follow them. No bone ended at v when it was
// deleted, so every end from v on was above v before.
void InsertSkelVertex(TSkeleton& skel, int v, TVec3 p) {
  const auto vertices = skel.SkelVertices.begin();
  std::copy_backward(vertices + v, vertices + skel.SkelVertexCount, vertices + skel.SkelVertexCount + 1);
  skel.SkelVertices[v] = p;
  ++skel.SkelVertexCount;
  for (int i = 0; i < skel.BoneCount; ++i) {
    TBone& b = skel.Bones[i];
    if (b.StartVertex >= v) ++b.StartVertex;
    if (b.EndVertex >= v) ++b.EndVertex;
  }
}

// The inverse of DeleteBone: the record goes back in at b with its body part.
void InsertBone(TSkeleton& skel, int b, TBoneRecord&& record, uint8_t bodyPart) {
  const int count = skel.BoneCount;
  std::move_backward(skel.Bones.begin() + b, skel.Bones.begin() + count, skel.Bones.begin() + count + 1);
  std::copy_backward(skel.BoneBodyPart.begin() + b, skel.BoneBodyPart.begin() + count,
                     skel.BoneBodyPart.begin() + count + 1);
  // the slot still names the links of the bone that moved up: it starts empty
  skel.Bones[b] = TBone{};
  skel.BoneBodyPart[b] = bodyPart;
  ++skel.BoneCount;
  PutRecord(skel, b, std::move(record));
}

// The inverse of DeleteBodyPart: the name goes back in at k, and the bones'
// numbers from k on move up with the names. No bone belonged to k when it was
// deleted.
void InsertBodyPart(TSkeleton& skel, int k, std::string&& name) {
  const int count = skel.BodyPartCount;
  auto names = skel.BodyPartNames.begin();
  std::move_backward(names + k, names + count + 1, names + count + 2);
  skel.BodyPartNames[k] = std::exchange(name, std::string());
  for (int i = 0; i < skel.BoneCount; ++i)
    if (skel.BoneBodyPart[i] >= k) ++skel.BoneBodyPart[i];
  ++skel.BodyPartCount;
}

std::size_t LinksBytes(const TBoneLinks& links) {
  return (links.Bones.capacity() + links.Links.capacity()) * sizeof(uint16_t) + links.Ends.capacity() * sizeof(uint32_t);
}

std::size_t HeapBytes(const TModellerStep& step) {
  return std::visit(
      TOverload{
          [](const TAddBoneStep& s) { return s.Bone.Links.capacity() * sizeof(uint16_t); },
          [](const TReplaceBoneStep& s) { return s.Other.Links.capacity() * sizeof(uint16_t); },
          [](const TDeleteBoneStep& s) { return s.Record.Links.capacity() * sizeof(uint16_t); },
          // a short name lives inside the string itself
          [](const TAddBodyPartStep& s) {
            return s.Name.capacity() > std::string().capacity() ? s.Name.capacity() + 1 : 0;
          },
          [](const TDeleteBodyPartStep& s) {
            return s.Name.capacity() > std::string().capacity() ? s.Name.capacity() + 1 : 0;
          },
          [](const TCombineChosenStep& s) {
            return s.Flipped.Indices.capacity() * sizeof(uint16_t) +
                   s.Flipped.Bits.capacity() * sizeof(uint64_t);
          },
          [](const TTurnMeshStep& s) {
            return (s.OtherVertices.capacity() + s.OtherSkelVertices.capacity()) * sizeof(TVec3);
          },
          [](const TRelinkStep& s) { return LinksBytes(s.Other); },
          [](const TMirrorSkeletonStep& s) {
            std::size_t bytes = s.Vertices.capacity() * sizeof(TVec3) + s.Bones.capacity() * sizeof(TBoneRecord) +
                                s.BodyParts.capacity() + s.PartNames.capacity() * sizeof(std::string) +
                                LinksBytes(s.Relinked);
            for (const TBoneRecord& bone : s.Bones) bytes += bone.Links.capacity() * sizeof(uint16_t);
            for (const std::string& name : s.PartNames)
              if (name.capacity() > std::string().capacity()) bytes += name.capacity() + 1;
            return bytes;
          },
          [](const auto&) { return std::size_t{0}; },
      },
      step);
}

// The turn's step and the tables trade their positions: undo and redo alike.
void TradeTurn(TTurnMeshStep& e, TMesh& mesh, TSkeleton& skel, float& maxHeight) {
  std::swap(mesh.Vertices, e.OtherVertices);
  std::swap_ranges(e.OtherSkelVertices.begin(), e.OtherSkelVertices.end(), skel.SkelVertices.begin());
  std::swap(maxHeight, e.OtherMaxHeight);
}

using N = TChangeNotice;

// What a step on each table tells: the table, and the entry the user saw change.
TChangeNotice Notice(TChangeNotice::TTable table, int entry = N::kNoEntry) { return TChangeNotice().Add(table, entry); }
TChangeNotice BoneNotice(int entry = N::kNoEntry) { return TChangeNotice().Add(N::kBones, entry).Add(N::kLinks, entry); }

// An entry leaves a table of origins at i: the later ones move one place down.
template <class TTable>
void EraseOrigin(TTable& origins, int i, int count) {
  std::copy(origins.begin() + i + 1, origins.begin() + count, origins.begin() + i);
  origins[count - 1] = kNoOrigin;
}

// The inverse: origin goes back in at i, the later ones move one place up.
template <class TTable>
void InsertOrigin(TTable& origins, int i, int count, int32_t origin) {
  std::copy_backward(origins.begin() + i, origins.begin() + count, origins.begin() + count + 1);
  origins[i] = origin;
}

}  // namespace

// ---- loading ----

std::array<int32_t, 256> TModellerDocument::NoOrigins() {
  std::array<int32_t, 256> none;
  none.fill(kNoOrigin);
  return none;
}

void TModellerDocument::Load(TLoadedRig loaded) {
  rig_ = std::move(loaded.Rig);
  maxHeight_ = loaded.MaxHeight;
  skeletonFileName_ = std::move(loaded.SkeletonFileName);
  const TSkeleton& s = rig_.Skeleton;
  std::fill(boneOrigin_.begin(), boneOrigin_.end(), kNoOrigin);
  std::copy_n(loaded.BoneOrigin.begin(), std::min<std::size_t>(loaded.BoneOrigin.size(), s.BoneCount),
              boneOrigin_.begin());
  bodyPartOrigin_ = NoOrigins();
  std::copy_n(loaded.BodyPartOrigin.begin(),
              std::min<std::size_t>(loaded.BodyPartOrigin.size(), std::size_t{s.BodyPartCount} + 1),
              bodyPartOrigin_.begin());
  bodyPartOrigin_[0] = kNoOrigin;
  history_.Clear();
}

void TModellerDocument::ImportedMesh(TMesh mesh, float maxHeight) {
  TLoadedRig loaded{{std::move(mesh), std::move(rig_.Skeleton)}, maxHeight, skeletonFileName_, {}, {}};
  loaded.Rig.Skeleton.SkelVertexCount = 0;
  Load(std::move(loaded));
}

bool TModellerDocument::LoadSkeletonFile(std::span<const uint8_t> bytes, const std::string& path) {
  // the reader only raises the height it is given
  TLoadedRig loaded{{}, maxHeight_, path, {}, {}};
  if (!ParseSkeletonFile(bytes, loaded.Rig, loaded.MaxHeight)) return false;
  Load(std::move(loaded));
  return true;
}

bool TModellerDocument::LoadHandedBack(std::span<const uint8_t> bytes, const std::string& path) {
  // from 0 the height becomes the mesh's own, as the animation window had it
  TLoadedRig loaded{{}, 0, path, {}, {}};
  if (!ParseSkeletonFile(bytes, loaded.Rig, loaded.MaxHeight)) return false;
  CloseEdit();
  flags_ = TSelectionFlags{};
  const TSkeleton& s = loaded.Rig.Skeleton;
  for (int b = 0; b < s.BoneCount; ++b) loaded.BoneOrigin.push_back(b);
  for (int k = 0; k <= s.BodyPartCount; ++k) loaded.BodyPartOrigin.push_back(k);
  Load(std::move(loaded));
  return true;
}

bool TModellerDocument::Save(Dialogs& dialogs, TSaveKind kind) {
  const bool written = kind == TSaveKind::kSave
                           ? SaveMeshAndSkeleton(dialogs, rig_, skeletonFileName_)
                           : SaveMeshAndSkeletonAs(dialogs, rig_, skeletonFileName_);
  if (written) MarkSaved();
  return written;
}

void TModellerDocument::MarkSaved() { history_.MarkSaved(history_.GroupState()); }

// ---- steps ----

template <class TStep>
TEditResult TModellerDocument::Record(TStep step) {
  TEditResult result;
  if (Do(step, result)) history_.Push(TModellerStep(std::move(step)));
  return result;
}

void TModellerDocument::EndSession() { history_.RollBackGroup(); }

bool TModellerDocument::Do(TAddSkelVertexStep& step, TEditResult& result) {
  result.Refusal = ::AddSkelVertex(rig_.Skeleton, step.Point);
  if (result.Refusal) return false;
  result.Changed = Notice(N::kSkelVertices);
  return true;
}

TChangeNotice TModellerDocument::Take(TAddSkelVertexStep&) {
  TSkeleton& s = rig_.Skeleton;
  --s.SkelVertexCount;
  s.SkelVertices[s.SkelVertexCount] = TVec3{};
  return Notice(N::kSkelVertices);
}

// The step holds the position to store; the one it replaces, once done.
bool TModellerDocument::Do(TEditSkelVertexStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (step.Vertex < 0 || step.Vertex >= s.SkelVertexCount) return false;
  const TVec3 before = s.SkelVertices[step.Vertex];
  ::EditSkelVertex(s, step.Vertex, step.Other);
  // the same value stored (a zero of the other sign too) is no edit
  if (s.SkelVertices[step.Vertex] == before) return false;
  step.Other = before;
  result.Changed = Notice(N::kSkelVertices);
  return true;
}

TChangeNotice TModellerDocument::Take(TEditSkelVertexStep& step) {
  std::swap(rig_.Skeleton.SkelVertices[step.Vertex], step.Other);
  return Notice(N::kSkelVertices, step.Vertex);
}

bool TModellerDocument::Do(TDeleteSkelVertexStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (step.Vertex < 0 || step.Vertex >= s.SkelVertexCount) return false;
  const TVec3 p = s.SkelVertices[step.Vertex];
  result.Refusal = ::DeleteSkelVertex(s, step.Vertex);
  if (result.Refusal) return false;
  step.Point = p;
  result.Changed = Notice(N::kSkelVertices);
  return true;
}

TChangeNotice TModellerDocument::Take(TDeleteSkelVertexStep& step) {
  InsertSkelVertex(rig_.Skeleton, step.Vertex, step.Point);
  return Notice(N::kSkelVertices, step.Vertex);
}

// The step holds the new bone until it is done.
bool TModellerDocument::Do(TAddBoneStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (!CanAddBone(s)) {
    result.Refusal = "Too many bones!";
    return false;
  }
  const int b = s.BoneCount++;
  s.Bones[b] = TBone{};
  PutRecord(s, b, std::move(step.Bone));
  s.BoneBodyPart[b] = 0;
  result.Changed = BoneNotice();
  return true;
}

TChangeNotice TModellerDocument::Take(TAddBoneStep& step) {
  TSkeleton& s = rig_.Skeleton;
  const int b = s.BoneCount - 1;
  step.Bone = RecordOf(s, b);
  s.ClearLinks(b);
  s.Bones[b] = TBone{};
  s.BoneBodyPart[b] = 0;
  boneOrigin_[b] = kNoOrigin;
  --s.BoneCount;
  return BoneNotice();
}

// The step holds the bone to store; the one it replaces, once done.
bool TModellerDocument::Do(TReplaceBoneStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (step.Bone < 0 || step.Bone >= s.BoneCount || SameBone(step.Other, s, step.Bone)) return false;
  SwapRecord(s, step.Bone, step.Other);
  result.Changed = BoneNotice();
  return true;
}

TChangeNotice TModellerDocument::Take(TReplaceBoneStep& step) {
  SwapRecord(rig_.Skeleton, step.Bone, step.Other);
  return BoneNotice(step.Bone);
}

bool TModellerDocument::Do(TDeleteBoneStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (step.Bone < 0 || step.Bone >= s.BoneCount) return false;
  step.Record = RecordOf(s, step.Bone);
  step.BodyPart = s.BoneBodyPart[step.Bone];
  step.Origin = boneOrigin_[step.Bone];
  EraseOrigin(boneOrigin_, step.Bone, s.BoneCount);
  ::DeleteBone(s, step.Bone);
  result.Changed = BoneNotice();
  return true;
}

TChangeNotice TModellerDocument::Take(TDeleteBoneStep& step) {
  TSkeleton& s = rig_.Skeleton;
  InsertOrigin(boneOrigin_, step.Bone, s.BoneCount, step.Origin);
  InsertBone(s, step.Bone, std::move(step.Record), step.BodyPart);
  return BoneNotice(step.Bone);
}

// The step holds the name until it is done.
bool TModellerDocument::Do(TAddBodyPartStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  const int count = s.BodyPartCount;
  result.Refusal = ::AddBodyPart(s, std::exchange(step.Name, std::string()));
  if (result.Refusal || s.BodyPartCount == count) return false;
  result.Changed = Notice(N::kBodyParts);
  return true;
}

TChangeNotice TModellerDocument::Take(TAddBodyPartStep& step) {
  TSkeleton& s = rig_.Skeleton;
  step.Name = std::exchange(s.BodyPartNames[s.BodyPartCount], std::string());
  bodyPartOrigin_[s.BodyPartCount] = kNoOrigin;
  --s.BodyPartCount;
  return Notice(N::kBodyParts);
}

// The bones keep their body parts: their numbers follow the names, and only
// the body part table tells a change.
bool TModellerDocument::Do(TDeleteBodyPartStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  const int k = step.Part;
  if (k < 1 || k > s.BodyPartCount) return false;
  std::string name = s.BodyPartNames[k];
  const int32_t origin = bodyPartOrigin_[k];
  const int count = s.BodyPartCount;
  result.Refusal = ::DeleteBodyPart(s, k);
  if (result.Refusal) return false;
  EraseOrigin(bodyPartOrigin_, k, count + 1);
  step.Name = std::move(name);
  step.Origin = origin;
  result.Changed = Notice(N::kBodyParts);
  return true;
}

TChangeNotice TModellerDocument::Take(TDeleteBodyPartStep& step) {
  TSkeleton& s = rig_.Skeleton;
  InsertOrigin(bodyPartOrigin_, step.Part, s.BodyPartCount + 1, step.Origin);
  InsertBodyPart(s, step.Part, std::move(step.Name));
  return Notice(N::kBodyParts, step.Part);
}

// The step holds the body part to give; the one it replaces, once done. The
// body part box chose the bone in the bone list: both tell it.
bool TModellerDocument::Do(TAssignBodyPartStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (step.Bone < 0 || step.Bone >= s.BoneCount) return false;
  const uint8_t before = s.BoneBodyPart[step.Bone];
  ::AssignBodyPart(s, step.Bone, step.Other);
  if (s.BoneBodyPart[step.Bone] == before) return false;
  step.Other = before;
  result.Changed = Notice(N::kBones, step.Bone);
  return true;
}

TChangeNotice TModellerDocument::Take(TAssignBodyPartStep& step) {
  std::swap(rig_.Skeleton.BoneBodyPart[step.Bone], step.Other);
  return Notice(N::kBones, step.Bone);
}

// Flags are 0 or 1: flipping is its own inverse, so Do and Take are the same.
bool TModellerDocument::Do(TCombineChosenStep& step, TEditResult& result) {
  if (Empty(step.Flipped)) return false;
  Flip(step.Flipped, flags_.MeshVertexChosen.data());
  result.Changed = Notice(N::kSelection);
  return true;
}

TChangeNotice TModellerDocument::Take(TCombineChosenStep& step) {
  Flip(step.Flipped, flags_.MeshVertexChosen.data());
  return Notice(N::kSelection);
}

// The step holds the turned positions; the ones they replace, once done.
bool TModellerDocument::Do(TTurnMeshStep& step, TEditResult& result) {
  TradeTurn(step, rig_.Mesh, rig_.Skeleton, maxHeight_);
  result.Changed = Notice(N::kMeshVertices).Add(N::kSkelVertices);
  return true;
}

TChangeNotice TModellerDocument::Take(TTurnMeshStep& step) {
  TradeTurn(step, rig_.Mesh, rig_.Skeleton, maxHeight_);
  return Notice(N::kMeshVertices).Add(N::kSkelVertices);
}

// The step holds the new links; the ones they replace, once done.
bool TModellerDocument::Do(TRelinkStep& step, TEditResult& result) {
  if (step.Other.Bones.empty()) return false;
  TradeLinks(rig_.Skeleton, step.Other);
  result.Changed = Notice(N::kLinks);
  return true;
}

TChangeNotice TModellerDocument::Take(TRelinkStep& step) {
  TradeLinks(rig_.Skeleton, step.Other);
  return Notice(N::kLinks);
}

namespace {

TChangeNotice MirrorNotice(const TMirrorSkeletonStep& step) {
  TChangeNotice notice;
  if (step.AddedVertices > 0) notice.Add(N::kSkelVertices);
  if (step.AddedBones > 0) notice.Add(N::kBones).Add(N::kLinks);
  if (step.Relinked.Count() > 0) notice.Add(N::kLinks);
  if (step.AddedParts > 0) notice.Add(N::kBodyParts);
  return notice;
}

}  // namespace

// The step holds what the mirror adds until it is done; the plan kept it
// within the tables' limits.
bool TModellerDocument::Do(TMirrorSkeletonStep& step, TEditResult& result) {
  TSkeleton& s = rig_.Skeleton;
  if (step.Vertices.empty() && step.Bones.empty() && step.PartNames.empty() && step.Relinked.Bones.empty())
    return false;
  step.AddedVertices = static_cast<int>(step.Vertices.size());
  for (const TVec3& p : step.Vertices) s.SkelVertices[s.SkelVertexCount++] = p;
  step.Vertices.clear();
  step.AddedParts = static_cast<int>(step.PartNames.size());
  for (std::string& name : step.PartNames) s.BodyPartNames[++s.BodyPartCount] = std::move(name);
  step.PartNames.clear();
  step.AddedBones = static_cast<int>(step.Bones.size());
  for (size_t i = 0; i < step.Bones.size(); ++i) {
    const int b = s.BoneCount++;
    s.Bones[b] = TBone{};
    PutRecord(s, b, std::move(step.Bones[i]));
    s.BoneBodyPart[b] = step.BodyParts[i];
  }
  step.Bones.clear();
  step.BodyParts.clear();
  TradeLinks(s, step.Relinked);
  result.Changed = MirrorNotice(step);
  return true;
}

TChangeNotice TModellerDocument::Take(TMirrorSkeletonStep& step) {
  TSkeleton& s = rig_.Skeleton;
  TradeLinks(s, step.Relinked);
  step.Bones.resize(step.AddedBones);
  step.BodyParts.resize(step.AddedBones);
  for (int i = step.AddedBones; i-- > 0;) {
    const int b = s.BoneCount - 1;
    step.Bones[i] = RecordOf(s, b);
    step.BodyParts[i] = s.BoneBodyPart[b];
    s.ClearLinks(b);
    s.Bones[b] = TBone{};
    s.BoneBodyPart[b] = 0;
    boneOrigin_[b] = kNoOrigin;
    --s.BoneCount;
  }
  step.PartNames.resize(step.AddedParts);
  for (int i = step.AddedParts; i-- > 0;) {
    step.PartNames[i] = std::exchange(s.BodyPartNames[s.BodyPartCount], std::string());
    bodyPartOrigin_[s.BodyPartCount] = kNoOrigin;
    --s.BodyPartCount;
  }
  step.Vertices.resize(step.AddedVertices);
  for (int i = step.AddedVertices; i-- > 0;) {
    --s.SkelVertexCount;
    step.Vertices[i] = std::exchange(s.SkelVertices[s.SkelVertexCount], TVec3{});
  }
  TChangeNotice notice = MirrorNotice(step);
  step.AddedVertices = step.AddedBones = step.AddedParts = 0;
  return notice;
}

// ---- the Edit panel ----

void TModellerDocument::BeginVertexEdit(TEditMode mode, int line) {
  edit_.EditMode = mode;
  if (mode == TEditMode::kEditVertex) edit_.EditedVertex = line + 1;
}

TEditResult TModellerDocument::AcceptVertex(TVec3 p) {
  TEditResult result;
  if (edit_.EditMode == TEditMode::kAddVertex) {
    result = Record(TAddSkelVertexStep{p});
    if (result.Refusal) return result;
  } else if (edit_.EditMode == TEditMode::kEditVertex) {
    result = Record(TEditSkelVertexStep{edit_.EditedVertex - 1, p});
  } else {
    return result;
  }
  CloseEdit();
  return result;
}

std::optional<TBoneForEdit> TModellerDocument::BeginBoneEdit(TEditMode mode, int line) {
  edit_.EditMode = mode;
  EndSession();
  history_.BeginGroup();
  if (mode != TEditMode::kEditBone) return std::nullopt;
  edit_.EditedBone = line;
  return OpenBoneForEdit(rig_.Skeleton, flags_, line);
}

TCombineResult TModellerDocument::CombineChosen(int op) {
  // the chosen flags belong to a bone edit: outside one they stay all zero
  if (!IsBoneForm(edit_.EditMode)) return {};
  const int n = UsedMeshVertices(rig_.Mesh);
  uint8_t* chosen = flags_.MeshVertexChosen.data();
  // the operation works out the flags afterwards; the step keeps their
  // difference and makes it
  const std::vector<uint8_t> before(chosen, chosen + n);
  TCombineResult result{::CombineChosen(flags_, n, op), {}};
  if (!result.List) return result;
  TCombineChosenStep step{MakeFlagDelta(before.data(), chosen, n)};
  std::copy(before.begin(), before.end(), chosen);
  if (!Empty(step.Flipped) && !history_.InGroup()) history_.BeginGroup();
  result.Changed = Record(std::move(step)).Changed;
  return result;
}

TEditResult TModellerDocument::AcceptBone(int startLine, int endLine) {
  const TEditMode mode = edit_.EditMode;
  const int b = edit_.EditedBone;
  TFormedBone formed = FormBone(rig_.Skeleton, flags_, {mode, b, startLine, endLine, rig_.Mesh.VertexCount});
  if (!formed.Bone) return {std::move(formed.Refusal), {}};
  EndSession();
  TEditResult result = mode == TEditMode::kAddBone ? Record(TAddBoneStep{std::move(*formed.Bone)})
                                                   : Record(TReplaceBoneStep{b, std::move(*formed.Bone)});
  CloseEdit();
  return result;
}

void TModellerDocument::CloseEdit() {
  ClearChosen(flags_);
  EndSession();
  edit_ = TEditState{};  // a closed panel edits nothing
}

// ---- edits outside the panel ----

TEditResult TModellerDocument::DeleteSkelVertex(int v) { return Record(TDeleteSkelVertexStep{v, {}}); }

TChangeNotice TModellerDocument::DeleteBone(int b) { return Record(TDeleteBoneStep{b, {}, 0, kNoOrigin}).Changed; }

TEditResult TModellerDocument::AddBodyPart(std::string name) { return Record(TAddBodyPartStep{std::move(name)}); }

TEditResult TModellerDocument::DeleteBodyPart(int k) { return Record(TDeleteBodyPartStep{k, {}, kNoOrigin}); }

TChangeNotice TModellerDocument::AssignBodyPart(int bone, int line) {
  // a line outside the box's lines stores nothing
  if (line < 0 || line > rig_.Skeleton.BodyPartCount) return {};
  return Record(TAssignBodyPartStep{bone, static_cast<uint8_t>(line)}).Changed;
}

TChangeNotice TModellerDocument::TurnMesh(TTurnAxis axis) {
  if (edit_.EditMode != TEditMode::kIdle) CloseEdit();
  TMesh& mesh = rig_.Mesh;
  TSkeleton& s = rig_.Skeleton;
  // the turn is worked out on the tables and traded into the step, which
  // makes it
  TTurnMeshStep step;
  step.OtherVertices = mesh.Vertices;
  step.OtherSkelVertices.assign(s.SkelVertices.begin(), s.SkelVertices.begin() + s.SkelVertexCount);
  step.OtherMaxHeight = maxHeight_;
  const float height = ::TurnMesh(mesh, s, axis);
  if (!mesh.Vertices.empty()) maxHeight_ = height;
  TradeTurn(step, mesh, s, maxHeight_);
  // nothing to turn (no vertices, or all at the origin) is no edit
  if (step.OtherVertices == mesh.Vertices && step.OtherMaxHeight == maxHeight_ &&
      std::equal(step.OtherSkelVertices.begin(), step.OtherSkelVertices.end(), s.SkelVertices.begin())) {
    TradeTurn(step, mesh, s, maxHeight_);  // the turned values all the same, zeros' signs and all
    return {};
  }
  return Record(std::move(step)).Changed;
}

TChangeNotice TModellerDocument::LinkToNearestBones() {
  // the chosen vertices are the open bone form's: read before the edit ends
  const std::vector<uint16_t> vertices = VerticesToLink(rig_, flags_);
  if (edit_.EditMode != TEditMode::kIdle) CloseEdit();
  return Record(TRelinkStep{::LinkToNearestBones(rig_, vertices)}).Changed;
}

TMirrorResult TModellerDocument::MirrorSkeleton(TMirrorDirection direction) {
  TMirrorPlan plan = PlanMirror(rig_, direction);
  if (plan.Refusal) return {std::move(plan.Refusal), {}, {}};
  if (edit_.EditMode != TEditMode::kIdle) CloseEdit();
  TMirrorSkeletonStep step{std::move(plan.Vertices), std::move(plan.Bones), std::move(plan.BodyParts),
                           std::move(plan.PartNames), std::move(plan.Relinked)};
  return {std::nullopt, Record(std::move(step)).Changed, std::move(plan.Unmirrored)};
}

// ---- selection ----

void TModellerDocument::SelectSkelVertex(int v) { ::SelectSkelVertex(flags_, v); }

void TModellerDocument::ClearSelectionOnRelease() { ::ClearSelectionOnRelease(flags_); }

TRectPick TModellerDocument::PickRectangle(const TViewTransform& t, int anchorX, int anchorY, int width,
                                           int height) {
  return ::PickRectangle(t, anchorX, anchorY, width, height, rig_.Skeleton, rig_.Mesh, flags_);
}

TRectPick TModellerDocument::PickPerspectiveRectangle(const TPerspectiveCamera& camera, int x0, int y0, int x1,
                                                      int y1, bool allVertices) {
  return ::PickPerspectiveRectangle(camera, x0, y0, x1, y1, allVertices, rig_.Skeleton, rig_.Mesh, flags_);
}

// ---- the view ----

void TModellerDocument::DrawFrame(TPixelCanvas& canvas, const TViewTransform& view, int selectedBone,
                                  const std::optional<TVec3>& cross, std::span<const uint16_t> marked) {
  DrawModellerFrame(canvas, view, rig_.Mesh, rig_.Skeleton, flags_, selectedBone, cross, marked);
}

// ---- undo and redo ----

bool TModellerDocument::UndoStaysInEdit() const {
  const TModellerStep* step = history_.NextUndo();
  return step && std::holds_alternative<TCombineChosenStep>(*step);
}

bool TModellerDocument::RedoStaysInEdit() const {
  const TModellerStep* step = history_.NextRedo();
  return history_.InGroup() && step && std::holds_alternative<TCombineChosenStep>(*step);
}

TChangeNotice TModellerDocument::Undo() {
  if (!history_.CanUndo()) return {};
  if (!UndoStaysInEdit() && edit_.EditMode != TEditMode::kIdle) CloseEdit();
  TModellerStep* step = history_.Undo();
  if (!step) return {};
  return std::visit([this](auto& s) { return Take(s); }, *step);
}

TChangeNotice TModellerDocument::Redo() {
  if (!history_.CanRedo()) return {};
  if (!RedoStaysInEdit() && edit_.EditMode != TEditMode::kIdle) CloseEdit();
  TModellerStep* step = history_.Redo();
  if (!step) return {};
  // the state is the one the edit first ran on, so it runs as it did then
  TEditResult result;
  if (!std::visit([&](auto& s) { return Do(s, result); }, *step))
    throw std::logic_error("a redone edit found another state than the one it was made on");
  return result.Changed;
}

std::size_t StepBytes(const TModellerStep& step) { return sizeof(TModellerStep) + HeapBytes(step); }

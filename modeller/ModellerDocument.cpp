#include "modeller/ModellerDocument.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "files/SksFile.h"
#include "modeller/BodyParts.h"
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
          [](const auto&) { return std::size_t{0}; },
      },
      step);
}

// The turn's step and the tables trade their positions: undo and redo alike.
TUndoShown TradeTurn(TTurnMeshStep& e, TMesh& mesh, TSkeleton& skel, float& maxHeight) {
  std::swap(mesh.Vertices, e.OtherVertices);
  std::swap_ranges(e.OtherSkelVertices.begin(), e.OtherSkelVertices.end(), skel.SkelVertices.begin());
  std::swap(maxHeight, e.OtherMaxHeight);
  return TUndoShown{TUndoShown::kVertexList, -1, true};
}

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

void TModellerDocument::ClearOrigins() {
  std::fill(BoneOrigin.begin(), BoneOrigin.end(), kNoOrigin);
  BodyPartOrigin = NoOrigins();
}

void TModellerDocument::ImportedMesh(TMesh mesh, float maxHeight) {
  Mesh = std::move(mesh);
  MaxHeight = maxHeight;
  Skeleton.SkelVertexCount = 0;
  ClearOrigins();
  History.Clear();
}

bool TModellerDocument::LoadSkeletonFile(std::span<const uint8_t> bytes, const std::string& path) {
  if (!ParseSkeletonFileInto(bytes, Mesh, Skeleton, MaxHeight)) return false;
  SkeletonFileName = path;
  ClearOrigins();
  History.Clear();
  return true;
}

bool TModellerDocument::LoadHandedBack(std::span<const uint8_t> bytes, const std::string& path) {
  // the reader only raises the height: from 0 it becomes the mesh's own, as the
  // animation window had it
  float height = 0;
  if (!ParseSkeletonFileInto(bytes, Mesh, Skeleton, height)) return false;
  MaxHeight = height;
  SkeletonFileName = path;
  CloseEdit();
  Flags = TSelectionFlags{};
  ClearOrigins();
  for (int b = 0; b < Skeleton.BoneCount; ++b) BoneOrigin[b] = b;
  for (int k = 1; k <= Skeleton.BodyPartCount; ++k) BodyPartOrigin[k] = k;
  History.Clear();
  return true;
}

void TModellerDocument::MarkSaved() {
  History.MarkSaved(History.GroupState());
}

// ---- steps ----

void TModellerDocument::Record(TModellerStep step) { History.Push(std::move(step)); }

void TModellerDocument::EndSession() { History.RollBackGroup(); }

// ---- the Edit panel ----

void TModellerDocument::BeginVertexEdit(TEditMode mode, int line) {
  Edit.EditMode = mode;
  if (mode == TEditMode::kEditVertex) Edit.EditedVertex = line + 1;
}

std::optional<std::string> TModellerDocument::AcceptVertex(TVec3 p) {
  if (Edit.EditMode == TEditMode::kAddVertex) {
    if (auto refusal = ::AddSkelVertex(Skeleton, p)) return refusal;
    Record(TAddSkelVertexStep{p});
  } else if (Edit.EditMode == TEditMode::kEditVertex) {
    const int v = Edit.EditedVertex - 1;
    if (v >= 0 && v < Skeleton.SkelVertexCount) {
      const TVec3 before = Skeleton.SkelVertices[v];
      ::EditSkelVertex(Skeleton, v, p);
      if (!(Skeleton.SkelVertices[v] == before)) Record(TEditSkelVertexStep{v, before});
    }
  } else {
    return std::nullopt;
  }
  CloseEdit();
  return std::nullopt;
}

std::optional<TBoneForEdit> TModellerDocument::BeginBoneEdit(TEditMode mode, int line) {
  Edit.EditMode = mode;
  EndSession();
  History.BeginGroup();
  if (mode != TEditMode::kEditBone) return std::nullopt;
  Edit.EditedBone = line;
  return OpenBoneForEdit(Skeleton, Flags, line);
}

std::optional<std::vector<uint16_t>> TModellerDocument::CombineChosen(int op) {
  // the chosen flags belong to a bone edit: outside one they stay all zero
  if (!IsBoneForm(Edit.EditMode)) return std::nullopt;
  const int n = UsedMeshVertices(Mesh);
  // the chosen flags as they were, only for the delta: the step keeps the delta
  const std::vector<uint8_t> before(Flags.MeshVertexChosen.begin(), Flags.MeshVertexChosen.begin() + n);
  auto list = ::CombineChosen(Flags, n, op);
  if (!list) return list;
  TFlagDelta delta = MakeFlagDelta(before.data(), Flags.MeshVertexChosen.data(), n);
  if (!Empty(delta)) {
    if (!History.InGroup()) History.BeginGroup();
    Record(TCombineChosenStep{std::move(delta)});
  }
  return list;
}

std::optional<std::string> TModellerDocument::AcceptBone(int startLine, int endLine) {
  const TEditMode mode = Edit.EditMode;
  const int b = Edit.EditedBone;
  const bool editing = mode == TEditMode::kEditBone && b >= 0 && b < Skeleton.BoneCount;
  TBoneRecord before = editing ? RecordOf(Skeleton, b) : TBoneRecord{};
  const int countBefore = Skeleton.BoneCount;
  if (auto refusal = ::AcceptBone(Skeleton, Flags, mode, b, startLine, endLine, Mesh.VertexCount))
    return refusal;
  const bool added = mode == TEditMode::kAddBone && Skeleton.BoneCount == countBefore + 1;
  if (!added && !editing) return std::nullopt;  // not a bone form: nothing was accepted
  EndSession();
  if (added) Record(TAddBoneStep{});
  else if (!SameBone(before, Skeleton, b)) Record(TReplaceBoneStep{b, std::move(before)});
  CloseEdit();
  return std::nullopt;
}

void TModellerDocument::CloseEdit() {
  ClearChosen(Flags);
  EndSession();
  Edit = TEditState{};  // a closed panel edits nothing
}

// ---- edits outside the panel ----

std::optional<std::string> TModellerDocument::DeleteSkelVertex(int v) {
  if (v < 0 || v >= Skeleton.SkelVertexCount) return std::nullopt;
  const TVec3 p = Skeleton.SkelVertices[v];
  if (auto refusal = ::DeleteSkelVertex(Skeleton, v)) return refusal;
  Record(TDeleteSkelVertexStep{v, p});
  return std::nullopt;
}

void TModellerDocument::DeleteBone(int b) {
  if (b < 0 || b >= Skeleton.BoneCount) return;
  TDeleteBoneStep step{b, RecordOf(Skeleton, b), Skeleton.BoneBodyPart[b], BoneOrigin[b]};
  EraseOrigin(BoneOrigin, b, Skeleton.BoneCount);
  ::DeleteBone(Skeleton, b);
  Record(std::move(step));
}

std::optional<std::string> TModellerDocument::AddBodyPart(std::string name) {
  const int count = Skeleton.BodyPartCount;
  if (auto refusal = ::AddBodyPart(Skeleton, std::move(name))) return refusal;
  if (Skeleton.BodyPartCount != count) Record(TAddBodyPartStep{});
  return std::nullopt;
}

std::optional<std::string> TModellerDocument::DeleteBodyPart(int k) {
  if (k < 1 || k > Skeleton.BodyPartCount) return std::nullopt;
  std::string name = Skeleton.BodyPartNames[k];
  const int32_t origin = BodyPartOrigin[k];
  const int count = Skeleton.BodyPartCount;
  if (auto refusal = ::DeleteBodyPart(Skeleton, k)) return refusal;
  EraseOrigin(BodyPartOrigin, k, count + 1);
  Record(TDeleteBodyPartStep{k, std::move(name), origin});
  return std::nullopt;
}

void TModellerDocument::AssignBodyPart(int bone, int line) {
  if (bone < 0 || bone >= Skeleton.BoneCount) return;
  const uint8_t before = Skeleton.BoneBodyPart[bone];
  ::AssignBodyPart(Skeleton, bone, line);
  if (Skeleton.BoneBodyPart[bone] != before) Record(TAssignBodyPartStep{bone, before});
}

void TModellerDocument::TurnMesh(TTurnAxis axis) {
  if (Edit.EditMode != TEditMode::kIdle) CloseEdit();
  TTurnMeshStep step;
  step.OtherVertices = Mesh.Vertices;
  step.OtherSkelVertices.assign(Skeleton.SkelVertices.begin(),
                                Skeleton.SkelVertices.begin() + Skeleton.SkelVertexCount);
  step.OtherMaxHeight = MaxHeight;
  const float height = ::TurnMesh(Mesh, Skeleton, axis);
  if (!Mesh.Vertices.empty()) MaxHeight = height;
  // nothing to turn (no vertices, or all at the origin) is no edit
  if (step.OtherVertices == Mesh.Vertices && step.OtherMaxHeight == MaxHeight &&
      std::equal(step.OtherSkelVertices.begin(), step.OtherSkelVertices.end(), Skeleton.SkelVertices.begin()))
    return;
  Record(std::move(step));
}

// ---- selection ----

void TModellerDocument::SelectSkelVertex(int v) { ::SelectSkelVertex(Flags, v); }

void TModellerDocument::ClearSelectionOnRelease() { ::ClearSelectionOnRelease(Flags); }

TRectPick TModellerDocument::PickRectangle(const TViewTransform& t, int anchorX, int anchorY, int width,
                                           int height) {
  return ::PickRectangle(t, anchorX, anchorY, width, height, Skeleton, Mesh, Flags);
}

// ---- undo and redo ----

bool TModellerDocument::UndoStaysInEdit() const {
  const TModellerStep* step = History.NextUndo();
  return step && std::holds_alternative<TCombineChosenStep>(*step);
}

bool TModellerDocument::RedoStaysInEdit() const {
  const TModellerStep* step = History.NextRedo();
  return History.InGroup() && step && std::holds_alternative<TCombineChosenStep>(*step);
}

TUndoShown TModellerDocument::Undo() {
  if (!History.CanUndo()) return {};
  if (!UndoStaysInEdit() && Edit.EditMode != TEditMode::kIdle) CloseEdit();
  TModellerStep* step = History.Undo();
  if (!step) return {};
  TSkeleton& s = Skeleton;
  return std::visit(
      TOverload{
          [&](TAddSkelVertexStep&) {
            --s.SkelVertexCount;
            s.SkelVertices[s.SkelVertexCount] = TVec3{};
            return TUndoShown{TUndoShown::kVertexList, -1};
          },
          [&](TEditSkelVertexStep& e) {
            std::swap(s.SkelVertices[e.Vertex], e.Other);
            return TUndoShown{TUndoShown::kVertexList, e.Vertex};
          },
          [&](TDeleteSkelVertexStep& e) {
            InsertSkelVertex(s, e.Vertex, e.Point);
            return TUndoShown{TUndoShown::kVertexList, e.Vertex};
          },
          [&](TAddBoneStep& e) {
            const int b = s.BoneCount - 1;
            e.Bone = RecordOf(s, b);
            s.ClearLinks(b);
            s.Bones[b] = TBone{};
            s.BoneBodyPart[b] = 0;
            BoneOrigin[b] = kNoOrigin;
            --s.BoneCount;
            return TUndoShown{TUndoShown::kBoneList, -1};
          },
          [&](TReplaceBoneStep& e) {
            SwapRecord(s, e.Bone, e.Other);
            return TUndoShown{TUndoShown::kBoneList, e.Bone};
          },
          [&](TDeleteBoneStep& e) {
            InsertOrigin(BoneOrigin, e.Bone, s.BoneCount, e.Origin);
            InsertBone(s, e.Bone, std::move(e.Record), e.BodyPart);
            return TUndoShown{TUndoShown::kBoneList, e.Bone};
          },
          [&](TAddBodyPartStep& e) {
            e.Name = std::exchange(s.BodyPartNames[s.BodyPartCount], std::string());
            BodyPartOrigin[s.BodyPartCount] = kNoOrigin;
            --s.BodyPartCount;
            return TUndoShown{};
          },
          [&](TDeleteBodyPartStep& e) {
            InsertOrigin(BodyPartOrigin, e.Part, s.BodyPartCount + 1, e.Origin);
            InsertBodyPart(s, e.Part, std::move(e.Name));
            return TUndoShown{};
          },
          [&](TAssignBodyPartStep& e) {
            std::swap(s.BoneBodyPart[e.Bone], e.Other);
            return TUndoShown{TUndoShown::kBoneList, e.Bone};
          },
          [&](TCombineChosenStep& e) {
            Flip(e.Flipped, Flags.MeshVertexChosen.data());
            return TUndoShown{TUndoShown::kConnectList, -1};
          },
          [&](TTurnMeshStep& e) { return TradeTurn(e, Mesh, s, MaxHeight); },
      },
      *step);
}

TUndoShown TModellerDocument::Redo() {
  if (!History.CanRedo()) return {};
  if (!RedoStaysInEdit() && Edit.EditMode != TEditMode::kIdle) CloseEdit();
  TModellerStep* step = History.Redo();
  if (!step) return {};
  TSkeleton& s = Skeleton;
  // each redo does what the edit did, through the same operation where it can,
  // and leaves the lists as the edit left them
  return std::visit(
      TOverload{
          [&](TAddSkelVertexStep& e) {
            ::AddSkelVertex(s, e.Point);
            return TUndoShown{TUndoShown::kVertexList, -1};
          },
          [&](TEditSkelVertexStep& e) {
            std::swap(s.SkelVertices[e.Vertex], e.Other);
            return TUndoShown{TUndoShown::kVertexList, -1};
          },
          [&](TDeleteSkelVertexStep& e) {
            ::DeleteSkelVertex(s, e.Vertex);
            return TUndoShown{TUndoShown::kVertexList, -1};
          },
          [&](TAddBoneStep& e) {
            const int b = s.BoneCount++;
            s.Bones[b] = TBone{};
            PutRecord(s, b, std::move(e.Bone));
            s.BoneBodyPart[b] = 0;
            return TUndoShown{TUndoShown::kBoneList, -1};
          },
          [&](TReplaceBoneStep& e) {
            SwapRecord(s, e.Bone, e.Other);
            return TUndoShown{TUndoShown::kBoneList, -1};
          },
          [&](TDeleteBoneStep& e) {
            e.Record = RecordOf(s, e.Bone);
            e.BodyPart = s.BoneBodyPart[e.Bone];
            e.Origin = BoneOrigin[e.Bone];
            EraseOrigin(BoneOrigin, e.Bone, s.BoneCount);
            ::DeleteBone(s, e.Bone);
            return TUndoShown{TUndoShown::kBoneList, -1};
          },
          [&](TAddBodyPartStep& e) {
            ::AddBodyPart(s, std::exchange(e.Name, std::string()));
            return TUndoShown{};
          },
          [&](TDeleteBodyPartStep& e) {
            e.Name = std::exchange(s.BodyPartNames[e.Part], std::string());
            e.Origin = BodyPartOrigin[e.Part];
            EraseOrigin(BodyPartOrigin, e.Part, s.BodyPartCount + 1);
            ::DeleteBodyPart(s, e.Part);
            return TUndoShown{};
          },
          [&](TAssignBodyPartStep& e) {
            std::swap(s.BoneBodyPart[e.Bone], e.Other);
            // the body part box selected the bone in the bone list
            return TUndoShown{TUndoShown::kBoneList, e.Bone};
          },
          [&](TCombineChosenStep& e) {
            Flip(e.Flipped, Flags.MeshVertexChosen.data());
            return TUndoShown{TUndoShown::kConnectList, -1};
          },
          [&](TTurnMeshStep& e) { return TradeTurn(e, Mesh, s, MaxHeight); },
      },
      *step);
}

std::size_t StepBytes(const TModellerStep& step) { return sizeof(TModellerStep) + HeapBytes(step); }

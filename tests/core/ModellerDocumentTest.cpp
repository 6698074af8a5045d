// The modeller's document: every edit is undone to exactly the state before it
// and redone to exactly the state after it, whole tables compared (entries past
// the counts too) and the saved bytes with them; the Edit panel's session; what
// records no step; loads start an empty history.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "files/SksFile.h"
#include "modeller/BodyParts.h"
#include "modeller/ModellerDocument.h"
#include "modeller/Selection.h"
#include "support/Bones.h"
#include "support/ModellerRig.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using TLinks = std::vector<uint16_t>;

// Twelve mesh vertices up the z axis, 1, 5 and 6 a step aside in x and 0, 1
// and 11 in y (so that one rectangle catches each set the cases ask for);
// four skeleton vertices beside the mesh; bone 0 joins 0 and 2 (body part 2), bone 1 joins 2
// and 3 with its links in a file's order (body part 3), bone 2 joins 3 and 0
// (no body part); vertex 1 is free. Three body parts. Bones 0 and 2 and body
// parts 2 and 3 came from a model handed back, where they were bones 10 and 12
// and body parts 5 and 7; the others were added.
TLoadedRig Fixture() {
  TLoadedRig loaded;
  TMesh& mesh = loaded.Rig.Mesh;
  mesh.Scale = 100;
  mesh.VertexCount = 12;
  for (int i = 0; i < 12; ++i) {
    const float x = i == 1 || i == 5 || i == 6 ? 1.0f : 0.0f;
    const float y = i == 0 || i == 1 || i == 11 ? 1.0f : 0.0f;
    mesh.Vertices.push_back({x, y, 0.1f * float(i)});
  }
  mesh.FaceCount = 2;
  mesh.Faces = {{0, 1, 2}, {3, 4, 5}};
  mesh.TexFaces = {{0, 0, 0}, {0, 0, 0}};
  mesh.TexVertexCount = 1;
  mesh.TexVertices = {{0.5f, 0.5f, 0}};
  TSkeleton& s = loaded.Rig.Skeleton;
  s.SkelVertexCount = 4;
  for (int i = 0; i < 4; ++i) s.SkelVertices[i] = {2, 0, 0.4f * float(i)};
  s.BoneCount = 3;
  SetBone(s, 0, {0, 2, {0, 1, 2}});
  SetBone(s, 1, {2, 3, {5, 4}});
  SetBone(s, 2, {3, 0, {9}});
  s.BoneBodyPart[0] = 2;
  s.BoneBodyPart[1] = 3;
  s.BodyPartCount = 3;
  s.BodyPartNames[1] = "Arm";
  s.BodyPartNames[2] = "Leg";
  s.BodyPartNames[3] = "Head";
  loaded.MaxHeight = 1.1f;
  loaded.BoneOrigin = {10, kNoOrigin, 12};
  loaded.BodyPartOrigin = {kNoOrigin, kNoOrigin, 5, 7};
  return loaded;
}

void MakeDoc(TModellerDocument& doc) { doc.Load(Fixture()); }

void Highlight(TModellerDocument& doc, const TLinks& vertices) { CatchRectangle(doc, vertices); }

// What undo must bring back: everything an edit can touch. The highlighted mesh
// vertices are left out: they are what a rectangle caught, the input of an edit,
// and every release and every frame clears them.
struct TSnapshot {
  TMesh Mesh;
  TSkeleton Skeleton;
  TSelectionFlags Flags;
  TEditState Edit;
  std::vector<uint8_t> Sks;
  std::vector<int32_t> BoneOrigin;
  std::array<int32_t, 256> BodyPartOrigin;
};

TSnapshot Take(const TModellerDocument& doc) {
  return {doc.Rig().Mesh, doc.Rig().Skeleton, doc.Flags(), doc.Edit(), EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), doc.BoneOrigin(),
          doc.BodyPartOrigin()};
}

// The first difference, or "" when the document is exactly the snapshot.
std::string Diff(const TSnapshot& want, const TModellerDocument& doc) {
  const TSkeleton& a = want.Skeleton;
  const TSkeleton& b = doc.Rig().Skeleton;
  if (!(want.Mesh.Vertices == doc.Rig().Mesh.Vertices) || want.Mesh.VertexCount != doc.Rig().Mesh.VertexCount)
    return "mesh";
  if (a.SkelVertexCount != b.SkelVertexCount) return "SkelVertexCount";
  for (int i = 0; i < TSkeleton::kTableSize; ++i)
    if (!(a.SkelVertices[i] == b.SkelVertices[i])) return "SkelVertices[" + std::to_string(i) + "]";
  if (a.BoneCount != b.BoneCount) return "BoneCount";
  for (int i = 0; i < TSkeleton::kTableSize; ++i) {
    const TBone &x = a.Bones[i], &y = b.Bones[i];
    if (x.StartVertex != y.StartVertex || x.EndVertex != y.EndVertex || x.LinkCount != y.LinkCount ||
        LinksOf(a, i) != LinksOf(b, i))
      return "Bones[" + std::to_string(i) + "]";
  }
  if (a.BoneBodyPart != b.BoneBodyPart) return "BoneBodyPart";
  if (a.BodyPartCount != b.BodyPartCount) return "BodyPartCount";
  if (a.BodyPartNames != b.BodyPartNames) return "BodyPartNames";
  if (want.Flags.SkelVertexSelected != doc.Flags().SkelVertexSelected) return "SkelVertexSelected";
  if (want.Flags.MeshVertexChosen != doc.Flags().MeshVertexChosen) return "MeshVertexChosen";
  if (want.Edit.EditMode != doc.Edit().EditMode) return "EditMode";
  if (want.Edit.EditedVertex != doc.Edit().EditedVertex || want.Edit.EditedBone != doc.Edit().EditedBone)
    return "edited item";
  if (want.Sks != EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton)) return "saved bytes";
  if (want.BoneOrigin != doc.BoneOrigin()) return "BoneOrigin";
  if (want.BodyPartOrigin != doc.BodyPartOrigin()) return "BodyPartOrigin";
  return "";
}

// An edit's notice, when it was not refused.
TChangeNotice Accepted(const TEditResult& result) {
  EXPECT_FALSE(result.Refusal) << result.Refusal.value_or("");
  return result.Changed;
}

struct TRoundTrip {
  const char* name;
  std::function<void(TModellerDocument&)> prelude;  // not part of the edit: opens a panel
  std::function<TChangeNotice(TModellerDocument&)> edit;
  TChangeNotice undoShown, redoShown;  // the edit itself tells what its redo tells
};

TEST(ModellerDocument, EveryEditUndoesAndRedoesExactly) {
  using N = TChangeNotice;
  const auto vertices = [](int line = N::kNoEntry) { return N().Add(N::kSkelVertices, line); };
  const auto bones = [](int line = N::kNoEntry) { return N().Add(N::kBones, line).Add(N::kLinks, line); };
  const auto bodyParts = [](int line = N::kNoEntry) { return N().Add(N::kBodyParts, line); };
  const N bodyPartOf2 = N().Add(N::kBones, 2);
  const N chosen = N().Add(N::kSelection);
  const N turned = N().Add(N::kMeshVertices).Add(N::kSkelVertices);
  const auto none = [](TModellerDocument&) {};
  const auto openBone0 = [](TModellerDocument& d) {
    ASSERT_TRUE(d.BeginBoneEdit(TEditMode::kEditBone, 0));
    Highlight(d, {1, 2, 3, 4});
  };
  const std::vector<TRoundTrip> cases = {
      {"add vertex", none,
       [](TModellerDocument& d) {
         d.BeginVertexEdit(TEditMode::kAddVertex, -1);
         return Accepted(d.AcceptVertex({1, 2, 3}));
       },
       vertices(), vertices()},
      {"edit vertex", none,
       [](TModellerDocument& d) {
         d.BeginVertexEdit(TEditMode::kEditVertex, 2);
         return Accepted(d.AcceptVertex({-1, 0.5f, 7}));
       },
       vertices(2), vertices()},
      {"delete vertex before the bones' ends", none,
       [](TModellerDocument& d) { return Accepted(d.DeleteSkelVertex(1)); }, vertices(1), vertices()},
      {"add bone", none,
       [](TModellerDocument& d) {
         d.BeginBoneEdit(TEditMode::kAddBone, -1);
         Highlight(d, {10, 11});
         EXPECT_TRUE(d.CombineChosen(kOpOr).List);
         return Accepted(d.AcceptBone(1, 3));
       },
       bones(), bones()},
      {"edit bone", none,
       [](TModellerDocument& d) {
         EXPECT_TRUE(d.BeginBoneEdit(TEditMode::kEditBone, 1));
         Highlight(d, {4, 7});
         EXPECT_TRUE(d.CombineChosen(kOpXor).List);
         return Accepted(d.AcceptBone(2, 0));
       },
       bones(1), bones()},
      {"OK on a loaded bone sorts its links", none,
       [](TModellerDocument& d) {
         EXPECT_TRUE(d.BeginBoneEdit(TEditMode::kEditBone, 1));
         return Accepted(d.AcceptBone(2, 3));
       },
       bones(1), bones()},
      {"delete bone", none, [](TModellerDocument& d) { return d.DeleteBone(1); }, bones(1), bones()},
      {"delete last bone", none, [](TModellerDocument& d) { return d.DeleteBone(2); }, bones(2), bones()},
      {"add body part", none, [](TModellerDocument& d) { return Accepted(d.AddBodyPart("Tail")); },
       bodyParts(), bodyParts()},
      {"delete body part below the bones' ones", none,
       [](TModellerDocument& d) { return Accepted(d.DeleteBodyPart(1)); }, bodyParts(1), bodyParts()},
      {"assign body part", none, [](TModellerDocument& d) { return d.AssignBodyPart(2, 1); }, bodyPartOf2,
       bodyPartOf2},
      {"rectangle OR", openBone0, [](TModellerDocument& d) { return d.CombineChosen(kOpOr).Changed; }, chosen,
       chosen},
      {"rectangle AND", openBone0, [](TModellerDocument& d) { return d.CombineChosen(kOpAnd).Changed; },
       chosen, chosen},
      {"rectangle XOR", openBone0, [](TModellerDocument& d) { return d.CombineChosen(kOpXor).Changed; },
       chosen, chosen},
      // the centring's roundings are not undone by an inverse turn: the step gives them back
      {"turn mesh about X", none, [](TModellerDocument& d) { return d.TurnMesh(TTurnAxis::kX); }, turned,
       turned},
      {"turn mesh about Y", none, [](TModellerDocument& d) { return d.TurnMesh(TTurnAxis::kY); }, turned,
       turned},
      {"turn mesh about Z", none, [](TModellerDocument& d) { return d.TurnMesh(TTurnAxis::kZ); }, turned,
       turned},
  };
  for (const TRoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    TModellerDocument doc;
    MakeDoc(doc);
    c.prelude(doc);
    const TSnapshot before = Take(doc);
    EXPECT_EQ(c.edit(doc), c.redoShown);
    ASSERT_EQ(doc.History().Size(), 1u) << "one edit, one step";
    const TSnapshot after = Take(doc);
    ASSERT_NE(Diff(before, doc), "") << "the edit changed nothing";
    // twice: a step that is undone and redone must still be exact the next time
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc.CanUndo());
      EXPECT_EQ(doc.Undo(), c.undoShown);
      EXPECT_EQ(Diff(before, doc), "");
      EXPECT_FALSE(doc.CanUndo());
      ASSERT_TRUE(doc.CanRedo());
      EXPECT_EQ(doc.Redo(), c.redoShown);
      EXPECT_EQ(Diff(after, doc), "");
      EXPECT_FALSE(doc.CanRedo());
    }
  }
}

// Refused edits and edits that leave the tables as they were: no step, so an
// undo never seems to do nothing.
TEST(ModellerDocument, RefusalsAndNoChangesRecordNothing) {
  const std::vector<std::pair<const char*, std::function<void(TModellerDocument&)>>> cases = {
      {"delete a vertex a bone uses", [](TModellerDocument& d) { ASSERT_TRUE(d.DeleteSkelVertex(2).Refusal); }},
      {"delete no vertex", [](TModellerDocument& d) { ASSERT_FALSE(d.DeleteSkelVertex(-1).Refusal); }},
      {"delete no bone", [](TModellerDocument& d) { d.DeleteBone(3); }},
      {"delete a body part a bone belongs to",
       [](TModellerDocument& d) { ASSERT_TRUE(d.DeleteBodyPart(2).Refusal); }},
      {"add a body part without a name", [](TModellerDocument& d) { ASSERT_FALSE(d.AddBodyPart("").Refusal); }},
      {"assign the body part the bone has", [](TModellerDocument& d) { d.AssignBodyPart(0, 2); }},
      {"assign a line past the names", [](TModellerDocument& d) { d.AssignBodyPart(0, 4); }},
      {"OK on an unchanged vertex",
       [](TModellerDocument& d) {
         d.BeginVertexEdit(TEditMode::kEditVertex, 3);
         ASSERT_FALSE(d.AcceptVertex(d.Rig().Skeleton.SkelVertices[3]).Refusal);
       }},
      {"OK on an unchanged bone",
       [](TModellerDocument& d) {
         d.BeginBoneEdit(TEditMode::kEditBone, 0);
         ASSERT_FALSE(d.AcceptBone(0, 2).Refusal);
       }},
      {"a bone refused for its ends",
       [](TModellerDocument& d) {
         d.BeginBoneEdit(TEditMode::kAddBone, -1);
         Highlight(d, {3});
         ASSERT_TRUE(d.CombineChosen(kOpOr).List);
         ASSERT_TRUE(d.AcceptBone(-1, 2).Refusal);
         d.CloseEdit();
       }},
      {"a rectangle that catches no mesh vertex",
       [](TModellerDocument& d) {
         d.BeginBoneEdit(TEditMode::kEditBone, 0);
         Highlight(d, {});
         ASSERT_FALSE(d.CombineChosen(kOpAnd).List);
       }},
      {"OR of vertices already chosen",
       [](TModellerDocument& d) {
         d.BeginBoneEdit(TEditMode::kEditBone, 0);
         Highlight(d, {0, 2});
         ASSERT_TRUE(d.CombineChosen(kOpOr).List);
       }},
      {"a rectangle outside a bone edit",
       [](TModellerDocument& d) {
         Highlight(d, {3});
         ASSERT_FALSE(d.CombineChosen(kOpOr).List);
         EXPECT_EQ(d.Flags().MeshVertexChosen[3], 0);
       }},
      {"selecting",
       [](TModellerDocument& d) {
         d.SelectSkelVertex(1);
         d.ClearSelectionOnRelease();
       }},
  };
  for (const auto& [name, edit] : cases) {
    SCOPED_TRACE(name);
    TModellerDocument doc;
    MakeDoc(doc);
    const std::vector<uint8_t> bytes = EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton);
    edit(doc);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), bytes);
  }
}

// Inside a bone edit the rectangles undo and redo with the panel open; a step
// before the edit cancels it first; the edit's end forgets its rectangles.
TEST(ModellerDocument, BoneEditIsASessionOfItsOwn) {
  TModellerDocument doc;
  MakeDoc(doc);
  doc.AssignBodyPart(2, 1);  // an edit before the session
  const TSnapshot assigned = Take(doc);

  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));  // chosen: 0 1 2
  Highlight(doc, {2, 3});
  ASSERT_TRUE(doc.CombineChosen(kOpXor).List);  // 0 1 3
  const TSnapshot firstRectangle = Take(doc);
  Highlight(doc, {5});
  ASSERT_TRUE(doc.CombineChosen(kOpOr).List);  // 0 1 3 5

  ASSERT_TRUE(doc.UndoStaysInEdit());
  doc.Undo();
  EXPECT_EQ(Diff(firstRectangle, doc), "");
  ASSERT_TRUE(doc.RedoStaysInEdit());
  doc.Redo();
  EXPECT_EQ(doc.Flags().MeshVertexChosen[5], 1);
  doc.Undo();
  ASSERT_TRUE(doc.UndoStaysInEdit());
  doc.Undo();
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kEditBone);
  EXPECT_EQ(doc.Flags().MeshVertexChosen[2], 1);  // the bone's own links again
  EXPECT_EQ(doc.Flags().MeshVertexChosen[3], 0);

  // the next step lies before the session: undo cancels the edit first
  EXPECT_FALSE(doc.UndoStaysInEdit());
  ASSERT_TRUE(doc.CanUndo());
  doc.Undo();
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_EQ(doc.Rig().Skeleton.BoneBodyPart[2], 0);
  for (uint8_t c : doc.Flags().MeshVertexChosen) ASSERT_EQ(c, 0);
  // the session's rectangles went with it; the assignment can be redone
  ASSERT_TRUE(doc.CanRedo());
  EXPECT_FALSE(doc.RedoStaysInEdit());
  doc.Redo();
  EXPECT_EQ(Diff(assigned, doc), "");
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(doc.History().Size(), 1u);

  // Cancel forgets the rectangles; with none recorded, the older undone steps stay
  doc.Undo();
  doc.BeginBoneEdit(TEditMode::kEditBone, 1);
  doc.CloseEdit();
  ASSERT_TRUE(doc.CanRedo());
  doc.BeginBoneEdit(TEditMode::kEditBone, 1);
  EXPECT_FALSE(doc.RedoStaysInEdit());
  doc.Redo();  // the step lies outside the edit: the edit is cancelled first
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_EQ(Diff(assigned, doc), "");

  // a rectangle is a new edit: it drops the undone steps, and Cancel its own
  doc.Undo();
  doc.BeginBoneEdit(TEditMode::kEditBone, 1);
  Highlight(doc, {6});
  ASSERT_TRUE(doc.CombineChosen(kOpOr).List);
  EXPECT_FALSE(doc.CanRedo());
  doc.CloseEdit();
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.CanRedo());

  // an accepted bone is one step, whatever rectangles led to it
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 1));
  for (uint16_t v : {6, 7, 8}) {
    Highlight(doc, {v});
    ASSERT_TRUE(doc.CombineChosen(kOpOr).List);
  }
  doc.Undo();
  ASSERT_FALSE(doc.AcceptBone(2, 3).Refusal);
  EXPECT_EQ(LinksOf(doc.Rig().Skeleton, 1), (TLinks{4, 5, 6, 7}));
  EXPECT_EQ(doc.History().Size(), 1u);
  EXPECT_FALSE(doc.CanRedo());

  // an undo while a vertex is being added cancels that first
  doc.BeginVertexEdit(TEditMode::kAddVertex, -1);
  doc.Undo();
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_EQ(LinksOf(doc.Rig().Skeleton, 1), (TLinks{5, 4}));
}

// A mixed run of edits: each undo brings back the saved bytes of the state
// before it, all the way back to the start, and the redos all the way forward.
TEST(ModellerDocument, UndoAllThenRedoAllRetracesTheSavedBytes) {
  TModellerDocument doc;
  MakeDoc(doc);
  std::vector<std::vector<uint8_t>> saved{EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton)};
  const TSnapshot start = Take(doc);
  const std::vector<std::function<void()>> edits = {
      [&] { ASSERT_FALSE(doc.AddBodyPart("Tail").Refusal); },
      [&] { doc.DeleteBone(0); },
      [&] { ASSERT_FALSE(doc.DeleteSkelVertex(1).Refusal); },
      [&] {
        doc.BeginVertexEdit(TEditMode::kAddVertex, -1);
        ASSERT_FALSE(doc.AcceptVertex({0, 0, 2}).Refusal);
      },
      [&] {
        doc.BeginBoneEdit(TEditMode::kAddBone, -1);
        Highlight(doc, {0, 1, 11});
        ASSERT_TRUE(doc.CombineChosen(kOpOr).List);
        ASSERT_FALSE(doc.AcceptBone(3, 0).Refusal);
      },
      [&] { doc.AssignBodyPart(2, 4); },
      [&] { ASSERT_FALSE(doc.DeleteBodyPart(2).Refusal); },  // "Leg": nobody's since bone 0 went
      [&] {
        ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
        Highlight(doc, {4});
        ASSERT_TRUE(doc.CombineChosen(kOpXor).List);
        ASSERT_FALSE(doc.AcceptBone(0, 1).Refusal);
      },
      [&] {
        doc.BeginVertexEdit(TEditMode::kEditVertex, 0);
        ASSERT_FALSE(doc.AcceptVertex({5, 5, 5}).Refusal);
      },
      [&] { doc.DeleteBone(1); },
  };
  for (const auto& edit : edits) {
    edit();
    saved.push_back(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton));
    ASSERT_NE(saved.back(), saved[saved.size() - 2]);
  }
  ASSERT_EQ(doc.History().Size(), edits.size());
  for (std::size_t i = edits.size(); i-- > 0;) {
    doc.Undo();
    ASSERT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), saved[i]) << "after undoing edit " << i;
  }
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(Diff(start, doc), "");
  for (std::size_t i = 1; i <= edits.size(); ++i) {
    doc.Redo();
    ASSERT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), saved[i]) << "after redoing edit " << i - 1;
  }
  EXPECT_FALSE(doc.CanRedo());
}

// The chosen flags of the largest mesh: a rectangle that flips most of them is
// kept as one bit per vertex, one that flips a few as their numbers; both exact.
TEST(ModellerDocument, RectangleStepsStaySmallOnTheLargestMesh) {
  // up the z axis, 7, 8 and 65534 a step aside; the skeleton's vertices far off
  TLoadedRig largest;
  TMesh& mesh = largest.Rig.Mesh;
  mesh.VertexCount = TMesh::kMaxMeshCount;
  for (int i = 0; i < TMesh::kMaxMeshCount; ++i)
    mesh.Vertices.push_back({i == 7 || i == 8 || i == 65534 ? 1.0f : 0.0f, 0, float(i)});
  TSkeleton& s = largest.Rig.Skeleton;
  s.SkelVertexCount = 2;
  s.SkelVertices[0] = s.SkelVertices[1] = {5, 0, 0};
  s.BoneCount = 1;
  TLinks odd, all;
  for (int i = 1; i < TMesh::kMaxMeshCount; i += 2) odd.push_back(uint16_t(i));
  for (int i = 0; i < TMesh::kMaxMeshCount; ++i) all.push_back(uint16_t(i));
  SetBone(s, 0, {0, 1, odd});
  TModellerDocument doc;
  doc.Load(std::move(largest));
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
  const TSnapshot opened = Take(doc);

  Highlight(doc, all);
  ASSERT_TRUE(doc.CombineChosen(kOpXor).List);  // every vertex flips
  const std::size_t dense = StepBytes(*doc.History().NextUndo());
  EXPECT_LE(dense, sizeof(TModellerStep) + (TMesh::kMaxMeshCount + 63) / 64 * 8);
  const TSnapshot flipped = Take(doc);
  Highlight(doc, {7, 8, 65534});
  ASSERT_TRUE(doc.CombineChosen(kOpXor).List);
  EXPECT_LE(StepBytes(*doc.History().NextUndo()), sizeof(TModellerStep) + 3 * sizeof(uint16_t));

  doc.Undo();
  EXPECT_EQ(Diff(flipped, doc), "");
  doc.Undo();
  EXPECT_EQ(Diff(opened, doc), "");
  doc.Redo();
  EXPECT_EQ(Diff(flipped, doc), "");
}

// The origins of the bones and body parts in use after each kind of edit: they
// move with their entries, an added entry has none, and what does not add or
// remove an entry leaves them.
TEST(ModellerDocument, OriginsFollowTheirBonesAndBodyParts) {
  using TOrigins = std::vector<int32_t>;
  constexpr int32_t n = kNoOrigin;
  struct TCase {
    const char* name;
    std::function<void(TModellerDocument&)> edit;
    TOrigins bones;  // BoneOrigin of bones 0 .. BoneCount-1
    TOrigins parts;  // BodyPartOrigin of body parts 1 .. BodyPartCount
  };
  const std::vector<TCase> cases = {
      {"nothing", [](TModellerDocument&) {}, {10, n, 12}, {n, 5, 7}},
      {"delete the first bone", [](TModellerDocument& d) { d.DeleteBone(0); }, {n, 12}, {n, 5, 7}},
      {"delete the added bone", [](TModellerDocument& d) { d.DeleteBone(1); }, {10, 12}, {n, 5, 7}},
      {"add a bone",
       [](TModellerDocument& d) {
         d.BeginBoneEdit(TEditMode::kAddBone, -1);
         Highlight(d, {10, 11});
         ASSERT_TRUE(d.CombineChosen(kOpOr).List);
         ASSERT_FALSE(d.AcceptBone(1, 3).Refusal);
       },
       {10, n, 12, n}, {n, 5, 7}},
      {"edit a bone",
       [](TModellerDocument& d) {
         ASSERT_TRUE(d.BeginBoneEdit(TEditMode::kEditBone, 2));
         ASSERT_FALSE(d.AcceptBone(1, 2).Refusal);
       },
       {10, n, 12}, {n, 5, 7}},
      {"delete the first body part", [](TModellerDocument& d) { ASSERT_FALSE(d.DeleteBodyPart(1).Refusal); },
       {10, n, 12}, {5, 7}},
      {"delete a handed-back body part",
       [](TModellerDocument& d) {
         d.AssignBodyPart(0, 0);
         ASSERT_FALSE(d.DeleteBodyPart(2).Refusal);
       },
       {10, n, 12}, {n, 7}},
      {"add a body part", [](TModellerDocument& d) { ASSERT_FALSE(d.AddBodyPart("Tail").Refusal); }, {10, n, 12},
       {n, 5, 7, n}},
      {"assign a body part", [](TModellerDocument& d) { d.AssignBodyPart(2, 3); }, {10, n, 12}, {n, 5, 7}},
      {"delete a vertex", [](TModellerDocument& d) { ASSERT_FALSE(d.DeleteSkelVertex(1).Refusal); }, {10, n, 12},
       {n, 5, 7}},
      {"turn the mesh", [](TModellerDocument& d) { d.TurnMesh(TTurnAxis::kX); }, {10, n, 12}, {n, 5, 7}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TModellerDocument doc;
    MakeDoc(doc);
    c.edit(doc);
    const TSkeleton& s = doc.Rig().Skeleton;
    EXPECT_EQ(TOrigins(doc.BoneOrigin().begin(), doc.BoneOrigin().begin() + s.BoneCount), c.bones);
    EXPECT_EQ(TOrigins(doc.BodyPartOrigin().begin() + 1, doc.BodyPartOrigin().begin() + 1 + s.BodyPartCount), c.parts);
    // nothing past the counts
    EXPECT_TRUE(std::all_of(doc.BoneOrigin().begin() + s.BoneCount, doc.BoneOrigin().end(),
                            [](int32_t o) { return o == kNoOrigin; }));
    EXPECT_TRUE(std::all_of(doc.BodyPartOrigin().begin() + 1 + s.BodyPartCount, doc.BodyPartOrigin().end(),
                            [](int32_t o) { return o == kNoOrigin; }));
  }
}

// A model handed back is its own origin, loaded as an SKS file loads, with the
// mesh's own height and no edit open; a load from a file or an import has no origins.
TEST(ModellerDocument, AHandedBackModelIsItsOwnOriginAndALoadHasNone) {
  TModellerDocument source;
  MakeDoc(source);
  const std::vector<uint8_t> sks = EncodeSks(source.Rig().Mesh, source.Rig().Skeleton);

  TModellerDocument doc;
  TLoadedRig higher = Fixture();
  higher.MaxHeight = 50;
  doc.Load(std::move(higher));
  doc.DeleteBone(1);
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));  // its links chosen
  const std::vector<uint8_t> notSks = {0x03, 'M', 'S', 'H'};
  EXPECT_FALSE(doc.LoadHandedBack(notSks, ""));
  EXPECT_EQ(doc.Rig().Skeleton.BoneCount, 2) << "a refusal changes nothing";
  ASSERT_TRUE(doc.LoadHandedBack(sks, "from.sks"));
  EXPECT_EQ(doc.SkeletonFileName(), "from.sks");
  EXPECT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), sks);
  EXPECT_EQ(doc.MaxHeight(), source.Rig().Mesh.Vertices.back().z) << "the highest vertex, not the height before";
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_TRUE(std::all_of(doc.Flags().MeshVertexChosen.begin(), doc.Flags().MeshVertexChosen.end(),
                          [](uint8_t f) { return f == 0; }));
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.Modified());
  for (int b = 0; b < 3; ++b) EXPECT_EQ(doc.BoneOrigin()[b], b);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(doc.BodyPartOrigin()[k], k);
  EXPECT_EQ(doc.BoneOrigin()[3], kNoOrigin);
  EXPECT_EQ(doc.BodyPartOrigin()[4], kNoOrigin);

  ASSERT_TRUE(doc.LoadSkeletonFile(sks, "hero.sks"));
  EXPECT_EQ(doc.BoneOrigin(), std::vector<int32_t>(TSkeleton::kTableSize, kNoOrigin));
  EXPECT_TRUE(std::all_of(doc.BodyPartOrigin().begin(), doc.BodyPartOrigin().end(),
                          [](int32_t o) { return o == kNoOrigin; }));
  ASSERT_TRUE(doc.LoadHandedBack(sks, ""));
  doc.ImportedMesh(source.Rig().Mesh, 1.5f);
  EXPECT_EQ(doc.BoneOrigin()[0], kNoOrigin);
  EXPECT_EQ(doc.BodyPartOrigin()[1], kNoOrigin);
}

TEST(ModellerDocument, ImportAndLoadStartAnEmptyHistory) {
  TTempDir dir;
  ScriptedDialogs dialogs;
  TModellerDocument source;
  MakeDoc(source);
  const std::string sks = dir.Path("hero.sks");
  TTempDir::Write(sks, EncodeSks(source.Rig().Mesh, source.Rig().Skeleton));
  const std::string notSks = dir.Path("other.sks");
  TTempDir::Write(notSks, {0x03, 'M', 'S', 'H'});

  TModellerDocument doc;
  MakeDoc(doc);
  doc.DeleteBone(0);
  doc.DeleteBone(0);
  doc.Undo();
  ASSERT_TRUE(doc.CanUndo() && doc.CanRedo());
  EXPECT_FALSE(doc.LoadSkeletonFile(TTempDir::Read(notSks), notSks));  // refused: the history stays
  EXPECT_TRUE(doc.CanUndo());
  ASSERT_TRUE(doc.LoadSkeletonFile(TTempDir::Read(sks), sks));
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(doc.Rig().Skeleton.BoneCount, 3);
  EXPECT_EQ(doc.SkeletonFileName(), sks);

  doc.DeleteBone(0);
  TMesh mesh = source.Rig().Mesh;
  doc.ImportedMesh(std::move(mesh), 1.5f);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(doc.Rig().Skeleton.SkelVertexCount, 0);
  EXPECT_EQ(doc.MaxHeight(), 1.5f);
}

// Bones whose links are replaced by rectangles, added and deleted, with undo and
// redo between: every state the history passes through again is the same file,
// each bone step holds only its own bone's links, no bone past the count keeps
// links, and the skeleton's link pool stays within twice what its bones hold.
TEST(ModellerDocument, BoneLinksStayExactAndThePoolBoundedThroughManyEdits) {
  const int n = 4096;
  TLoadedRig loaded;
  loaded.Rig.Mesh.VertexCount = n;
  for (int i = 0; i < n; ++i) loaded.Rig.Mesh.Vertices.push_back({0, 0, float(i)});
  // beside the mesh, where no rectangle catches them
  loaded.Rig.Skeleton.SkelVertexCount = 4;
  for (int i = 0; i < 4; ++i) loaded.Rig.Skeleton.SkelVertices[i] = {5, 0, 0};
  TModellerDocument doc;
  doc.Load(std::move(loaded));
  uint32_t seed = 99;
  const auto below = [&seed](uint32_t limit) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % limit);
  };
  // a rectangle's worth: a run of mesh vertices
  const auto rectangle = [&](TModellerDocument& d) {
    const int first = below(n), count = 1 + below(below(8) == 0 ? n : 40);
    TLinks run;
    for (int v = first; v < std::min(n, first + count); ++v) run.push_back(uint16_t(v));
    Highlight(d, run);
  };
  std::vector<std::vector<uint8_t>> states{EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton)};
  for (int step = 0; step < 600; ++step) {
    const int what = below(10), bones = doc.Rig().Skeleton.BoneCount;
    const std::size_t cursor = doc.History().Cursor(), size = doc.History().Size();
    if (what < 3 || bones == 0) {
      doc.BeginBoneEdit(TEditMode::kAddBone, -1);
      rectangle(doc);
      doc.CombineChosen(kOpOr);
      ASSERT_FALSE(doc.AcceptBone(below(4), below(4)).Refusal);
    } else if (what < 6) {
      const int b = below(bones);
      ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, b));
      rectangle(doc);
      doc.CombineChosen(below(2) ? kOpXor : kOpOr);
      if (doc.AcceptBone(0, 1).Refusal) doc.CloseEdit();  // every link taken away: refused
    } else if (what < 7) {
      doc.DeleteBone(below(bones));
    } else if (what < 9 && doc.CanUndo()) {
      doc.Undo();
      ASSERT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), states[doc.History().Cursor()]) << "undo at step " << step;
      continue;
    } else if (doc.CanRedo()) {
      doc.Redo();
      ASSERT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), states[doc.History().Cursor()]) << "redo at step " << step;
      continue;
    } else {
      continue;
    }
    if (doc.History().Cursor() == cursor && doc.History().Size() == size) continue;  // nothing recorded
    ASSERT_EQ(doc.History().Cursor(), cursor + 1);
    states.resize(cursor + 1);
    states.push_back(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton));

    const TSkeleton& s = doc.Rig().Skeleton;
    size_t used = 0;
    for (int b = 0; b < s.BoneCount; ++b) used += s.Bones[b].LinkCount;
    for (int b = s.BoneCount; b < TSkeleton::kTableSize; ++b) ASSERT_EQ(s.Bones[b].LinkCount, 0) << b;
    ASSERT_EQ(s.LinkPool.Used(), used);
    ASSERT_LE(s.LinkPool.Size(), 2 * used + TLinkPool::kSlack) << "step " << step;
    const TModellerStep* last = doc.History().NextUndo();
    ASSERT_NE(last, nullptr);
    ASSERT_LE(StepBytes(*last), sizeof(TModellerStep) + 2 * sizeof(uint16_t) * n) << "step " << step;
  }
  while (doc.CanUndo()) doc.Undo();
  EXPECT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), states[0]);
  EXPECT_EQ(doc.Rig().Skeleton.LinkPool.Capacity(), 0u) << "no bone left, no room held";
  while (doc.CanRedo()) doc.Redo();
  EXPECT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), states.back());
}

}  // namespace

// Whether a document holds changes that the file does not: what counts as a
// change, undo and redo back to the saved state, saves, and what a load resets.
#include <gtest/gtest.h>

#include "animate/AnimationDocument.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "modeller/ModellerDocument.h"
#include "modeller/Selection.h"
#include "support/ModellerRig.h"
#include "support/RigBuilder.h"
#include "support/SampleModels.h"

namespace {

// Six mesh vertices, three skeleton vertices, two bones (0-1 with links 0 1,
// 1-2 with link 2), one body part, loaded from its SKS bytes.
void LoadSmallSkeleton(TModellerDocument& doc) {
  TMesh mesh;
  mesh.Scale = 100;
  mesh.VertexCount = 6;
  for (int i = 0; i < 6; ++i) mesh.Vertices.push_back({0, 0, 0.2f * float(i)});
  mesh.FaceCount = 1;
  mesh.Faces = {{0, 1, 2}};
  mesh.TexFaces = {{0, 0, 0}};
  mesh.TexVertexCount = 1;
  mesh.TexVertices = {{0.5f, 0.5f, 0}};
  TSkeleton skel;
  skel.SkelVertexCount = 3;
  for (int i = 0; i < 3; ++i) skel.SkelVertices[i] = {0.5f, 0, 0.5f * float(i)};  // beside the mesh
  skel.BoneCount = 2;
  rigbuilder::SetBone(skel, 0, {0, 1, {0, 1}});
  rigbuilder::SetBone(skel, 1, {1, 2, {2}});
  skel.BodyPartCount = 1;
  skel.BodyPartNames[1] = "Body";
  ASSERT_TRUE(doc.LoadSkeletonFile(EncodeSks(TRig(mesh, skel)), "small.sks"));
}

void ChooseByRectangle(TModellerDocument& doc, std::initializer_list<uint16_t> vertices) {
  CatchRectangle(doc, vertices);
  ASSERT_TRUE(doc.CombineChosen(kOpOr).List);
}

TEST(UnsavedChanges, ModellerCountsEditsUntilSavedOrUndoneToTheSavedState) {
  TModellerDocument doc;
  LoadSmallSkeleton(doc);
  EXPECT_FALSE(doc.Modified()) << "as loaded";

  doc.AssignBodyPart(0, 1);
  EXPECT_TRUE(doc.Modified());
  doc.Undo();
  EXPECT_FALSE(doc.Modified()) << "undone back to the file's state";
  doc.Redo();
  EXPECT_TRUE(doc.Modified());
  doc.MarkSaved();
  EXPECT_FALSE(doc.Modified());
  doc.Undo();
  EXPECT_TRUE(doc.Modified()) << "the loaded state is not the saved one any more";
  doc.Redo();
  EXPECT_FALSE(doc.Modified());

  // a new edit after an undo ends the way back to the saved state
  doc.DeleteBone(1);
  doc.Undo();
  doc.Undo();
  doc.AssignBodyPart(1, 1);
  EXPECT_TRUE(doc.Modified());

  // the zoom is a view: the file keeps it, but it is no change to ask about
  doc.MarkSaved();
  const std::size_t steps = doc.History().Size();
  doc.SetZoom(doc.Rig().Mesh.Scale * 1.5f);
  EXPECT_EQ(doc.Rig().Mesh.Scale, 150.0f);
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(doc.History().Size(), steps) << "and no edit to undo";
}

TEST(UnsavedChanges, ModellerBoneEditCountsItsChosenVerticesUntilCancelled) {
  TModellerDocument doc;
  LoadSmallSkeleton(doc);
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
  EXPECT_FALSE(doc.Modified()) << "opening the panel changes nothing";
  ChooseByRectangle(doc, {4});
  EXPECT_TRUE(doc.Modified()) << "a rectangle's choice is work OK has not taken yet";
  doc.CloseEdit();  // Cancel
  EXPECT_FALSE(doc.Modified());

  // a save while the panel is open writes the tables without the chosen vertices
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
  ChooseByRectangle(doc, {4});
  doc.MarkSaved();
  EXPECT_TRUE(doc.Modified());
  doc.CloseEdit();
  EXPECT_FALSE(doc.Modified()) << "cancelled: the tables are the ones saved";

  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
  ChooseByRectangle(doc, {4});
  ASSERT_FALSE(doc.AcceptBone(0, 1).Refusal);
  EXPECT_TRUE(doc.Modified()) << "the bone now has the new link";
  doc.Undo();
  EXPECT_FALSE(doc.Modified());
}

TEST(UnsavedChanges, ModellerLoadAndImportStartUnchanged) {
  TModellerDocument doc;
  LoadSmallSkeleton(doc);
  doc.AssignBodyPart(0, 1);
  LoadSmallSkeleton(doc);
  EXPECT_FALSE(doc.Modified());
  doc.AssignBodyPart(0, 1);
  TMesh mesh = doc.Rig().Mesh;
  doc.ImportedMesh(std::move(mesh), 2);
  EXPECT_FALSE(doc.Modified());
}

// The budget drops the oldest steps, the saved state among them, and a bone
// edit's first steps too: the question still compares with the tables saved.
TEST(UnsavedChanges, ModellerKeepsTheAnswerWhenTheOldestStepsAreDropped) {
  TModellerDocument doc;
  LoadSmallSkeleton(doc);
  doc.AssignBodyPart(0, 1);
  doc.MarkSaved();
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
  doc.SetUndoBudget(1);  // only the newest step stays
  ChooseByRectangle(doc, {4});
  ChooseByRectangle(doc, {5});
  ASSERT_EQ(doc.History().Dropped(), 2u);
  EXPECT_TRUE(doc.Modified());
  doc.MarkSaved();  // the tables without the chosen vertices
  EXPECT_TRUE(doc.Modified());
  doc.CloseEdit();  // Cancel
  EXPECT_FALSE(doc.Modified()) << "cancelled: the tables are the ones saved";
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_TRUE(doc.History().StartLost());

  // a session that kept its first step ends as before
  ASSERT_TRUE(doc.BeginBoneEdit(TEditMode::kEditBone, 0));
  doc.SetUndoBudget(kUndoBudgetBytes);
  ChooseByRectangle(doc, {4});
  ChooseByRectangle(doc, {5});
  doc.CloseEdit();
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(doc.History().Size(), 0u);

  // the saved state dropped: modified until saved again
  doc.DeleteBone(1);
  doc.SetUndoBudget(1);
  doc.AssignBodyPart(0, 0);
  doc.Undo();
  EXPECT_TRUE(doc.Modified()) << "bone 1 is gone and no undo brings it back";
  doc.MarkSaved();
  EXPECT_FALSE(doc.Modified());
}

TAnimPlace At(int32_t position, int boneLine = -1, int tagLine = -1) { return {position, boneLine, tagLine}; }

class UnsavedAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    TAnimData anim;
    anim = SmallAnim();
    ASSERT_TRUE(doc_.OpenModel(EncodeRig(anim), "small.RIG"));
  }
  TAnimationDocument doc_;
};

TEST_F(UnsavedAnimation, AnOpenTagCountsOnceEdited) {
  EXPECT_FALSE(doc_.Modified()) << "as opened";
  doc_.EditTag(0, 0, At(0, -1, 0));
  EXPECT_FALSE(doc_.Modified()) << "opened, not edited";
  doc_.ChangeBoneAngle(At(500, 0, 0), 10, 20, 30);
  EXPECT_TRUE(doc_.Modified()) << "edited, not confirmed";
  doc_.MarkSaved();
  EXPECT_TRUE(doc_.Modified()) << "a save does not store the open tag";
  doc_.Undo();
  EXPECT_FALSE(doc_.Modified()) << "back to the tag as opened";

  doc_.SetDuration("300", At(0, -1, 0));
  EXPECT_TRUE(doc_.Modified());
  ASSERT_TRUE(doc_.ConfirmTag(At(0, -1, 0)));
  EXPECT_TRUE(doc_.Modified()) << "stored, not saved";
  doc_.MarkSaved();
  EXPECT_FALSE(doc_.Modified());
  doc_.Undo();  // OK taken back: the tag is open and edited again
  ASSERT_TRUE(doc_.TagOpen());
  EXPECT_TRUE(doc_.Modified());
  doc_.Redo();
  EXPECT_FALSE(doc_.Modified());
}

TEST_F(UnsavedAnimation, TypingBackToTheStartIsNoChangeAndALoadForgetsChanges) {
  doc_.EditTag(0, 0, At(0, -1, 0));
  const std::string opened = doc_.Duration().Text;
  doc_.SetDuration(opened + "5", At(0, -1, 0));
  EXPECT_TRUE(doc_.Modified());
  doc_.SetDuration(opened, At(0, -1, 0));  // the same typing, back where it began
  EXPECT_FALSE(doc_.Modified());

  doc_.ChangeBoneAngle(At(500, 0, 0), 11, 0, 0);
  ASSERT_TRUE(doc_.ConfirmTag(At(500, 0, 0)));
  TAnimData anim;
  anim = SmallAnim();
  ASSERT_TRUE(doc_.OpenModel(EncodeRig(anim), "small.RIG"));
  EXPECT_FALSE(doc_.Modified());
}

// The zoom is a view here too: no step, no change.
TEST_F(UnsavedAnimation, TheZoomIsNoEdit) {
  doc_.EditTag(0, 0, At(0, -1, 0));
  ASSERT_TRUE(doc_.ConfirmTag(At(0, -1, 0)));
  doc_.MarkSaved();
  const float scale = doc_.Anim().SkinnedModel->Mesh.Scale;
  TViewState view;
  doc_.ViewButton(kZoomIn, kFront, view);
  EXPECT_GT(doc_.Anim().SkinnedModel->Mesh.Scale, scale);
  doc_.SetZoom(scale * 3);
  EXPECT_EQ(doc_.Anim().SkinnedModel->Mesh.Scale, scale * 3);
  EXPECT_FALSE(doc_.Modified());
  EXPECT_EQ(doc_.History().Size(), 2u) << "the opening and the OK only";
}

// An OK the budget dropped still tells the tables saved.
TEST_F(UnsavedAnimation, AnOkDroppedForTheBudgetStillTellsTheTablesSaved) {
  doc_.EditTag(0, 0, At(0, -1, 0));
  doc_.SetDuration("300", At(0, -1, 0));
  ASSERT_TRUE(doc_.ConfirmTag(At(0, -1, 0)));
  doc_.MarkSaved();
  doc_.EditTag(0, 1, At(0, -1, 1));
  doc_.SetDuration("400", At(0, -1, 1));
  doc_.SetUndoBudget(1);  // the OK and the opening go
  ASSERT_EQ(doc_.History().Size(), 1u);
  EXPECT_TRUE(doc_.Modified());
  doc_.Undo();
  EXPECT_FALSE(doc_.Modified()) << "the tag as opened, the tables as saved";
  EXPECT_TRUE(doc_.History().StartLost());
  doc_.Redo();
  doc_.EndTyping();
  ASSERT_TRUE(doc_.ConfirmTag(At(0, -1, 1)));  // the typing goes
  EXPECT_TRUE(doc_.Modified());
  doc_.Undo();
  EXPECT_FALSE(doc_.CanUndo());
  EXPECT_TRUE(doc_.Modified()) << "the tag is open with the duration typed";
}

}  // namespace

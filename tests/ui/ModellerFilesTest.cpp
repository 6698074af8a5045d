// The modeller's save commands and the SKS branch of the start-up, through the
// real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "model/Latin1.h"
#include "modeller/BodyParts.h"
#include "modeller/BoneEditing.h"
#include "app/modeller/ModellerWindow.h"
#include "modeller/VertexEditing.h"
#include "platform/FileIo.h"
#include "support/ListLines.h"
#include "support/ModellerRig.h"
#include "support/RigBuilder.h"
#include "support/ScriptedDialogs.h"

namespace {

const std::string kMesh = std::string(MARLO_EXAMPLES) + "/Character.MSH";
const std::string kTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";

// Queues the texture and the height before StartOn, which asks for them while it runs. An SKS
// start asks only for the texture, so there the height stays unused. The window keeps using the
// dialogs after this returns, so they must outlive it. Null means the start-up did not reach the
// modeller; callers assert on it first.
std::unique_ptr<TModellerWindow> OpenModeller(ScriptedDialogs& dialogs, const std::string& path) {
  dialogs.OpenAnswers = {kTexture};
  dialogs.InputAnswers = {"1.8"};
  auto w = std::make_unique<TModellerWindow>(dialogs, TScreenSize{1024, 768});
  if (w->StartOn(path).Kind != TStartUpResult::kModeller) return nullptr;
  return w;
}

TEST(ModellerFiles, SaveThenReopenAtStartUp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string base = dir.filePath("model").toStdString();

  ScriptedDialogs dialogs;
  auto w = OpenModeller(dialogs, kMesh);
  ASSERT_TRUE(w);
  // Builds the smallest rig that fills what the reopened file is checked for: two skeleton
  // vertices, one bone linked to mesh vertices 4 and 9, and one body part given to that bone.
  LoadChanged(w->Doc, [](TRig& rig) {
    TSkeleton& s = rig.Skeleton;
    AddSkelVertex(s, {0, 0, 1.0f});
    AddSkelVertex(s, {0, 0.25f, 1.5f});
    TSelectionFlags flags;
    flags.MeshVertexChosen[4] = flags.MeshVertexChosen[9] = 1;
    // A false result means the bone was accepted. A failed ASSERT in here leaves only the lambda,
    // and the test goes on.
    ASSERT_FALSE(AcceptBone(s, flags, TEditMode::kAddBone, 0, 0, 1, rig.Mesh.VertexCount));
    // The two UTF-8 bytes of the umlaut become one Latin-1 byte in the rig; the body part list
    // must later show the same letter again.
    AddBodyPart(s, *Utf8ToLatin1("\xC3\x84rm"));  // "Ärm"
    AssignBodyPart(s, 0, 1);
  });

  // The start-up has logged its own dialogs; without this the count of one below would include
  // them.
  dialogs.Log.clear();
  dialogs.SaveAnswers = {base};
  w->OnSave();
  EXPECT_TRUE(dialogs.Messages().empty());
  ASSERT_EQ(dialogs.Log.size(), 1u);
  EXPECT_EQ(dialogs.Log[0].Text, "SKinned Skeleton *.SKS|*.sks");
  EXPECT_EQ(w->Doc.SkeletonFileName(), base + ".sks");
  EXPECT_TRUE(w->redrawTimer->isActive());
  // Keeps the bytes of the first save, so that the second can be compared with them exactly.
  const std::vector<uint8_t> first = ReadWholeFile(base + ".sks");
  // once bound, Save writes again without a dialog or a question
  w->OnSave();
  EXPECT_EQ(dialogs.Log.size(), 1u);
  EXPECT_EQ(ReadWholeFile(base + ".sks"), first);

  ScriptedDialogs dialogs2;
  auto r = OpenModeller(dialogs2, base + ".sks");
  ASSERT_TRUE(r);
  EXPECT_TRUE(dialogs2.Messages().empty());
  EXPECT_EQ(r->Doc.SkeletonFileName(), base + ".sks");
  EXPECT_EQ(r->Doc.Rig().Mesh.VertexCount, w->Doc.Rig().Mesh.VertexCount);
  EXPECT_EQ(r->Doc.Rig().Mesh.Scale, w->Doc.Rig().Mesh.Scale);
  ASSERT_EQ(LineCount(r->vertexList), 2);
  EXPECT_EQ(LineText(r->vertexList, 1), "(0.0000;0.2500;1.5000)");
  ASSERT_EQ(LineCount(r->boneList), 1);
  EXPECT_EQ(LineText(r->boneList, 0), "Bone 0");
  EXPECT_EQ(rigbuilder::LinksOf(r->Doc.Rig().Skeleton, 0), (std::vector<uint16_t>{4, 9}));
  EXPECT_EQ(r->Doc.Rig().Skeleton.BoneBodyPart[0], 1);
  float top = 0;
  // The height typed for the mesh plays no part after reopening: MaxHeight must equal the largest
  // z among the loaded vertices.
  for (const TVec3& v : r->Doc.Rig().Mesh.Vertices) top = std::max(top, v.z);
  EXPECT_EQ(r->Doc.MaxHeight(), top);
  r->OnOpenBodyParts();
  ASSERT_EQ(LineCount(r->bodyPartList), 1);
  EXPECT_EQ(LineText(r->bodyPartList, 0), QString::fromUtf8("\xC3\x84rm"));
  EXPECT_TRUE(r->redrawTimer->isActive());
}

TEST(ModellerFiles, AWrongFileAtStartUpIsRefusedAndEnds) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("other.sks").toStdString();
  {
    // The inner block closes the stream, so the bytes are on disk before StartOn reads them. The
    // length is passed because the data holds zero bytes.
    std::ofstream out(path, std::ios::binary);
    out.write("\x03RIG\x01\x00\x00\x00", 8);
  }
  ScriptedDialogs dialogs;
  TModellerWindow w(dialogs, {1024, 768});
  EXPECT_EQ(w.StartOn(path).Kind, TStartUpResult::kEnd);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Wrong Skinned Skeleton file!"});
  EXPECT_TRUE(w.Doc.SkeletonFileName().empty());
  EXPECT_FALSE(w.redrawTimer->isActive());
}

TEST(ModellerFiles, AFailedSaveShowsItsErrorAndTheTimerRunsAgain) {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  auto w = OpenModeller(dialogs, kMesh);
  ASSERT_TRUE(w);
  dialogs.Log.clear();
  // the chosen folder does not exist
  dialogs.SaveAnswers = {dir.filePath("missing/model").toStdString()};
  w->OnSaveAs();
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0], "File not found");
  // The new name, with its ending added, is bound although nothing could be written to it.
  EXPECT_EQ(w->Doc.SkeletonFileName(), dir.filePath("missing/model.sks").toStdString());
  EXPECT_TRUE(w->redrawTimer->isActive());
  // cancelling Save as keeps the name
  dialogs.SaveAnswers = {std::nullopt};
  w->OnSaveAs();
  EXPECT_EQ(w->Doc.SkeletonFileName(), dir.filePath("missing/model.sks").toStdString());
}

}  // namespace

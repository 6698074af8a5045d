// "Link to nearest bones" and "Mirror skeleton" through the modeller's real
// popup menu on the example mesh: what they link and add, the side asked, the
// open bone form's chosen vertices, and Ctrl+Z back to the very bytes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "app/ConnectList.h"
#include "app/modeller/ModellerWindow.h"
#include "files/SksFile.h"
#include "modeller/MirrorSkeleton.h"
#include "modeller/Selection.h"
#include "rig/MirrorPairs.h"
#include "rig/RigCheck.h"
#include "support/PopupMenu.h"
#include "support/RigBuilder.h"
#include "support/ModellerRig.h"
#include "support/ModellerWindow.h"

namespace {

class LinkAndMirror : public TModellerWindowTest {
 protected:
  void SetUp() override {
    TModellerWindowTest::SetUp();
    // the example's spine and left arm, linked to nothing
    LoadChanged(w->Doc, [](TRig& rig) {
      TSkeleton& s = rig.Skeleton;
      const TVec3 skel[] = {{0, 0, 0.9f}, {0, 0, 1.46f}, {-0.275f, 0, 1.44f}, {-0.275f, 0, 1.12f}, {-0.275f, 0, 0.72f}};
      s.SkelVertexCount = 5;
      std::copy(std::begin(skel), std::end(skel), s.SkelVertices.begin());
      for (int b = 0; b < 4; ++b) rigbuilder::SetBone(s, b, {uint16_t(b), uint16_t(b + 1), {}});
      s.BoneCount = 4;
    });
    w->RebuildVertexList();
    w->RebuildBoneList();
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w.get(), key, mods);
  }

  void ClickMenuEntry(QAction* entry) {
    ClickPopupEntry(*w, *w->popupMenu, entry);
  }

  std::vector<uint8_t> Bytes() const { return EncodeSks(w->Doc.Rig()); }
  size_t Unlinked() const { return CheckRig(RigTablesOf(w->Doc.Rig().Mesh, w->Doc.Rig().Skeleton)).UnlinkedVertices.size(); }
};

TEST_F(LinkAndMirror, TheEntriesFollowTheOthersInThePopupMenu) {
  const QList<QAction*> entries = w->popupMenu->actions();
  qsizetype turn = -1;
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (entries[i]->objectName() == "NTurnMesh") turn = i;
  ASSERT_GE(turn, 0);
  ASSERT_LT(turn + 2, entries.size());
  EXPECT_EQ(entries[turn + 1], w->linkToNearestAction);
  EXPECT_EQ(w->linkToNearestAction->text(), "Link to nearest bones");
  EXPECT_EQ(entries[turn + 2], w->mirrorSkeletonAction);
  EXPECT_EQ(w->mirrorSkeletonAction->text(), "Mirror skeleton");
}

// The chosen vertices of the open bone form first, then every vertex left;
// each is one step.
TEST_F(LinkAndMirror, LinkToNearestBonesLinksTheChosenVerticesThenTheRest) {
  const std::vector<uint8_t> before = Bytes();
  const size_t all = size_t(w->Doc.Rig().Mesh.VertexCount);
  ASSERT_EQ(Unlinked(), all);
  Click(w->addBoneButton);        // bones: "Add"
  Click(w->EditPanel().operationButtons[1]);   // OR, and the focus in the connect list
  Drag(At({-0.4f, 0, 0.8f}), At({-0.15f, 0, 0.6f}));  // the left hand
  const std::vector<uint16_t> chosen = ChosenVertices(w->Doc.Flags(), int(all));
  ASSERT_FALSE(chosen.empty());
  ASSERT_LT(chosen.size(), all);

  ClickMenuEntry(w->linkToNearestAction);
  EXPECT_TRUE(w->EditPanel().editGroup->isHidden());  // the form's edit ended
  EXPECT_EQ(Unlinked(), all - chosen.size());
  // the hand's vertices: the forearm, and every bone up to the root
  for (int b : {3, 2, 1, 0}) EXPECT_EQ(rigbuilder::LinksOf(w->Doc.Rig().Skeleton, b), chosen) << "bone " << b;

  ClickMenuEntry(w->linkToNearestAction);
  EXPECT_EQ(Unlinked(), 0u);
  EXPECT_TRUE(CheckRig(RigTablesOf(w->Doc.Rig().Mesh, w->Doc.Rig().Skeleton)).VerticesOnUnrelatedBones.empty());
  EXPECT_TRUE(dialogs.Log.empty());

  w->vertexList->setFocus();
  Key(Qt::Key_Z);
  EXPECT_EQ(Unlinked(), all - chosen.size());
  Key(Qt::Key_Z);
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(w->Doc.CanUndo());
}

TEST_F(LinkAndMirror, MirrorSkeletonAsksTheSideAndIsOneStep) {
  ClickMenuEntry(w->linkToNearestAction);
  const std::vector<uint8_t> before = Bytes();

  dialogs.ChooseAnswers = {std::nullopt};  // Cancel
  ClickMenuEntry(w->mirrorSkeletonAction);
  ASSERT_EQ(dialogs.Log.size(), 1u);
  EXPECT_EQ(dialogs.Log[0].Kind, "Choose");
  EXPECT_EQ(dialogs.Log[0].Caption, "Mirror skeleton");
  EXPECT_EQ(dialogs.Log[0].Text, kMirrorQuestion);
  EXPECT_EQ(dialogs.Choices[0], std::make_pair(std::string("from left to right"), std::string("from right to left")));
  EXPECT_EQ(Bytes(), before);

  dialogs.ChooseAnswers = {0};
  ClickMenuEntry(w->mirrorSkeletonAction);
  const TSkeleton& s = w->Doc.Rig().Skeleton;
  EXPECT_EQ(w->vertexList->count(), 8);
  EXPECT_EQ(w->boneList->count(), 7);
  ASSERT_EQ(s.SkelVertexCount, 8);
  EXPECT_EQ(s.SkelVertices[5], (TVec3{0.275f, 0, 1.44f}));
  EXPECT_EQ(s.Bones[4].StartVertex, 1);
  EXPECT_EQ(s.Bones[4].EndVertex, 5);
  // the right forearm's links are the mirrors of the left one's, each the mesh
  // vertex nearest to its mirrored position (the example is symmetric within
  // the tolerance: no message)
  const std::vector<TVec3>& mesh = w->Doc.Rig().Mesh.Vertices;
  const double tolerance = MirrorTolerance(mesh, {});
  std::vector<uint16_t> mirrors;
  for (uint16_t v : rigbuilder::LinksOf(s, 3)) {
    double best = tolerance * tolerance;
    int nearest = -1;
    for (size_t m = 0; m < mesh.size(); ++m) {
      const double dx = double(mesh[m].x) + mesh[v].x, dy = double(mesh[m].y) - mesh[v].y,
                   dz = double(mesh[m].z) - mesh[v].z;
      if (dx * dx + dy * dy + dz * dz <= best) best = dx * dx + dy * dy + dz * dz, nearest = int(m);
    }
    ASSERT_GE(nearest, 0) << "vertex " << v;
    mirrors.push_back(uint16_t(nearest));
  }
  std::sort(mirrors.begin(), mirrors.end());
  mirrors.erase(std::unique(mirrors.begin(), mirrors.end()), mirrors.end());
  EXPECT_FALSE(mirrors.empty());
  EXPECT_EQ(rigbuilder::LinksOf(s, 6), mirrors);
  EXPECT_TRUE(dialogs.Messages().empty());
  const std::vector<uint8_t> after = Bytes();

  w->vertexList->setFocus();
  Key(Qt::Key_Z);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(w->vertexList->count(), 5);
  EXPECT_EQ(w->boneList->count(), 4);
  Key(Qt::Key_Y);
  EXPECT_EQ(Bytes(), after);
}

}  // namespace

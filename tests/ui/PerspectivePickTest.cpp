// Choosing in the perspective view of both windows with the real mouse on the
// output window: a click chooses the skeleton vertex or bone under the
// pointer, a drag still orbits, a Shift drag in the modeller's bone form links
// the mesh vertices under its rectangle; and the toggles of the frame.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "app/ConnectList.h"
#include "app/animate/AnimationWindow.h"
#include "app/OutputWindow.h"
#include "modeller/Selection.h"
#include "rig/PosedSkeleton.h"
#include "support/ModellerWindow.h"
#include "views/PerspectivePicking.h"

namespace {

QPoint PixelOf(const TPerspectiveCamera& camera, const TVec3& p) {
  const std::optional<TWindowPoint> w = camera.Project(p);
  EXPECT_TRUE(w);
  return w ? QPoint(int(std::floor(w->sx)), int(std::floor(w->sy))) : QPoint(-1, -1);
}

TVec3 Middle(const TVec3& a, const TVec3& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

void Move(TOutputWindow& gl, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, QPointF(to), gl.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, keys);
  QApplication::sendEvent(&gl, &move);
}

// A left drag over the output window, the keys held throughout.
void DragOn(TOutputWindow& gl, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QTest::mousePress(&gl, Qt::LeftButton, keys, from);
  Move(gl, (from + to) / 2, keys);
  Move(gl, to, keys);
  QTest::mouseRelease(&gl, Qt::LeftButton, keys, to);
}

// The output window as the screen shows it, once a frame has been drawn.
QImage Shown(TOutputWindow& gl) {
  QApplication::processEvents();
  return gl.screen()->grabWindow(gl.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

uint32_t Rgb(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFFu; }

class ModellerPerspectivePick : public TModellerWindowTest {
 protected:
  void SetUp() override {
    TModellerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    for (const TVec3& p : skel) AddVertex(p);
    // bone 0 from a to b, bone 1 from a to c, each linked to the mesh vertices
    // about vertex 3
    const TViewTransform front = w->CurrentTransform();
    const TScreenPointF near3 = ModelToScreen(front, w->Doc.Rig().Mesh.Vertices[3]);
    for (const auto& [start, end] : {std::pair{0, 1}, std::pair{0, 2}}) {
      w->Doc.BeginBoneEdit(TEditMode::kAddBone, -1);
      w->Doc.ClearSelectionOnRelease();
      w->Doc.PickRectangle(front, int(near3.sx) - 2, int(near3.sy) - 2, 4, 4);
      ASSERT_TRUE(w->Doc.CombineChosen(kOpOr).List);
      ASSERT_FALSE(w->Doc.AcceptBone(start, end).Refusal);
      w->Doc.CloseEdit();
    }
    w->RebuildBoneList();
    w->OutputWindow = &gl;
    w->viewTabs->setCurrentIndex(kPerspective);
    ASSERT_TRUE(w->PerspectiveActive) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0]);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  }
  void TearDown() override {
    if (w) {
      w->viewTabs->setCurrentIndex(kFront);
      w->OutputWindow = nullptr;
    }
  }
  TPerspectiveCamera Camera() const { return TPerspectiveCamera(w->View, w->Doc.MaxHeight(), gl.width(), gl.height()); }
  QPoint On(const TVec3& p) const { return PixelOf(Camera(), p); }

  const TVec3 skel[3] = {{0, 0, 0.9f}, {0, 0, 1.4f}, {0, 0.4f, 1.1f}};
  TOutputWindow gl;
};

TEST_F(ModellerPerspectivePick, AClickChoosesTheVertexOrBoneUnderThePointerAndADragOrbits) {
  QTest::mouseClick(&gl, Qt::LeftButton, {}, On(skel[2]));
  EXPECT_EQ(w->vertexList->currentRow(), 2);
  EXPECT_EQ(w->Doc.Flags().SkelVertexSelected[2], 1);
  EXPECT_EQ(w->boneList->currentRow(), -1);

  QTest::mouseClick(&gl, Qt::LeftButton, {}, On(Middle(skel[0], skel[1])));
  EXPECT_EQ(w->boneList->currentRow(), 0);
  EXPECT_EQ(w->vertexList->currentRow(), 2);
  // a press and release 2 pixels apart is a click still
  const QPoint onBone1 = On(Middle(skel[0], skel[2]));
  QTest::mousePress(&gl, Qt::LeftButton, {}, onBone1);
  Move(gl, onBone1 + QPoint(2, -2));
  QTest::mouseRelease(&gl, Qt::LeftButton, {}, onBone1 + QPoint(2, -2));
  EXPECT_EQ(w->boneList->currentRow(), 1);
  EXPECT_EQ(w->View.CameraAzimuth, 0) << "no orbit";

  // nothing under the pointer: the choice stays
  QTest::mouseClick(&gl, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(w->boneList->currentRow(), 1);
  EXPECT_EQ(w->vertexList->currentRow(), 2);

  // a drag that starts on vertex 0 turns the camera and chooses nothing
  DragOn(gl, On(skel[0]), On(skel[0]) + QPoint(40, 0));
  EXPECT_FLOAT_EQ(w->View.CameraAzimuth, -40 * kOrbitRadiansPerPixel);
  EXPECT_EQ(w->vertexList->currentRow(), 2);
  // and the camera that turned is the one the next click goes by
  QTest::mouseClick(&gl, Qt::LeftButton, {}, On(skel[0]));
  EXPECT_EQ(w->vertexList->currentRow(), 0);
}

TEST_F(ModellerPerspectivePick, TheFrameDrawsTheSkeletonWhileItsEntryIsChecked) {
  w->boneList->setCurrentRow(1);
  const QPoint chosen = On(Middle(skel[0], skel[2])), other = On(Middle(skel[0], skel[1]));
  auto entry = [&](const char* name) { return w->popupMenu->findChild<QAction*>(name); };
  ASSERT_TRUE(entry("NSkeleton") && entry("NShade"));
  EXPECT_EQ(entry("NSkeleton")->text(), "Skeleton");
  EXPECT_EQ(entry("NShade")->text(), "Shade");
  EXPECT_TRUE(entry("NSkeleton")->isChecked());
  EXPECT_FALSE(entry("NShade")->isChecked());
  const QList<QAction*> entries = w->popupMenu->actions();
  EXPECT_EQ(entries.back(), entry("NShade")) << "after the menu's own entries";

  w->OnRedrawTimer();
  QImage shown = Shown(gl);
  EXPECT_EQ(Rgb(shown, chosen), 0xFF0000u);
  EXPECT_EQ(Rgb(shown, other), 0x000000u);
  entry("NSkeleton")->trigger();
  w->OnRedrawTimer();
  const QImage unlit = Shown(gl);
  EXPECT_NE(Rgb(unlit, chosen), 0xFF0000u);
  EXPECT_NE(Rgb(unlit, other), 0x000000u);
  entry("NShade")->trigger();
  w->OnRedrawTimer();
  const QImage lit = Shown(gl);
  ASSERT_EQ(lit.size(), unlit.size());
  int changed = 0, mesh = 0;
  for (int y = 0; y < lit.height(); ++y)
    for (int x = 0; x < lit.width(); ++x) {
      mesh += Rgb(unlit, {x, y}) != 0xFFFFFFu;
      changed += Rgb(lit, {x, y}) != Rgb(unlit, {x, y});
    }
  EXPECT_GT(mesh, 1000);
  EXPECT_GT(changed, mesh / 4) << "the mesh lit";
}

// The mesh vertices whose places lie inside the rectangle from `from` to `to`,
// of those facing the camera or all of them.
std::vector<uint16_t> Inside(const TModellerWindow& w, const TPerspectiveCamera& camera, QPoint from,
                             QPoint to, bool all) {
  const TMesh& mesh = w.Doc.Rig().Mesh;
  const std::span<const TVec3> vertices = std::span<const TVec3>(mesh.Vertices).first(size_t(mesh.VertexCount));
  std::vector<uint8_t> facing, in(vertices.size());
  FacingVertices(camera, vertices, mesh.Faces, facing);
  MarkInsideWindowRect(camera, vertices, from.x(), from.y(), to.x(), to.y(), all ? nullptr : facing.data(), in.data());
  std::vector<uint16_t> list;
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i]) list.push_back(uint16_t(i));
  return list;
}

std::vector<uint16_t> ConnectRows(const TModellerWindow& w) {
  std::vector<uint16_t> rows;
  for (int i = 0; i < w.EditPanel().connectList->model()->rowCount(); ++i)
    rows.push_back(uint16_t(w.EditPanel().connectList->model()->index(i, 0).data().toString().section(' ', -1).toInt()));
  return rows;
}

TEST_F(ModellerPerspectivePick, AShiftRectangleInTheBoneFormLinksTheVerticesFacingTheCamera) {
  // outside the bone form a Shift drag turns the camera as any drag does
  const QPoint from(gl.width() / 2 - 50, gl.height() / 2 - 70), to(gl.width() / 2 + 50, gl.height() / 2 + 70);
  DragOn(gl, from, to, Qt::ShiftModifier);
  EXPECT_FLOAT_EQ(w->View.CameraAzimuth, -100 * kOrbitRadiansPerPixel);
  w->View.CameraAzimuth = 0.5f;

  Click(w->addBoneButton);
  ASSERT_EQ(w->Doc.Edit().EditMode, TEditMode::kAddBone);
  Click(w->EditPanel().operationButtons[1]);  // OR, and the focus on the connect list
  ASSERT_TRUE(w->EditPanel().connectList->hasFocus());
  const std::vector<uint16_t> facing = Inside(*w, Camera(), from, to, false);
  const std::vector<uint16_t> all = Inside(*w, Camera(), from, to, true);
  ASSERT_GT(facing.size(), 10u);
  ASSERT_GT(all.size(), facing.size() + 10) << "the rectangle covers the model's back too";

  DragOn(gl, from, to, Qt::ShiftModifier);
  EXPECT_EQ(w->View.CameraAzimuth, 0.5f) << "no orbit";
  EXPECT_EQ(ConnectRows(*w), facing);
  // XOR with Alt: every vertex inside flips, so the back ones are left
  Click(w->EditPanel().operationButtons[2]);
  DragOn(gl, from, to, Qt::ShiftModifier | Qt::AltModifier);
  std::vector<uint16_t> back;
  std::set_difference(all.begin(), all.end(), facing.begin(), facing.end(), std::back_inserter(back));
  EXPECT_EQ(ConnectRows(*w), back);

  // with the start box focused a click on a vertex chooses it, as a rectangle around it alone does
  w->EditPanel().startVertexBox->setFocus();
  QTest::mouseClick(&gl, Qt::LeftButton, {}, On(skel[1]));
  EXPECT_EQ(w->EditPanel().startVertexBox->currentIndex(), 1);
  EXPECT_TRUE(w->EditPanel().startVertexBox->hasFocus());
  w->EditPanel().endVertexBox->setFocus();
  QTest::mouseClick(&gl, Qt::LeftButton, {}, On(skel[1]));
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Select another one!"});
  EXPECT_EQ(w->EditPanel().endVertexBox->currentIndex(), -1);
}

// The animation window on the example rig, a tag of its body part open.
TEST(AnimatePerspectivePick, AClickOnABoneChoosesItsLineInTheOpenTag) {
  ScriptedDialogs dialogs;
  TAnimationWindow w(dialogs, TScreenSize{1024, 768});
  ASSERT_TRUE(w.StartAnimationMode(std::string(MARLO_EXAMPLES) + "/Character.RIG", 2,
                                   std::string(MARLO_EXAMPLES) + "/Character.bmp"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TOutputWindow gl;
  w.OutputWindow = &gl;
  w.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(w.AnimPerspectiveActive);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
  w.OnFit();
  const TSkeleton& model = w.Doc.Anim().SkinnedModel->Skeleton;
  const std::span<const TVec3> skelVertices = std::span<const TVec3>(model.SkelVertices).first(model.SkelVertexCount);
  const std::span<const TBone> bones = std::span<const TBone>(model.Bones).first(model.BoneCount);
  const TPerspectiveCamera camera(w.View, w.Doc.Anim().AnimMaxHeight, gl.width(), gl.height());
  // a pixel on bone b where no other bone is under the pointer
  auto onBone = [&](int b) -> std::optional<QPoint> {
    const TVec3 &s = skelVertices[bones[b].StartVertex], &e = skelVertices[bones[b].EndVertex];
    for (float t = 0.2f; t < 0.85f; t += 0.05f) {
      const QPoint p = PixelOf(camera, {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)});
      if (PickBone(camera, skelVertices, bones, p.x(), p.y()) == TSkeletonPick{TSkeletonPick::kBone, b}) return p;
    }
    return std::nullopt;
  };

  // no tag open: no bone list to choose from
  std::optional<QPoint> anyBone;
  for (int b = 0; b < int(bones.size()) && !anyBone; ++b) anyBone = onBone(b);
  ASSERT_TRUE(anyBone);
  QTest::mouseClick(&gl, Qt::LeftButton, {}, *anyBone);
  EXPECT_EQ(w.boneList->count(), 0);

  w.bodyPartBox->setCurrentIndex(1);  // "Arms", four bones
  w.tagList->setCurrentRow(0);
  QTest::mouseClick(w.editTagButton, Qt::LeftButton);
  ASSERT_TRUE(w.Doc.TagOpen());
  const std::vector<uint16_t>& listed = w.Doc.Tags().ListedBones;
  ASSERT_EQ(listed.size(), 4u);
  int clicked = 0;
  for (int line = int(listed.size()) - 1; line >= 0; --line) {
    const std::optional<QPoint> p = onBone(listed[line]);
    if (!p) continue;
    QTest::mouseClick(&gl, Qt::LeftButton, {}, *p);
    EXPECT_EQ(w.boneList->currentRow(), line) << "bone " << listed[line];
    ++clicked;
  }
  EXPECT_GE(clicked, 2);
  // a bone the tag does not list leaves the line chosen
  for (int b = 0; b < int(bones.size()); ++b) {
    if (std::find(listed.begin(), listed.end(), uint16_t(b)) != listed.end()) continue;
    const std::optional<QPoint> p = onBone(b);
    if (!p) continue;
    const int before = w.boneList->currentRow();
    QTest::mouseClick(&gl, Qt::LeftButton, {}, *p);
    EXPECT_EQ(w.boneList->currentRow(), before) << "bone " << b;
    break;
  }

  // with the arm raised, a click goes to the bone where the view draws it: on
  // the posed skeleton, away from the rest one
  w.positionBar->setValue(500);
  w.Doc.PoseFrame(500);
  const std::vector<TVec3> posed = PosedSkelVertices(*w.Doc.Anim().SkinnedModel, w.Doc.Anim().Pose);
  int clickedPosed = 0;
  for (const int line : {2, 3}) {
    const int b = listed[line];
    const TVec3 &s = posed[bones[b].StartVertex], &e = posed[bones[b].EndVertex];
    for (float t = 0.2f; t < 0.85f; t += 0.05f) {
      const QPoint p = PixelOf(camera, {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)});
      if (PickBone(camera, posed, bones, p.x(), p.y()) != TSkeletonPick{TSkeletonPick::kBone, b}) continue;
      if (PickBone(camera, skelVertices, bones, p.x(), p.y()) == TSkeletonPick{TSkeletonPick::kBone, b}) continue;
      w.boneList->setCurrentRow(line == 2 ? 3 : 2);
      QTest::mouseClick(&gl, Qt::LeftButton, {}, p);
      EXPECT_EQ(w.boneList->currentRow(), line) << "bone " << b;
      ++clickedPosed;
      break;
    }
  }
  EXPECT_EQ(clickedPosed, 2) << "the raised arm's bones must lie apart from the rest skeleton";
  w.viewTabs->setCurrentIndex(kFront);
  w.OutputWindow = nullptr;
}

}  // namespace

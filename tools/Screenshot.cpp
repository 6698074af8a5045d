// Takes the README's screenshots: runs the real windows on the example files with
// scripted answers to the start-up dialogs, exactly as a user opens them, and
// saves what the screen shows:
//  - modeller: the modeller on examples/Character.sks with its texture, as opened
//    and framed with Fit;
//  - rigcheck: the same, the head's vertices unlinked, with the "Check rig" report
//    open and the unlinked vertices shown;
//  - animate: the animation window on examples/Character.RIG with the arms' tag
//    open at 500 ms and a bone chosen in the bone list;
//  - perspective: the same, in the "Perspective (OpenGL)" view;
//  - posed: the same as animate, with the pose shown in the orthographic view.
//  - obj: the modeller's 3D view of examples/Character.obj, imported with its texture.
//  - mirror: the modeller on the example skeleton's left half and middle, linked to
//    nothing, after "Mirror skeleton" from left to right and "Link to nearest
//    bones", with the right forearm's bone form open on its links.
// Run by scripts/screenshot under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "app/animate/AnimationWindow.h"
#include "app/About.h"
#include "app/Program.h"
#include "app/RigCheckWindow.h"
#include "app/OutputWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "model/Rig.h"
#include "support/ScriptedDialogs.h"
#include "views/Projection.h"

namespace {

// The whole screen: the output window of the 3D view is a window of its own.
bool SaveScreen(const std::string& out) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(out));
}

void Settle(int ms) {
  QTest::qWait(ms);
  QApplication::processEvents();
}

// The modeller on examples/Character.sks with its texture, as a user opens it,
// over the whole screen.
struct TExampleModeller {
  explicit TExampleModeller(const std::string& examples) {
    Dialogs.OpenAnswers = {examples + "/Character.bmp"};
    Opened = Window.StartOn(examples + "/Character.sks").Kind == TStartUpResult::kModeller;
    if (!Opened) std::fprintf(stderr, "the example skeleton does not open\n");
  }
  static TScreenSize Screen() {
    const QSize size = QGuiApplication::primaryScreen()->size();
    return {size.width(), size.height()};
  }
  ScriptedDialogs Dialogs;
  TModellerWindow Window{Dialogs, Screen()};
  bool Opened = false;
};

int ShootModeller(const std::string& examples, const std::string& out, bool rigCheck) {
  TExampleModeller example(examples);
  if (!example.Opened) return 1;
  TModellerWindow& w = example.Window;
  w.show();
  // the model stands on the view's middle line: Fit brings it whole into view, as a
  // user does first
  QTest::mouseClick(w.fitButton, Qt::LeftButton);
  if (rigCheck) {
    // The example is a finished rig: the picture shows it as it was before the head's
    // vertices were linked (taken out of every bone's links), as a rigger sees it
    // half-way. Then "Check rig" from the popup menu, and its button that shows the
    // unlinked vertices.
    TRig rig = w.Doc.Rig();
    float top = 0;
    for (int v = 0; v < rig.Mesh.VertexCount; ++v) top = std::max(top, rig.Mesh.Vertices[v].z);
    for (int b = 0; b < rig.Skeleton.BoneCount; ++b) {
      std::vector<uint16_t> kept;
      for (uint16_t v : rig.Skeleton.Bones[b].Links(rig.Skeleton.LinkPool))
        if (rig.Mesh.Vertices[v].z < 0.87f * top) kept.push_back(v);
      rig.Skeleton.SetLinks(b, kept);
    }
    w.Doc.Load({std::move(rig), w.Doc.MaxHeight(), w.Doc.SkeletonFileName(), {}, {}});
    w.OnCheckRig();
    Settle(100);
    if (!w.RigCheck) return 1;
    if (w.RigCheck->SelectUnlinked) QTest::mouseClick(w.RigCheck->SelectUnlinked, Qt::LeftButton);
    w.RigCheck->move(TExampleModeller::Screen().Width / 2 - 60, 80);
  }
  Settle(300);  // a few frames of the timer
  if (!SaveScreen(out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// The example skeleton's joints and bones of the middle and of the character's
// left (x <= 0), with no link, as a rigger has them before the two commands.
TRig LeftHalfUnlinked(const TRig& example) {
  TRig rig;
  rig.Mesh = example.Mesh;
  const TSkeleton& from = example.Skeleton;
  TSkeleton& to = rig.Skeleton;
  std::vector<int> kept(from.SkelVertexCount, -1);
  for (int v = 0; v < from.SkelVertexCount; ++v)
    if (from.SkelVertices[v].x <= 0) {
      kept[v] = to.SkelVertexCount;
      to.SkelVertices[to.SkelVertexCount++] = from.SkelVertices[v];
    }
  for (int b = 0; b < from.BoneCount; ++b) {
    const TBone& bone = from.Bones[b];
    if (kept[bone.StartVertex] < 0 || kept[bone.EndVertex] < 0) continue;
    to.Bones[to.BoneCount].StartVertex = uint16_t(kept[bone.StartVertex]);
    to.Bones[to.BoneCount].EndVertex = uint16_t(kept[bone.EndVertex]);
    to.BoneBodyPart[to.BoneCount++] = from.BoneBodyPart[b];
  }
  to.BodyPartCount = from.BodyPartCount;
  to.BodyPartNames = from.BodyPartNames;
  return rig;
}

int ShootMirror(const std::string& examples, const std::string& out) {
  TExampleModeller example(examples);
  if (!example.Opened) return 1;
  ScriptedDialogs& dialogs = example.Dialogs;
  TModellerWindow& w = example.Window;
  w.Doc.Load({LeftHalfUnlinked(w.Doc.Rig()), w.Doc.MaxHeight(), {}, {}, {}});
  w.RebuildVertexList();
  w.RebuildBoneList();
  w.show();
  QTest::mouseClick(w.fitButton, Qt::LeftButton);
  dialogs.ChooseAnswers = {0};  // "from left to right"
  w.mirrorSkeletonAction->trigger();
  w.linkToNearestAction->trigger();
  // the right forearm: the bone that ends at the mirror of the left hand's end
  const TSkeleton& s = w.Doc.Rig().Skeleton;
  int forearm = -1;
  for (int b = 0; b < s.BoneCount; ++b) {
    const TVec3 end = s.SkelVertices[s.Bones[b].EndVertex];
    if (end.x > 0.2f && end.z < 0.8f && end.z > 0.6f) forearm = b;
  }
  if (forearm < 0 || !dialogs.Messages().empty()) {
    std::fprintf(stderr, "the mirror made no right forearm\n");
    return 1;
  }
  w.boneList->setCurrentRow(forearm);
  QTest::mouseClick(w.editBoneButton, Qt::LeftButton);
  Settle(300);
  if (!SaveScreen(out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// examples/Character.obj opened at start-up as a user would open an OBJ file: the
// height typed, the texture its material names taken, the 3D view chosen and turned.
int ShootImportedObj(const std::string& examples, const std::string& out) {
  ScriptedDialogs dialogs;
  dialogs.InputAnswers = {"1.8"};
  dialogs.OpenAnswers = {examples + "/Character.bmp"};
  const QSize screen = QGuiApplication::primaryScreen()->size();
  TProgram program(dialogs, {screen.width(), screen.height()});
  if (program.Start(examples + "/Character.obj").Kind != TStartUpResult::kModeller ||
      dialogs.Log.back().Caption != examples + "/Character.bmp") {
    std::fprintf(stderr, "the example OBJ file does not open with its texture offered\n");
    return 1;
  }
  TModellerWindow& w = program.Modeller;
  w.show();
  Settle(200);
  w.viewTabs->setCurrentIndex(kPerspective);
  for (int i = 0; i < 4; ++i) QTest::mouseClick(w.panLeftButton, Qt::LeftButton);
  QTest::mouseClick(w.panDownButton, Qt::LeftButton);
  Settle(400);
  if (!SaveScreen(out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  w.viewTabs->setCurrentIndex(kFront);
  return 0;
}

// The arms' tag of the example at 500 ms, where the right arm is raised, with the
// right upper arm chosen: red, and its linked vertices red from the next frame on.
int ShootAnimate(const std::string& examples, const std::string& out, bool perspective,
                 bool posed = false) {
  ScriptedDialogs dialogs;
  const QSize screen = QGuiApplication::primaryScreen()->size();
  TAnimationWindow w(dialogs, {screen.width(), screen.height()});
  TOutputWindow frmGL;
  TAboutBox about;
  w.OutputWindow = &frmGL;
  w.AboutBox = &about;
  if (!w.StartAnimationMode(examples + "/Character.RIG", 2, examples + "/Character.bmp")) {
    std::fprintf(stderr, "the example RIG file does not open\n");
    return 1;
  }
  w.bodyPartBox->setCurrentIndex(w.bodyPartBox->findText("Arms"));
  w.tagList->setCurrentRow(0);
  QTest::mouseClick(w.editTagButton, Qt::LeftButton);
  w.positionBar->setSliderPosition(500);
  w.boneList->setCurrentRow(2);  // Bone 4
  if (perspective) {
    w.viewTabs->setCurrentIndex(kPerspective);
    // turn the camera from the model's side towards its front, a little from above
    for (int i = 0; i < 4; ++i) QTest::mouseClick(w.panLeftButton, Qt::LeftButton);
    QTest::mouseClick(w.panDownButton, Qt::LeftButton);
  } else {
    for (int i = 0; i < 9; ++i) QTest::mouseClick(w.panUpButton, Qt::LeftButton);
    if (posed) QTest::mouseClick(w.posedCheck, Qt::LeftButton);
  }
  Settle(500);
  if (!dialogs.Log.empty() || !SaveScreen(out)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  if (perspective) w.viewTabs->setCurrentIndex(kFront);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: marlo_screenshot modeller|rigcheck|animate|perspective|posed|obj|mirror EXAMPLES_DIR OUT.png\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "modeller") return ShootModeller(argv[2], argv[3], false);
  if (what == "rigcheck") return ShootModeller(argv[2], argv[3], true);
  if (what == "animate") return ShootAnimate(argv[2], argv[3], false);
  if (what == "perspective") return ShootAnimate(argv[2], argv[3], true);
  if (what == "posed") return ShootAnimate(argv[2], argv[3], false, true);
  if (what == "obj") return ShootImportedObj(argv[2], argv[3]);
  if (what == "mirror") return ShootMirror(argv[2], argv[3]);
  std::fprintf(stderr, "unknown screenshot %s\n", what.c_str());
  return 2;
}

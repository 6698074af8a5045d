// Takes the README's screenshots: runs the real windows on the example character
// with scripted answers to the start-up dialogs and saves what the window shows:
// the modeller with a small skeleton built on the mesh, and the animation window
// on the example RIG file with a tag, a bone and a position chosen. Run by
// scripts/screenshot under Xvfb.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <string>

#include "animate/Step2.h"
#include "model/TextForms.h"
#include "modeller/BoneEditing.h"
#include "modeller/Step1.h"
#include "modeller/VertexEditing.h"
#include "support/ScriptedDialogs.h"

namespace {

int ShootModeller(const std::string& examples, const std::string& out) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {examples + "/Character.MSH", examples + "/Character.bmp"};
  dialogs.InputAnswers = {"1.8"};
  TFrmModeler w(dialogs, {1280, 800});
  if (w.FormCreate().Kind != TStartUpResult::kModeller) {
    std::fprintf(stderr, "start-up failed\n");
    return 1;
  }
  // a spine of three skeleton vertices and two bones, the upper one linked to
  // the mesh vertices above the hips
  AddSkelVertex(w.Doc.Skeleton, {0, 0, 0.95f});
  AddSkelVertex(w.Doc.Skeleton, {0, 0, 1.35f});
  AddSkelVertex(w.Doc.Skeleton, {0, 0, 1.6f});
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < w.Doc.Mesh.VertexCount; ++i) {
      const float z = w.Doc.Mesh.Vertices[i].z;
      w.Doc.Flags.MeshVertexChosen[i] = b == 0 ? (z > 0.95f && z <= 1.35f) : (z > 1.35f);
    }
    AcceptBone(w.Doc.Skeleton, w.Doc.Flags, 3, 0, b, b + 1, w.Doc.Mesh.VertexCount);
  }
  w.RebuildVertexList();
  w.RebuildBoneList();
  w.ListBox2->setCurrentRow(1);
  // the model stands on the image's middle line; move it down into view
  for (int i = 0; i < 9; ++i) w.ViewButtonClick(kPanUp);
  w.show();
  QApplication::processEvents();
  w.Timer1Timer();
  QApplication::processEvents();
  if (!w.grab().save(QString::fromStdString(out))) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// The arms' tag of the example at 500 ms, where the right arm is raised, with the
// right upper arm chosen: red, and its linked vertices red from the second frame.
int ShootAnimate(const std::string& examples, const std::string& out) {
  ScriptedDialogs dialogs;
  TfrmAnimate w(dialogs, {1280, 800});
  if (!w.StartAnimationMode(examples + "/Character.RIG", 2, examples + "/Character.bmp")) {
    std::fprintf(stderr, "the example RIG file does not open\n");
    return 1;
  }
  w.ComboBox1->setCurrentIndex(w.ComboBox1->findText("Arms"));
  w.ListBox1->setCurrentRow(0);
  w.Button3Click();
  w.ScrollBar1->setSliderPosition(500);
  w.ListBox2->setCurrentRow(2);  // Bone 4
  // the model stands on the image's middle line; move it down into view
  for (int i = 0; i < 9; ++i) w.ViewButtonClick(kPanUp);
  QApplication::processEvents();
  w.Timer1Timer();
  w.Timer1Timer();
  QApplication::processEvents();
  if (!dialogs.Log.empty() || !w.grab().save(QString::fromStdString(out))) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: marlo_screenshot modeller|animate EXAMPLES_DIR OUT.png\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "modeller") return ShootModeller(argv[2], argv[3]);
  if (what == "animate") return ShootAnimate(argv[2], argv[3]);
  std::fprintf(stderr, "unknown screenshot %s\n", what.c_str());
  return 2;
}

// Takes the README's screenshots: runs the real windows on the example character
// with scripted answers to the start-up dialogs, builds a small skeleton and
// saves what the window shows. Run by scripts/screenshot under Xvfb.
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <string>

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
  AddSkelVertex(w.Skeleton, {0, 0, 0.95f});
  AddSkelVertex(w.Skeleton, {0, 0, 1.35f});
  AddSkelVertex(w.Skeleton, {0, 0, 1.6f});
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < w.Mesh.VertexCount; ++i) {
      const float z = w.Mesh.Vertices[i].z;
      w.Flags.MeshVertexChosen[i] = b == 0 ? (z > 0.95f && z <= 1.35f) : (z > 1.35f);
    }
    AcceptBone(w.Skeleton, w.Flags, 3, 0, b, b + 1, w.Mesh.VertexCount);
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: marlo_screenshot modeller EXAMPLES_DIR OUT.png\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "modeller") return ShootModeller(argv[2], argv[3]);
  std::fprintf(stderr, "unknown screenshot %s\n", what.c_str());
  return 2;
}

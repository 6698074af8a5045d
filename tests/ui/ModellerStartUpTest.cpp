/*
 * Runs the modeller's start-up from the first file dialog to the first drawn frame, then its view
 * buttons, menu, file dialogs and about box. Most start-up tests queue answers in a
 * ScriptedDialogs, call Start on a TProgram or StartOn on a window, and compare the dialog log,
 * the result's Kind and Failed, and the loaded document. Answers must be queued before the start,
 * because the start-up consumes them as it asks. The tests of real dialogs work the other way
 * round: the dialog blocks in its own event loop, so a zero timer set beforehand answers it from
 * inside.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QLabel>
#include <QStyle>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>

#include "app/About.h"
#include "app/Program.h"
#include "app/ProgramIcon.h"
#include "app/platform/QtDialogs.h"
#include "app/ViewImage.h"
#include "files/NumberGrammar.h"
#include "modeller/StartUp.h"
#include "app/modeller/ModellerWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/ModellerFrame.h"
#include "views/TextureGL.h"

namespace {

const std::string kExampleMesh = std::string(MARLO_EXAMPLES) + "/Character.MSH";
const std::string kExampleTexture = std::string(MARLO_EXAMPLES) + "/Character.bmp";

// The limit lies between 599 and 600 pixels of height. At 599 the only thing logged is the
// message, so no file dialog was shown; at 600 the start-up goes on to the first dialog.
TEST(ModellerStartUp, ScreenCheckUsesOnlyTheHeight) {
  {
    ScriptedDialogs dialogs;
    TProgram program(dialogs, {800, 599});
    EXPECT_EQ(program.Start().Kind, TStartUpResult::kEnd);
    ASSERT_EQ(dialogs.Log.size(), 1u);
    EXPECT_EQ(dialogs.Log[0].Kind, "Message");
    EXPECT_EQ(dialogs.Log[0].Text, kScreenTooLow);
  }
  {
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = {std::nullopt};  // cancelled: ends without a message
    TProgram program(dialogs, {1024, 600});
    EXPECT_EQ(program.Start().Kind, TStartUpResult::kEnd);
    ASSERT_EQ(dialogs.Log.size(), 1u);
    EXPECT_EQ(dialogs.Log[0].Kind, "OpenFile");
    EXPECT_EQ(dialogs.Log[0].Text, kOpenFilter);
  }
}

TEST(ModellerStartUp, OtherEndingsSayWhyAndEnd) {
  // The ending is compared with its case: "msh" and "SKS" are refused although "MSH" and "sks" are
  // known. The refusal rests on the name alone, as none of these starts gets as far as another
  // dialog.
  for (const char* path : {"man.msh", "man.SKS", "man.txt"}) {
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = {std::string(path)};
    TProgram program(dialogs, {1024, 768});
    const TStartUpResult start = program.Start();
    EXPECT_EQ(start.Kind, TStartUpResult::kEnd) << path;
    EXPECT_TRUE(start.Failed) << path;
    ASSERT_EQ(dialogs.Messages().size(), 1u) << path;
    const std::string text = dialogs.Messages()[0];
    EXPECT_EQ(text, UnknownEndingText(path));
    // The message must name the refused path as well as the endings that would be taken.
    for (const char* ending : {path, "MSH", "sks", "RIG"})
      EXPECT_NE(text.find(ending), std::string::npos) << ending;
  }
}

TEST(ModellerStartUp, APathGivenStandsForTheFirstDialog) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {kExampleTexture};
  dialogs.InputAnswers = {"1.8"};
  TProgram program(dialogs, {1024, 768});
  TModellerWindow& w = program.Modeller;
  const TStartUpResult start = program.Start(kExampleMesh);
  ASSERT_EQ(start.Kind, TStartUpResult::kModeller);
  EXPECT_FALSE(start.Failed);
  // the height prompt and the texture dialog follow as they would
  ASSERT_EQ(dialogs.Log.size(), 2u);
  EXPECT_EQ(dialogs.Log[0].Kind, "InputBox");
  EXPECT_EQ(dialogs.Log[1].Text, kTextureFilter);
  EXPECT_EQ(w.Doc.Rig().Mesh.VertexCount, 906);

  // A path ending in RIG leads to the animation side instead. Its first dialog asks for a texture
  // with a filter of its own, and no height is asked.
  ScriptedDialogs cancelled;
  cancelled.OpenAnswers = {std::nullopt};
  TProgram rig(cancelled, {1024, 768});
  const TStartUpResult toAnimation = rig.Start(std::string(MARLO_EXAMPLES) + "/Character.RIG");
  EXPECT_EQ(toAnimation.Kind, TStartUpResult::kEnd);
  EXPECT_FALSE(toAnimation.Failed);  // a cancelled dialog is no failure
  ASSERT_EQ(cancelled.Log.size(), 1u);
  EXPECT_EQ(cancelled.Log[0].Text, kModelTextureFilter);
}

// An OBJ mesh opens as an MSH mesh of the same geometry would: the height asked,
// the mesh normalised and scaled, and the texture its material names offered
// first; a PNG texture is taken.
TEST(ModellerStartUp, AnObjMeshOpensWithItsMaterialsTextureOfferedFirst) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  {
    // The block closes both files, so their text is on disk before StartOn reads them.
    QFile obj(folder + "/box.obj");
    ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
    obj.write("mtllib box.mtl\nv 0 2 0\nv 2 4 0\nv 4 6 -3\nvt 0 0\nvt 1 0\nvt 1 1\n"
              "usemtl skin\nf 1/1 2/2 3/3\n");
    QFile mtl(folder + "/box.mtl");
    ASSERT_TRUE(mtl.open(QIODevice::WriteOnly));
    mtl.write("newmtl skin\nmap_Kd skin.png\n");
  }
  QImage skin(4, 4, QImage::Format_RGB32);
  skin.fill(QColor(200, 100, 50));
  ASSERT_TRUE(skin.save(folder + "/skin.png"));
  const std::string offered = (folder + "/skin.png").toStdString();

  // A height of 2 gives easy numbers. The OBJ's y runs from 2 to 6, so the factor is 2 / 4 = 0.5
  // and z becomes 0, 1, 2. The model's y is the OBJ's z negated: 0, 0, 3 less their mean 1 and
  // halved gives -0.5, -0.5, 1. The x values 0, 2, 4 less their mean 2 and halved give -1, 0, 1.
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {offered};
  dialogs.InputAnswers = {"2"};
  TModellerWindow w(dialogs, {1024, 768});
  ASSERT_EQ(w.StartOn((folder + "/box.obj").toStdString()).Kind, TStartUpResult::kModeller);
  ASSERT_EQ(dialogs.Log.size(), 2u);
  EXPECT_EQ(dialogs.Log[0].Text, "Enter MaxHeight");
  EXPECT_EQ(dialogs.Log[1].Text, kTextureFilter);
  EXPECT_EQ(dialogs.Log[1].Caption, offered) << "the material's texture is offered first";
  // the MSH import's worked example, read from OBJ
  EXPECT_EQ(w.Doc.Rig().Mesh.Vertices, (std::vector<TVec3>{{-1, -0.5f, 0}, {0, -0.5f, 1}, {1, 1, 2}}));
  // 532 / 2, by the same rule that gives 532 / 1.8 for the example character on a screen of this
  // size.
  EXPECT_EQ(w.Doc.Rig().Mesh.Scale, 266.0f);
  EXPECT_EQ(w.Doc.MaxHeight(), 2.0f);
  ASSERT_NE(w.ModelTexture, nullptr);
  EXPECT_EQ(w.ModelTexture->Width, 4);
  // The first byte is the red of the fill colour (200, 100, 50), so the pixels are stored red
  // first. PNG loses nothing, which allows an exact comparison.
  EXPECT_EQ(w.ModelTexture->Pixels[0], 200);
}

// One texture serves the whole mesh: an OBJ whose faces use two materials says
// so before the height is asked.
TEST(ModellerStartUp, AnObjOfSeveralMaterialsSaysTheFirstsTextureServesAll) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  {
    QFile obj(folder + "/two.obj");
    ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
    // Each material must be used by a face to count here, so the one triangle is given twice, the
    // second time with its corners reversed.
    obj.write("mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 3 2 1\n");
    QFile mtl(folder + "/two.mtl");
    ASSERT_TRUE(mtl.open(QIODevice::WriteOnly));
    mtl.write("newmtl a\nmap_Kd a.bmp\nnewmtl b\nmap_Kd b.bmp\n");
  }
  ScriptedDialogs dialogs;
  // The start-up is cut short at the texture: the dialog is cancelled and the question that
  // follows is answered with No. Its result is left unchecked, since only the first two dialogs
  // matter here.
  dialogs.OpenAnswers = {std::nullopt};
  dialogs.YesNoAnswers = {false};  // no texture after all
  dialogs.InputAnswers = {"1"};
  TModellerWindow w(dialogs, {1024, 768});
  w.StartOn((folder + "/two.obj").toStdString());
  ASSERT_GE(dialogs.Log.size(), 2u);
  EXPECT_EQ(dialogs.Log[0].Kind, "Message");
  EXPECT_EQ(dialogs.Log[0].Text, "The faces use 2 materials; the texture of the first is used for all of them");
  EXPECT_EQ(dialogs.Log[1].Text, "Enter MaxHeight");
}

TEST(ModellerStartUp, AGltfMeshOpensAndABrokenOneSaysWhy) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {kExampleTexture};
  dialogs.InputAnswers = {"1"};
  TModellerWindow w(dialogs, {1024, 768});
  const std::string gltf = std::string(MARLO_SOURCE) + "/fuzz/corpus/gltf/triangle.gltf";
  ASSERT_EQ(w.StartOn(gltf).Kind, TStartUpResult::kModeller);
  EXPECT_GT(w.Doc.Rig().Mesh.VertexCount, 0);

  QTemporaryDir dir;
  const std::string broken = (dir.path() + "/broken.glb").toStdString();
  {
    QFile f(QString::fromStdString(broken));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first four bytes are the mark of a binary glTF file, but what follows is no valid
    // header. The file therefore has to be refused for its content, not for its ending.
    f.write("glTF-not-really");
  }
  ScriptedDialogs refused;
  TModellerWindow v(refused, {1024, 768});
  const TStartUpResult start = v.StartOn(broken);
  EXPECT_EQ(start.Kind, TStartUpResult::kEnd);
  EXPECT_TRUE(start.Failed);
  ASSERT_EQ(refused.Messages().size(), 1u);
  EXPECT_TRUE(refused.InputAnswers.empty());
}

// The ending is a known one, so the start-up gets as far as opening the file. The error must come
// out as a single message, and the redraw timer must not have been started.
TEST(ModellerStartUp, FailedImportShowsItsErrorAndEnds) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {std::string(MARLO_TEST_DATA) + "/no-such-file.MSH"};
  TProgram program(dialogs, {1024, 768});
  TModellerWindow& w = program.Modeller;
  const TStartUpResult start = program.Start();
  EXPECT_EQ(start.Kind, TStartUpResult::kEnd);
  EXPECT_TRUE(start.Failed);
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"File not found"});
  EXPECT_FALSE(w.redrawTimer->isActive());
}

// A cancelled texture dialog after the height was typed asks once more, and Yes
// shows the dialog again with the height kept; where no height was typed, a
// cancel ends the start-up as it always has.
TEST(ModellerStartUp, CancelledTextureAsksOnceMoreAfterTheHeight) {
  const std::string sks = std::string(MARLO_EXAMPLES) + "/Character.sks";
  const std::string texture = "OpenFile: " + std::string(kTextureFilter);
  const std::string question = "YesNo: " + std::string(kTextureNeeded);
  // One row is one start-up. The textures answer the file dialogs and the answers the Yes/No
  // questions, both in order; shown is the complete expected log, so an extra, missing or
  // misplaced dialog fails the row.
  const struct {
    std::string path;
    std::deque<std::optional<std::string>> textures;
    std::deque<bool> answers;
    TStartUpResult::TKind kind;
    std::vector<std::string> shown;
    bool failed = false;  // a message said why it ended
  } cases[] = {
      {kExampleMesh, {std::nullopt}, {false}, TStartUpResult::kEnd,
       {"InputBox: Enter MaxHeight", texture, question}},
      {kExampleMesh, {std::nullopt, kExampleTexture}, {true}, TStartUpResult::kModeller,
       {"InputBox: Enter MaxHeight", texture, question, texture}},
      {kExampleMesh, {std::nullopt, std::nullopt, std::nullopt}, {true, true, false}, TStartUpResult::kEnd,
       {"InputBox: Enter MaxHeight", texture, question, texture, question, texture, question}},
      {sks, {std::nullopt}, {}, TStartUpResult::kEnd, {texture}},
      // an image that cannot be read is asked about as a cancel is
      {kExampleMesh, {kExampleMesh, kExampleTexture}, {true}, TStartUpResult::kModeller,
       {"InputBox: Enter MaxHeight", texture, "Message: \"" + kExampleMesh + "\" is not a BMP file", question,
        texture}},
      {kExampleMesh, {kExampleMesh}, {false}, TStartUpResult::kEnd,
       {"InputBox: Enter MaxHeight", texture, "Message: \"" + kExampleMesh + "\" is not a BMP file", question},
       true},
      {sks, {kExampleMesh}, {}, TStartUpResult::kEnd,
       {texture, "Message: \"" + kExampleMesh + "\" is not a BMP file"}, true},
  };
  // In the third row, three cancels meet Yes, Yes and No: the height is asked once, then texture
  // and question alternate three times, seven dialogs in all. The SKS rows have no height prompt
  // and so no question either.
  for (const auto& c : cases) {
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = c.textures;
    dialogs.YesNoAnswers = c.answers;
    // One height is enough even for the rows that show the texture dialog several times, because
    // going back to that dialog must not ask for the height again.
    dialogs.InputAnswers = {"1.8"};
    TModellerWindow w(dialogs, {1024, 768});
    const TStartUpResult start = w.StartOn(c.path);
    EXPECT_EQ(start.Kind, c.kind) << c.path;
    // Failed depends on how the start-up ended, not on whether a message appeared: an unreadable
    // image followed by Yes and a good bitmap is a success, while the same image followed by No is
    // a failure.
    EXPECT_EQ(start.Failed, c.failed) << "a cancelled dialog is no failure";
    std::vector<std::string> shown;
    for (const auto& s : dialogs.Log) {
      shown.push_back(s.Kind + ": " + s.Text);
      if (s.Kind == "YesNo") {
        EXPECT_EQ(s.Caption, kTextureNeededCaption);
      } else if (s.Kind == "OpenFile") {
        // every texture dialog offers the same bitmap, the one of the model's name
        EXPECT_EQ(s.Caption, kExampleTexture);
      }
    }
    EXPECT_EQ(shown, c.shown) << c.path;
    // An answer left over would mean that the start-up asked less often than the row expects.
    EXPECT_TRUE(dialogs.OpenAnswers.empty() && dialogs.YesNoAnswers.empty()) << c.path;
    EXPECT_EQ(w.redrawTimer->isActive(), c.kind == TStartUpResult::kModeller);
    // The checks below need a loaded model, which the rows that end early do not have.
    if (c.kind != TStartUpResult::kModeller) continue;
    EXPECT_FLOAT_EQ(w.Doc.MaxHeight(), 1.8f);
    EXPECT_EQ(w.TextureFileName, kExampleTexture);
    ASSERT_NE(w.ModelTexture, nullptr);
    EXPECT_GT(w.ModelTexture->Width, 0);
    EXPECT_EQ(w.geometry(), QRect(0, 0, 1024, 768));
  }
}

// The real start-up on the example character, then one frame of the Front view:
// every mesh vertex shows its blue box at its projected position.
TEST(ModellerStartUp, ExampleOpensFullScreenAndDrawsTheFrontView) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {kExampleMesh, kExampleTexture};
  // The first three answers are not accepted as a height. Each brings the same prompt again
  // without a message, which makes four prompts in all.
  dialogs.InputAnswers = {ScriptedDialogs::DefaultMarker, "12abc", "1e", "1.8"};
  const TScreenSize screen{1024, 768};
  TProgram program(dialogs, screen);
  TModellerWindow& w = program.Modeller;
  ASSERT_EQ(program.Start().Kind, TStartUpResult::kModeller);
  EXPECT_TRUE(dialogs.Messages().empty());
  int prompts = 0;
  for (const auto& s : dialogs.Log)
    if (s.Kind == "InputBox") {
      ++prompts;
      EXPECT_EQ(s.Text, "Enter MaxHeight");
      EXPECT_EQ(s.Caption, "Scale");
    }
  EXPECT_EQ(prompts, 4);
  EXPECT_FLOAT_EQ(w.Doc.MaxHeight(), 1.8f);
  EXPECT_FLOAT_EQ(w.Doc.Rig().Mesh.Scale, 532 / 1.8f);
  EXPECT_EQ(w.geometry(), QRect(0, 0, 1024, 768));
  // The panels around the picture take 241 pixels of the width and 65 of the height, leaving 783
  // by 703.
  EXPECT_EQ(w.viewImage->Picture.size(), QSize(1024 - 241, 768 - 65));
  EXPECT_TRUE(w.redrawTimer->isActive());
  EXPECT_FLOAT_EQ(w.View.CameraDistance, 10);

  // the first frame is drawn at once, not a tick later: no OnRedrawTimer here
  const QImage& img = w.viewImage->Picture;
  // The same transform that the window draws with, so the expected positions follow its current
  // scale and pan.
  const TViewTransform t = w.CurrentTransform();
  int checked = 0;
  for (const TVec3& v : w.Doc.Rig().Mesh.Vertices) {
    const TScreenPointF s = ModelToScreen(t, v);
    // Looks one pixel left of and above the projected point, where the vertex's box must have
    // painted.
    const int x = ToPixel(s.sx - 1), y = ToPixel(s.sy - 1);
    // Vertices projected outside the picture have no pixel to read. The count after the loop makes
    // sure that this does not skip nearly all of them and leave the test empty.
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
    ++checked;
  }
  EXPECT_GT(checked, 100);
  // the frame's white background lies outside the model
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(ModellerStartUp, ViewButtonsAndMenu) {
  ScriptedDialogs dialogs;
  dialogs.OpenAnswers = {kExampleMesh, kExampleTexture};
  dialogs.InputAnswers = {"2"};
  TProgram program(dialogs, {1024, 768});
  TModellerWindow& w = program.Modeller;
  ASSERT_EQ(program.Start().Kind, TStartUpResult::kModeller);
  const float scale = w.Doc.Rig().Mesh.Scale;
  QTest::mouseClick(w.zoomInButton, Qt::LeftButton);
  EXPECT_FLOAT_EQ(w.Doc.Rig().Mesh.Scale, scale * 1.5f);
  QTest::mouseClick(w.zoomOutButton, Qt::LeftButton);
  QTest::mouseClick(w.panLeftButton, Qt::LeftButton);
  QTest::mouseClick(w.panDownButton, Qt::LeftButton);
  // The expected value is multiplied and divided like the real one, because the float result may
  // differ from the plain scale in its last bit.
  EXPECT_FLOAT_EQ(w.Doc.Rig().Mesh.Scale, scale * 1.5f / 1.5f);
  // Panning left raises PanX by 20 and panning down lowers PanY by 20. The opposite buttons,
  // pressed later in another view, must bring both back to 0, so the views share one pan.
  EXPECT_EQ(w.View.PanX, 20);
  EXPECT_EQ(w.View.PanY, -20);
  w.viewTabs->setCurrentIndex(kBottom);  // the buttons work in every orthographic view
  QTest::mouseClick(w.panRightButton, Qt::LeftButton);
  QTest::mouseClick(w.panUpButton, Qt::LeftButton);
  EXPECT_EQ(w.View.PanX, 0);
  EXPECT_EQ(w.View.PanY, 0);

  QStringList items;
  // Separators are actions too and take up an index, so they are listed as "-" to pin the whole
  // order. The index used for Exit further down relies on it.
  for (QAction* a : w.popupMenu->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Save mesh and skeleton", "Save mesh and skeleton as...", "Exit",
                                "-", "About MarloEngine 3d SDK", "-", "Undo", "Redo", "-",
                                "Check rig", "Turn mesh", "Link to nearest bones", "Mirror skeleton", "-", "Skeleton", "Shade"}));
  QStringList tabs;
  for (int i = 0; i < w.viewTabs->count(); ++i) tabs << w.viewTabs->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Front", "Back", "Left", "Right", "Top", "Botton",
                               "Perspective (OpenGL)"}));

  // "Exit" closes the main window, which ends the program
  w.show();
  // The spy records only signals sent after it is made, so it has to exist before the action is
  // triggered.
  QSignalSpy exit(&w, &TModellerWindow::ExitRequested);
  w.popupMenu->actions()[2]->trigger();
  EXPECT_EQ(exit.count(), 1);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.redrawTimer->isActive());
}

// The start-up shows one file dialog after another, as one dialog reused: the
// texture dialog opens in the folder where the mesh was chosen, and so do later
// dialogs, the save dialog included.
TEST(ModellerStartUp, EachFileDialogOpensWhereTheLastFileWasChosen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString mesh = dir.filePath("man.MSH");
  {
    // Opening for writing is enough to create the file. It stays empty, since the dialog hands
    // back its name and nothing here reads it.
    QFile f(mesh);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QtDialogs dialogs;
  QStringList opened;  // the folder each dialog showed first
  // Must be called before the dialog is opened, because OpenFile and SaveFile return only once it
  // is closed. The timer fires inside the dialog's event loop. The chosen name is captured by
  // value, as answer has returned by then; an empty name stands for a cancel.
  auto answer = [&](const QString& chosen) {
    QTimer::singleShot(0, [&opened, chosen] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      opened << QDir(dialog->directory()).absolutePath();
      if (chosen.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(chosen);
        // QFileDialog makes accept protected; through the base class it is public, and the virtual
        // call still reaches the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
  };
  answer(mesh);
  EXPECT_EQ(dialogs.OpenFile(kOpenFilter), mesh.toStdString());
  answer("");
  EXPECT_EQ(dialogs.OpenFile(kTextureFilter), std::nullopt);
  answer("");
  EXPECT_EQ(dialogs.SaveFile("SKinned Skeleton *.SKS|*.sks"), std::nullopt);
  const QString folder = QDir(dir.path()).absolutePath();
  // Nothing had been chosen before the first dialog, so it shows the current directory. The third
  // still shows the mesh's folder, so the cancel in between did not change what is remembered.
  EXPECT_EQ(opened, (QStringList{QDir::current().absolutePath(), folder, folder}));
}

// The open dialog starts on the filter that shows the file it offers, so a
// JPEG texture is not hidden behind "*.bmp".
TEST(ModellerStartUp, TheFileDialogStartsOnTheFilterOfTheOfferedFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QtDialogs dialogs;
  // The capital JPG must be matched regardless of case. A name without an ending falls back to the
  // bitmap filter.
  for (const char* name : {"skin.JPG", "skin.bmp", "skin.tga", "skin"}) {
    SCOPED_TRACE(name);
    QString filter;
    // The filter can be read only while the dialog is open, so the timer reads it before
    // rejecting. Capturing the local by reference works because OpenFile does not return until
    // then.
    QTimer::singleShot(0, [&filter] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      filter = dialog->selectedNameFilter();
      dialog->reject();
    });
    EXPECT_EQ(dialogs.OpenFile(kTextureFilter, dir.filePath(name).toStdString()), std::nullopt);
    const bool bitmap = std::string(name) == "skin.bmp" || std::string(name) == "skin";
    EXPECT_TRUE(filter.startsWith(bitmap ? "Bitmap texture" : "Images")) << filter.toStdString();
  }
}

TEST(AboutBox, ClosesWithItsButtonAndWithEnter) {
  TAboutBox about;
  EXPECT_EQ(about.windowTitle(), "About MarloEngine SDK");
  // The timer is set first because exec blocks until the box closes. The second round runs the
  // same box again, so it must also be able to reopen after being accepted.
  QTimer::singleShot(0, &about, [&] { QTest::mouseClick(about.okButton, Qt::LeftButton); });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
  QTimer::singleShot(0, &about, [&] { QTest::keyClick(&about, Qt::Key_Return); });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
}

TEST(AboutBox, HasTheEtchedGrooveAndTheProgramsOwnIcon) {
  TAboutBox about;
  auto* panel = about.findChild<QFrame*>("Panel1");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->frameShape(), QFrame::Box);
  EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
  // the groove: a dark line outside, a light line inside, on every edge
  const QImage image = panel->grab().toImage();
  const int w = image.width(), h = image.height();
  // Samples the middle of the top edge and of the left edge, each at the outermost pixel and the
  // one next to it. Only their order in brightness is checked, so the palette's exact greys do not
  // matter.
  const struct {
    QPoint outer, inner;
  } edges[] = {{{w / 2, 0}, {w / 2, 1}}, {{0, h / 2}, {1, h / 2}}};
  for (const auto& e : edges)
    EXPECT_LT(qGray(image.pixel(e.outer)), qGray(image.pixel(e.inner)))
        << e.outer.x() << "," << e.outer.y();

  auto* icon = about.findChild<QLabel*>("ProgramIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->geometry(), QRect(8, 8, 33, 33));
  // Both images are brought to one format, so that the comparison depends on the pixels and not on
  // how each pixmap happens to be stored.
  const QImage shown = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shown, ProgramIconPixmap(33).toImage().convertToFormat(QImage::Format_ARGB32));
  // The platform's stock computer icon must not have taken the place of the program's own.
  EXPECT_NE(shown, about.style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(33, 33).toImage()
                       .convertToFormat(QImage::Format_ARGB32));
  // drawn from the SVG: the bone's red joints are there
  int red = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      // Only fully opaque pixels count, which leaves out the blended ones along the edges. The
      // limits accept a range of strong reds rather than one exact shade.
      if (c.alpha() == 255 && c.red() > 180 && c.green() < 100 && c.blue() < 100) ++red;
    }
  EXPECT_GT(red, 10);
  EXPECT_FALSE(ProgramIcon().availableSizes().isEmpty());
}

// A mesh file larger than any model the editor holds could need is refused before it
// is read: a sparse file of 2 GB, which would take half a minute and gigabytes to read.
TEST(ModellerStartUp, AHugeMeshFileIsRefusedBeforeItIsRead) {
  TTempDir dir;
  for (const char* name : {"huge.obj", "huge.glb"}) {
    const std::string path = dir.Path(name);
    TTempDir::Write(path, {'v', ' ', '1'});
    // Growing the file fills it with zeros that need no disk space where the file system keeps
    // sparse files. The cast matters: 2 << 30 does not fit a 32-bit int. The size is 2147483648
    // bytes, the 2048.0 MB of the message.
    std::filesystem::resize_file(path, uintmax_t(2) << 30);
    ScriptedDialogs dialogs;
    TModellerWindow w(dialogs, {1024, 768});
    const TStartUpResult start = w.StartOn(path);
    EXPECT_EQ(start.Kind, TStartUpResult::kEnd) << name;
    EXPECT_TRUE(start.Failed) << name;
    ASSERT_EQ(dialogs.Log.size(), 1u) << "no height asked: " << name;
    // Finding the text at position 0 means that the message starts with it. The limit named after
    // "larger than" is left open, so changing it does not break the test.
    EXPECT_EQ(dialogs.Log[0].Text.rfind("The file is 2048.0 MB, larger than", 0), 0u) << dialogs.Log[0].Text;
  }
}

}  // namespace

// What the user sees of the perspective views, read from the screen (the root
// window), not from the GL buffer: the program's windows full-screen as the
// program makes them, with the real message boxes and file dialogs. Run by
// run-on-own-display on an X display of its own, once under a window manager and
// once under none.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <xcb/xcb.h>

#include "app/animate/AnimationWindow.h"
#include "app/animate/KeyFrameStrip.h"
#include "animate/PlaybackClock.h"
#include "app/About.h"
#include "app/ViewImage.h"
#include "app/OutputWindow.h"
#include "app/platform/QtDialogs.h"
#include "app/Program.h"
#include "app/modeller/ModellerWindow.h"
#include "app/ConnectList.h"
#include "app/modeller/EditPanel.h"
#include "modeller/BodyParts.h"
#include "rig/RigCheck.h"
#include "views/PerspectiveCamera.h"
#include "support/PopupMenu.h"
#include "support/BmpBytes.h"
#include "support/TempDir.h"
#include "views/Projection.h"

namespace {

const std::string kExamples = MARLO_EXAMPLES;
// The one colour of the test texture: in decal mode every textured pixel shows
// it exactly, and neither the orthographic frames nor the windows use it.
constexpr QRgb kSkin = 0xFF20C040;

// The real dialogs, but for the start-up's file choices and the identifier
// question, which are answered from queues.
class TScreenDialogs : public QtDialogs {
 public:
  std::deque<std::string> OpenAnswers, InputAnswers;
  using QtDialogs::OpenFile;
  std::optional<std::string> OpenFile(const std::string&, const std::string&) override { return Pop(OpenAnswers); }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override {
    return Pop(InputAnswers);
  }

 private:
  static std::string Pop(std::deque<std::string>& q) {
    if (q.empty()) throw std::logic_error("no answer queued");
    std::string s = q.front();
    q.pop_front();
    return s;
  }
};

QImage GrabScreen() {
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

int CountSkin(const QImage& screen, const QRect& area) {
  const QRect r = area & screen.rect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += screen.pixel(x, y) == kSkin;
  return n;
}

// The textured model covers thousands of the view's pixels.
constexpr int kModelPixels = 2000;

// Waits until the view's place on the screen shows the textured model.
::testing::AssertionResult ShowsTheModel(const QWidget* view) {
  int seen = 0;
  if (QTest::qWaitFor([&] { return (seen = CountSkin(GrabScreen(), OnScreen(view))) > kModelPixels; }, 5000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the view's place shows " << seen << " pixels of the model";
}

// Waits until the view's place shows none of it (the orthographic picture).
::testing::AssertionResult ShowsNoModel(const QWidget* view) {
  int seen = 0;
  if (QTest::qWaitFor([&] { return (seen = CountSkin(GrabScreen(), OnScreen(view))) == 0; }, 5000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the view's place still shows " << seen << " pixels of the model";
}

// Waits until the screen shows the dialog's own picture where the dialog is.
::testing::AssertionResult ShowsOnTop(QWidget* dialog) {
  double share = 0;
  int skin = -1;
  const bool seen = QTest::qWaitFor([&] {
    const QImage own = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage screen = GrabScreen();
    const QRect place = OnScreen(dialog);
    if (!screen.rect().contains(place) || own.size() != place.size()) return false;
    int same = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x) same += own.pixel(x, y) == screen.pixel(place.x() + x, place.y() + y);
    share = double(same) / (own.width() * own.height());
    skin = CountSkin(screen, place);
    return share > 0.9 && skin == 0;
  }, 5000);
  if (seen) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << dialog->metaObject()->className() << " \"" << dialog->windowTitle().toStdString()
                                       << "\": " << int(share * 100) << "% of it on the screen, " << skin
                                       << " model pixels in its place";
}

using TDialogStep = std::function<void(QDialog&)>;

// Runs `open`, and each modal dialog it brings up, in turn, through the next of
// `steps`, which also closes it; every step must have had its dialog. A dialog
// beyond the steps is a failure and is cancelled, so that no test waits for ever.
void WithDialogs(const std::function<void()>& open, const std::vector<TDialogStep>& steps) {
  size_t next = 0;
  bool busy = false;  // a step waits in event loops of its own
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (busy || !dialog || !dialog->isVisible()) return;
    if (next == steps.size()) {
      ADD_FAILURE() << "a dialog no step answers: \"" << dialog->windowTitle().toStdString() << "\"";
      dialog->reject();
      return;
    }
    busy = true;
    steps[next++](*dialog);
    if (dialog->isVisible()) dialog->reject();
    busy = false;
  });
  poll.start(50);
  open();
  EXPECT_EQ(next, steps.size()) << "dialogs that never came";
}

// Checks that the dialog is seen above the view, then closes it with `close`.
TDialogStep OnTopThen(TDialogStep close) {
  return [close](QDialog& d) {
    EXPECT_TRUE(ShowsOnTop(&d));
    close(d);
  };
}

void PressEnter(QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }
void Cancel(QDialog& d) { d.reject(); }
TDialogStep Press(QMessageBox::StandardButton which) {
  return [which](QDialog& d) {
    auto* box = qobject_cast<QMessageBox*>(&d);
    ASSERT_NE(box, nullptr) << d.metaObject()->className();
    box->button(which)->click();
  };
}

// ---- a close as the desktop asks for it

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The window manager's close button: with a window manager running, the request
// goes to it (_NET_CLOSE_WINDOW on the root window) and it asks the program; with
// none, the request comes to the window as a window manager sends it
// (WM_DELETE_WINDOW).
void RequestCloseFromTheDesktop(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* check = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool managed = check && xcb_get_property_value_length(check) > 0;
  std::free(check);

  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xcb_window_t(window.winId());
  if (managed) {
    event.type = Atom(c, "_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2;  // asked for by the user through a pager or task bar
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
  } else {
    event.type = Atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
}

// A 4 by 4 bitmap of the skin colour and the example mesh.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texture_ = dir_.Path("skin.bmp");
    TTempDir::Write(texture_, bmp::Make(4, 4, 24, std::vector<uint32_t>(16, kSkin & 0xFFFFFF)));
    screen_ = PrimaryScreenSize();
  }

  // The modeller as the program starts it: the start-up dialogs answered, the
  // other windows made after it, then shown full-screen.
  void StartModeller() {
    dialogs_.OpenAnswers = {kExamples + "/Character.MSH", texture_};
    dialogs_.InputAnswers = {"1.8"};
    MakeProgram();
    ASSERT_EQ(program_->Start().Kind, TStartUpResult::kModeller);
    modeller_ = &program_->Modeller;
    modeller_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(modeller_));
    EXPECT_EQ(modeller_->geometry(), QRect(0, 0, screen_.Width, screen_.Height));
  }

  TTempDir dir_;
  std::string texture_;
  TScreenSize screen_;
  TScreenDialogs dialogs_;
  // the program as RunProgram makes it: the dialogs follow its active window
  void MakeProgram() {
    program_ = std::make_unique<TProgram>(dialogs_, screen_);
    QObject::connect(program_.get(), &TProgram::ActiveWindowChanged, program_.get(),
                     [this](QWidget* window) { dialogs_.SetParent(window); });
  }

  std::unique_ptr<TProgram> program_;
  TModellerWindow* modeller_ = nullptr;
};

TEST_F(ScreenTest, ModellerShowsThePerspectiveViewInThePlaceOfItsImage) {
  StartModeller();
  EXPECT_TRUE(ShowsNoModel(modeller_->viewImage));
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    modeller_->viewTabs->setCurrentIndex(kPerspective);
    ASSERT_TRUE(modeller_->PerspectiveActive);
    EXPECT_TRUE(ShowsTheModel(modeller_->viewImage));
    modeller_->viewTabs->setCurrentIndex(kTop);
    EXPECT_TRUE(ShowsNoModel(modeller_->viewImage));
  }
  modeller_->viewTabs->setCurrentIndex(kPerspective);
  EXPECT_TRUE(ShowsTheModel(modeller_->viewImage));
}

// The About box, a cancelled save dialog and the "Change mode" question answered
// No: each comes above the view, and the view is seen again once it has gone.
TEST_F(ScreenTest, DialogsComeAboveTheModellersViewAndLeaveItSeen) {
  StartModeller();
  modeller_->viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(ShowsTheModel(modeller_->viewImage));

  struct TCase {
    const char* name;
    std::function<void()> open;
    TDialogStep close;
  };
  const TCase cases[] = {
      {"About box", [&] { modeller_->OnAbout(); }, PressEnter},
      {"save dialog, cancelled", [&] { modeller_->OnSaveAs(); }, Cancel},
      {"Change mode, No", [&] { modeller_->OnAnimate(); }, Press(QMessageBox::No)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WithDialogs(c.open, {OnTopThen(c.close)});
    EXPECT_TRUE(modeller_->PerspectiveActive);
    EXPECT_TRUE(ShowsTheModel(modeller_->viewImage));
  }
  EXPECT_EQ(program_->Animation, nullptr);
  EXPECT_TRUE(modeller_->Doc.SkeletonFileName().empty());
}

// "Animate" from the perspective view, through the real question and save
// dialog: the animation window's perspective view is seen, and so are its About
// box and its "Save model" dialog above it.
TEST_F(ScreenTest, AnimationWindowAfterAnimateShowsItsPerspectiveView) {
  StartModeller();
  modeller_->viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(ShowsTheModel(modeller_->viewImage));

  const std::string sks = dir_.Path("hero.sks");
  const TDialogStep saveAsHero = [&](QDialog& save) {
    // typed into the name field, as a user would, then saved
    auto* name = save.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(sks));
    save.accept();
  };
  dialogs_.InputAnswers = {"Hero"};
  WithDialogs([&] { modeller_->OnAnimate(); }, {OnTopThen(Press(QMessageBox::Yes)), OnTopThen(saveAsHero)});
  ASSERT_NE(program_->Animation, nullptr);
  TAnimationWindow& animate = *program_->Animation;
  EXPECT_EQ(animate.Doc.AnimSkeletonFileName(), sks);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&animate));
  dialogs_.SetParent(&animate);  // as the program does after the switch
  EXPECT_FALSE(modeller_->isVisible());
  EXPECT_TRUE(ShowsNoModel(animate.viewImage));

  animate.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(animate.AnimPerspectiveActive);
  EXPECT_TRUE(ShowsTheModel(animate.viewImage));
  WithDialogs([&] { animate.OnAbout(); }, {OnTopThen(PressEnter)});
  EXPECT_TRUE(ShowsTheModel(animate.viewImage));
  // no RIG file yet: "Save model" asks for one
  WithDialogs([&] { animate.OnSaveModel(); }, {OnTopThen(Cancel)});
  EXPECT_TRUE(animate.Doc.ModelFileName().empty());
  EXPECT_TRUE(ShowsTheModel(animate.viewImage));
  animate.viewTabs->setCurrentIndex(kFront);
  EXPECT_TRUE(ShowsNoModel(animate.viewImage));
  animate.viewTabs->setCurrentIndex(kPerspective);
  EXPECT_TRUE(ShowsTheModel(animate.viewImage));
}

// A RIG file chosen at start-up: the animation window is made after the output
// window, as the program makes them, and the modeller is never shown.
TEST_F(ScreenTest, AnimationWindowAfterARigStartUpShowsItsPerspectiveView) {
  dialogs_.OpenAnswers = {kExamples + "/Character.RIG", texture_};
  MakeProgram();
  ASSERT_EQ(program_->Start().Kind, TStartUpResult::kAnimation);
  EXPECT_FALSE(program_->Modeller.isVisible());
  TAnimationWindow* animate = program_->Animation.get();
  ASSERT_NE(animate, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(animate));
  EXPECT_TRUE(ShowsNoModel(animate->viewImage));

  animate->viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(animate->AnimPerspectiveActive);
  EXPECT_TRUE(ShowsTheModel(animate->viewImage));
  // a tag opened and its position moved: the posed model is what is seen
  animate->bodyPartBox->setCurrentIndex(animate->bodyPartBox->findText("Arms"));
  animate->tagList->setCurrentRow(0);
  animate->OnEditTag();
  animate->positionBar->setSliderPosition(500);
  EXPECT_TRUE(ShowsTheModel(animate->viewImage));
  WithDialogs([&] { animate->OnAbout(); }, {OnTopThen(PressEnter)});
  EXPECT_TRUE(ShowsTheModel(animate->viewImage));
  // the animation window goes first, the output window still its child
  program_->Animation.reset();
  EXPECT_FALSE(program_->OutputWindow->isVisible());
}

// A close from the desktop with unsaved work asks first, in both windows; Cancel
// keeps the window, No ends the program.
TEST_F(ScreenTest, ADesktopCloseAsksBeforeUnsavedWorkGoes) {
  StartModeller();
  QSignalSpy exits(program_.get(), &TProgram::ExitRequested);
  const auto closeAndWait = [&](QWidget& window) {
    RequestCloseFromTheDesktop(window);
    (void)QTest::qWaitFor([&] { return exits.count() > 0; }, 2000);  // Cancel: it never comes
  };
  dialogs_.SetParent(modeller_);
  modeller_->OnOpenBodyParts();
  dialogs_.InputAnswers = {"Legs"};
  QTest::mouseClick(modeller_->addBodyPartButton, Qt::LeftButton);
  modeller_->OnHideBodyParts();
  ASSERT_TRUE(modeller_->Doc.Modified());
  WithDialogs([&] { closeAndWait(*modeller_); }, {OnTopThen(Press(QMessageBox::Cancel))});
  EXPECT_EQ(exits.count(), 0);
  EXPECT_TRUE(modeller_->isVisible());
  WithDialogs([&] { closeAndWait(*modeller_); }, {Press(QMessageBox::No)});
  EXPECT_EQ(exits.count(), 1);

  // the animation window, a tag edited and still open
  program_.reset();
  dialogs_.OpenAnswers = {kExamples + "/Character.RIG", texture_};
  MakeProgram();
  ASSERT_EQ(program_->Start().Kind, TStartUpResult::kAnimation);
  TAnimationWindow& animate = *program_->Animation;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&animate));
  dialogs_.SetParent(&animate);
  QSignalSpy ends(program_.get(), &TProgram::ExitRequested);
  animate.bodyPartBox->setCurrentIndex(0);
  animate.tagList->setCurrentRow(0);
  animate.OnEditTag();
  animate.boneList->setCurrentRow(0);
  animate.xoyField->selectAll();
  QTest::keyClicks(animate.xoyField, "33");
  ASSERT_TRUE(animate.Doc.Modified());
  const auto closeAnimation = [&] {
    RequestCloseFromTheDesktop(animate);
    (void)QTest::qWaitFor([&] { return ends.count() > 0; }, 2000);  // Cancel: it never comes
  };
  WithDialogs(closeAnimation, {OnTopThen(Press(QMessageBox::Cancel))});
  EXPECT_EQ(ends.count(), 0);
  EXPECT_TRUE(animate.isVisible());
  WithDialogs(closeAnimation, {Press(QMessageBox::No)});
  EXPECT_EQ(ends.count(), 1) << "closing the animation window ends the program";
}


// ---- a rig made from the bare example mesh with the automatic commands

// What a user does to rig the example character: its joints of the middle and
// of the character's left placed by clicks in the front view, the bones between
// them chosen by rectangles (each with a few mesh vertices, as the bone form
// wants), "Mirror skeleton" from left to right, then every mesh vertex chosen in
// a bone form and "Link to nearest bones"; and a click on a bone in the 3D view.
// Every step goes through the real widgets, the real popup menu and the real
// question, on the desktop's own display.
TEST_F(ScreenTest, TheExampleIsRiggedFromItsBareMeshByMirrorAndNearestBones) {
  StartModeller();
  dialogs_.SetParent(modeller_);
  TModellerWindow& m = *modeller_;
  m.activateWindow();  // the click a user gives it first, where no window manager does
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
  TEditPanel& form = m.EditPanel();
  ASSERT_EQ(m.viewTabs->currentIndex(), kFront);
  int actions = 0;  // clicks, rectangles and typed fields, as a user counts them
  const auto at = [&](const TVec3& p) {
    const TScreenPointF s = ModelToScreen(m.CurrentTransform(), p);
    return QPoint(int(s.sx), int(s.sy));
  };
  const auto click = [&](QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    ++actions;
  };
  const auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(m.viewImage, Qt::LeftButton, {}, from);
    QTest::mouseMove(m.viewImage, (from + to) / 2);
    QTest::mouseMove(m.viewImage, to);
    QTest::mouseRelease(m.viewImage, Qt::LeftButton, {}, to);
    ++actions;
  };
  const auto type = [&](QLineEdit* field, const char* text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    ++actions;
  };
  const auto menuEntry = [&](QAction* entry) {
    ClickPopupEntry(m, *m.popupMenu, entry);
    actions += 2;
  };
  const TDialogStep leftToRight = [](QDialog& d) {
    auto* box = qobject_cast<QMessageBox*>(&d);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(d.windowTitle(), "Mirror skeleton") << box->text().toStdString();
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
      if (b->text() == "from left to right") return b->click();
    ADD_FAILURE() << "no \"from left to right\" in the question";
  };

  // pelvis, neck, head top, hips' base; the left shoulder, elbow and hand; the
  // left hip, knee, ankle and toe (the example's joints of those sides)
  const TVec3 joints[] = {{0, 0, 0.9f},         {0, 0, 1.46f},      {0, 0, 1.8f},         {0, 0, 0.82f},
                          {-0.275f, 0, 1.44f},  {-0.275f, 0, 1.12f}, {-0.275f, 0, 0.72f}, {-0.1f, 0, 0.86f},
                          {-0.1f, 0, 0.47f},    {-0.1f, 0, 0.08f},   {-0.1f, 0.16f, 0}};
  // hips, spine, head, collarbone, upper arm, forearm, hip bone, thigh, shin, foot
  const int bones[][2] = {{3, 0}, {0, 1}, {1, 2}, {1, 4}, {4, 5}, {5, 6}, {0, 7}, {7, 8}, {8, 9}, {9, 10}};
  const int kForearm = 5;
  WithDialogs(
      [&] {
        for (const TVec3& p : joints) {
          click(m.addVertexButton);
          QTest::mouseClick(m.viewImage, Qt::LeftButton, {}, at(p));
          ++actions;
          if (p.x == 0) type(form.xField, "0");  // the middle exactly
          if (p.y != 0) type(form.yField, "0.16");
          click(form.okButton);
        }
        ASSERT_EQ(m.Doc.Rig().Skeleton.SkelVertexCount, 11);
        const QPoint corner(8, 8);
        for (const auto& [start, end] : bones) {
          click(m.addBoneButton);
          form.startVertexBox->setFocus();
          ++actions;
          drag(at(joints[start]) - corner, at(joints[start]) + corner);
          form.endVertexBox->setFocus();
          ++actions;
          drag(at(joints[end]) - corner, at(joints[end]) + corner);
          click(form.operationButtons[1]);  // OR, into the connect list
          const QRect around = QRect(at(joints[start]), at(joints[end])).normalized().adjusted(-10, -10, 10, 10);
          drag(around.topLeft(), around.bottomRight());
          click(form.okButton);
        }
        ASSERT_EQ(m.Doc.Rig().Skeleton.BoneCount, 10);

        menuEntry(m.mirrorSkeletonAction);
        ASSERT_EQ(m.Doc.Rig().Skeleton.SkelVertexCount, 18);
        ASSERT_EQ(m.Doc.Rig().Skeleton.BoneCount, 17);

        // the whole mesh in the view, and every mesh vertex of it chosen in a bone
        // form, then linked anew; a click in the window first, which the question
        // may have left inactive where no window manager gives it back
        click(m.fitButton);
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        QTest::mouseClick(m.boneList->viewport(), Qt::LeftButton, {},
                          m.boneList->visualRect(m.boneList->model()->index(0, 0)).center());
        ++actions;
        click(m.editBoneButton);
        click(form.operationButtons[1]);
        ASSERT_TRUE(form.connectList->hasFocus());
        drag(QPoint(1, 1), QPoint(m.viewImage->width() - 2, m.viewImage->height() - 2));
        ASSERT_EQ(form.connectList->model()->rowCount(), m.Doc.Rig().Mesh.VertexCount);
        menuEntry(m.linkToNearestAction);
      },
      {leftToRight});
  std::printf("rigging the example took %d actions\n", actions);
  RecordProperty("actions", actions);

  const TRig& rig = m.Doc.Rig();
  const TRigReport report = CheckRig(RigTablesOf(rig.Mesh, rig.Skeleton));
  EXPECT_TRUE(report.UnlinkedVertices.empty()) << report.UnlinkedVertices.size() << " unlinked";
  EXPECT_TRUE(report.BonesWithoutLinks.empty());
  EXPECT_TRUE(report.VerticesOnUnrelatedBones.empty());
  // the mirrored bones follow the others in the order of theirs (collarbone,
  // upper arm, forearm...): the right forearm ends where the left one's mirror
  // is; and every mesh vertex hangs from the hips
  const TSkeleton& s = rig.Skeleton;
  EXPECT_EQ(s.SkelVertices[s.Bones[kForearm + 7].EndVertex].x, -s.SkelVertices[s.Bones[kForearm].EndVertex].x);
  EXPECT_EQ(int(s.Bones[0].LinkCount), rig.Mesh.VertexCount);

  // the 3D view: a click on the head's bone chooses its line (the camera looks
  // along x, where the arms' bones lie behind the body's)
  m.viewTabs->setCurrentIndex(kPerspective);
  ASSERT_TRUE(m.PerspectiveActive);
  TOutputWindow& gl = *program_->OutputWindow;
  ASSERT_TRUE(ShowsTheModel(m.viewImage));
  const TPerspectiveCamera camera(m.View, m.Doc.MaxHeight(), gl.width(), gl.height());
  const int kHead = 2;
  const TBone& head = s.Bones[kHead];
  const TVec3 a = s.SkelVertices[head.StartVertex], b = s.SkelVertices[head.EndVertex];
  const std::optional<TWindowPoint> middle = camera.Project({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2});
  ASSERT_TRUE(middle);
  QTest::mouseClick(&gl, Qt::LeftButton, {}, QPoint(int(std::floor(middle->sx)), int(std::floor(middle->sy))));
  EXPECT_EQ(m.boneList->currentRow(), kHead);

  // its bone form, XOR, and a Shift rectangle over the head: the head's vertices
  // that face the camera leave the links, those behind stay
  QTest::mouseClick(m.editBoneButton, Qt::LeftButton);
  QTest::mouseClick(form.operationButtons[2], Qt::LeftButton);
  ASSERT_TRUE(form.connectList->hasFocus());
  const int linked = form.connectList->model()->rowCount();
  const std::optional<TWindowPoint> top = camera.Project(b), neck = camera.Project(a);
  ASSERT_TRUE(top && neck);
  const QPoint from(int(top->sx) - 60, int(top->sy) - 10), to(int(neck->sx) + 60, int(neck->sy));
  QTest::mousePress(&gl, Qt::LeftButton, Qt::ShiftModifier, from);
  for (const QPoint p : {(from + to) / 2, to}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), gl.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(&gl, &move);
  }
  QTest::mouseRelease(&gl, Qt::LeftButton, Qt::ShiftModifier, to);
  const int left = form.connectList->model()->rowCount();
  EXPECT_LT(left, linked);
  EXPECT_GT(left, 0) << "the head's back faces away";
  QTest::mouseClick(form.cancelButton, Qt::LeftButton);
}


// ---- the key frame at the position, on the example rig

// The arms' tag of the example opened in the program started on its RIG file:
// Ctrl+C on the strip, Ctrl+V where no key frame is, Delete, a mark dragged, and
// "Mirror key frame" from the real menu; each one step for Ctrl+Z, on the
// desktop's own display.
TEST_F(ScreenTest, TheStripsKeysAndDragsAndTheMirrorOfAKeyFrame) {
  dialogs_.OpenAnswers = {kExamples + "/Character.RIG", texture_};
  MakeProgram();
  ASSERT_EQ(program_->Start().Kind, TStartUpResult::kAnimation);
  TAnimationWindow& w = *program_->Animation;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  dialogs_.SetParent(&w);
  w.activateWindow();  // the click a user gives it first, where no window manager does
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.bodyPartBox->setCurrentIndex(w.bodyPartBox->findText("Arms"));
  w.tagList->setCurrentRow(0);
  QTest::mouseClick(w.editTagButton, Qt::LeftButton);
  ASSERT_TRUE(w.Doc.TagOpen());
  const auto tag = [&]() -> const TTag& { return w.Doc.Tags().EditedTag; };
  const auto angles = [&](int k) {
    const auto a = tag().KeyFrames[k].RotationAngles();
    return std::vector<TBoneAngles>(a.begin(), a.end());
  };
  const auto times = [&] {
    std::vector<int32_t> t;
    for (int k = 0; k < tag().KeyFrameCount; ++k) t.push_back(tag().KeyFrames[k].Time);
    return t;
  };
  const std::vector<int32_t> opened = times();
  ASSERT_GE(opened.size(), 2u);
  TKeyFrameStrip* strip = w.keyFrameStrip;
  const TStripGeometry geometry{strip->width(), w.positionBar->maximum()};
  const int mid = strip->height() / 2;
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, k, mods);
  };

  // the second key frame copied, pasted half-way to the next time
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(geometry.X(opened[1]), mid));
  ASSERT_EQ(w.positionBar->value(), opened[1]);
  ASSERT_TRUE(strip->hasFocus());
  key(Qt::Key_C, Qt::ControlModifier);
  const int32_t free = opened[1] / 2;
  w.positionBar->setSliderPosition(free);
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(geometry.X(free), mid));
  ASSERT_TRUE(strip->hasFocus());
  ASSERT_EQ(w.positionBar->value(), free);
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(times().size(), opened.size() + 1);
  EXPECT_EQ(times().back(), free);
  const std::vector<TBoneAngles> copied = angles(1);
  EXPECT_EQ(angles(int(opened.size())), copied);
  key(Qt::Key_Delete);
  EXPECT_EQ(times(), opened);

  // the second mark dragged half-way to the first
  QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(geometry.X(opened[1]), mid));
  QTest::mouseMove(strip, QPoint(geometry.X(opened[1]) - 10, mid));
  QTest::mouseMove(strip, QPoint(geometry.X(free), mid));
  QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(geometry.X(free), mid));
  EXPECT_EQ(tag().KeyFrames[1].Time, geometry.TimeAt(geometry.X(free)));
  EXPECT_EQ(w.positionBar->value(), tag().KeyFrames[1].Time);

  // its mirror, from the menu
  const std::vector<TBoneAngles> before = angles(1);
  ClickPopupEntry(w, *w.popupMenu, w.mirrorKeyFrameEntry);
  ASSERT_TRUE(w.mirrorKeyFrameEntry->isEnabled());
  EXPECT_NE(angles(1), before) << "the arms' key frame is not its own mirror";

  // Ctrl+Z takes back the mirror, the drag, the delete and the paste, one each
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (int step = 0; step < 4; ++step) key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(times(), opened);
  EXPECT_EQ(angles(1), copied);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

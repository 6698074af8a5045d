// Where the controls added beyond the windows' design lie, at the smallest screen
// the program takes and at common larger ones. Every one of them shown (each
// carries the property kAddedControl) lies inside the screen and inside each
// control that holds it, overlaps no other control shown, and is what a click at
// its middle reaches; a button clicked there through the window's own mouse events
// runs. The windows are checked in each state that shows other groups.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <set>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/animate/AnimationWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "files/RigFile.h"
#include "support/SampleModels.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

constexpr TScreenSize kScreens[] = {{800, 600}, {1024, 600}, {1366, 768}, {1920, 1080}};

QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

std::string Name(const QWidget* w) {
  return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

bool Related(const QWidget* a, const QWidget* b) { return a == b || a->isAncestorOf(b) || b->isAncestorOf(a); }

// What is wrong with the places of the added controls the window shows now; the
// names of those it checked go to `checked`.
std::vector<std::string> PlacementFaults(QWidget& window, TScreenSize screen, std::set<std::string>& checked) {
  std::vector<std::string> faults;
  std::vector<QWidget*> shown;
  for (QWidget* w : window.findChildren<QWidget*>())
    if (w->window() == &window && w->isVisible()) shown.push_back(w);
  const QRect screenRect(0, 0, screen.Width, screen.Height);
  for (QWidget* added : shown) {
    if (!added->property(kAddedControl).toBool()) continue;
    const std::string name = Name(added);
    checked.insert(name);
    const QRect r = InWindow(added);
    if (!screenRect.contains(r)) faults.push_back(name + " leaves the screen");
    for (const QWidget* holder = added->parentWidget(); holder && holder != &window; holder = holder->parentWidget())
      if (!InWindow(holder).contains(r)) faults.push_back(name + " leaves " + Name(holder));
    for (const QWidget* other : shown)
      if (!Related(added, other) && r.intersects(InWindow(other)))
        faults.push_back(name + " overlaps " + Name(other));
    const QWidget* hit = window.childAt(r.center());
    if (!hit || !(hit == added || added->isAncestorOf(hit)))
      faults.push_back(name + ": a click at its middle reaches " + (hit ? Name(hit) : "nothing"));
  }
  return faults;
}

// Each added button shown, clicked at its middle through the window.
void ClickAddedButtons(QWidget& window) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || !button->property(kAddedControl).toBool()) continue;
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, InWindow(button).center());
    EXPECT_EQ(clicked.count(), 1) << Name(button);
  }
}

void ExpectPlaced(QWidget& window, TScreenSize screen, const char* state, std::set<std::string>& checked) {
  SCOPED_TRACE(state);
  EXPECT_EQ(PlacementFaults(window, screen, checked), std::vector<std::string>{});
  ClickAddedButtons(window);
}

TEST(AnimateScreenSizes, AddedControlsLieOnTheScreenClearOfEveryOther) {
  TTempDir dir;
  TAnimData anim;
  anim = SmallAnim();
  const std::string rig = dir.Path("small.RIG");
  TTempDir::Write(rig, EncodeRig(anim));
  for (const TScreenSize screen : kScreens) {
    SCOPED_TRACE(std::to_string(screen.Width) + "x" + std::to_string(screen.Height));
    ScriptedDialogs dialogs;
    TAnimationWindow w(dialogs, screen);
    ASSERT_TRUE(w.StartAnimationMode(rig, 2, std::string(MARLO_EXAMPLES) + "/Character.bmp"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    std::set<std::string> checked;
    ExpectPlaced(w, screen, "idle", checked);
    w.bodyPartBox->setCurrentIndex(0);
    w.tagList->setCurrentRow(0);
    QTest::mouseClick(w.editTagButton, Qt::LeftButton);  // "Edit"
    ASSERT_TRUE(w.animationGroup->isVisible());
    ExpectPlaced(w, screen, "a tag open", checked);
    w.StopPlaying();
    for (const char* name : {"ButtonFit", "GroupBoxPlay", "KeyFrameStrip", "ButtonPlay", "CheckLoop", "LabelTime",
                             "EditTime", "CheckPosed"})
      EXPECT_TRUE(checked.count(name)) << name;
    EXPECT_TRUE(dialogs.Log.empty());
  }
}

TEST(ModellerScreenSizes, AddedControlsLieOnTheScreenClearOfEveryOther) {
  for (const TScreenSize screen : kScreens) {
    SCOPED_TRACE(std::to_string(screen.Width) + "x" + std::to_string(screen.Height));
    ScriptedDialogs dialogs;
    dialogs.OpenAnswers = {std::string(MARLO_EXAMPLES) + "/Character.bmp"};
    dialogs.InputAnswers = {"1.8"};
    TModellerWindow w(dialogs, screen);
    ASSERT_EQ(w.StartOn(std::string(MARLO_EXAMPLES) + "/Character.MSH").Kind, TStartUpResult::kModeller);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    std::set<std::string> checked;
    ExpectPlaced(w, screen, "idle", checked);
    const struct {
      const char* state;
      QPushButton *open, *close;
    } panels[] = {{"the vertex form", w.addVertexButton, w.EditPanel().cancelButton},
                  {"the bone form", w.addBoneButton, w.EditPanel().cancelButton},
                  {"the body parts", w.bodyPartsButton, w.hideBodyPartsButton}};
    for (const auto& panel : panels) {
      QTest::mouseClick(panel.open, Qt::LeftButton);
      ExpectPlaced(w, screen, panel.state, checked);
      QTest::mouseClick(panel.close, Qt::LeftButton);
    }
    EXPECT_TRUE(checked.count("ButtonFit"));
  }
}

}  // namespace

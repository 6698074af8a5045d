/*
 * Gives each test a started modeller window whose start-up questions are answered from queued
 * lists, and helpers that work it through mouse events and its own form fields.
 */
#pragma once
// The modeller window opened on the example mesh, shown and active, for the
// window tests; with the clicks, drags and vertex entry they share.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "app/ViewImage.h"
#include "model/TextForms.h"
#include "app/modeller/ModellerWindow.h"
#include "support/ScriptedDialogs.h"

class TModellerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs.OpenAnswers = {std::string(MARLO_EXAMPLES) + "/Character.bmp"};
    dialogs.InputAnswers = {"1.8"};
    w = std::make_unique<TModellerWindow>(dialogs, TScreenSize{1024, 768});
    ASSERT_EQ(w->StartOn(std::string(MARLO_EXAMPLES) + "/Character.MSH").Kind, TStartUpResult::kModeller);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Emptied last, so that a test finds in the log just the dialogs it caused itself.
    dialogs.Log.clear();
  }

  // The casts cut the fraction off: a screen position of 10.9 becomes pixel 10.
  QPoint At(const TVec3& p) const {
    const TScreenPointF s = ModelToScreen(w->CurrentTransform(), p);
    return {static_cast<int>(s.sx), static_cast<int>(s.sy)};
  }

  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  // A rectangle dragged over the view from `from` to `to`.
  void Drag(QPoint from, QPoint to) {
    // The halfway move lets the view see the button held down on the way, before it reaches the
    // end.
    QTest::mousePress(w->viewImage, Qt::LeftButton, {}, from);
    QTest::mouseMove(w->viewImage, (from + to) / 2);
    QTest::mouseMove(w->viewImage, to);
    QTest::mouseRelease(w->viewImage, Qt::LeftButton, {}, to);
  }

  void AddVertex(const TVec3& p) {
    Click(w->addVertexButton);
    w->EditPanel().xField->setText(QString::fromStdString(CoordText(p.x)));
    w->EditPanel().yField->setText(QString::fromStdString(CoordText(p.y)));
    w->EditPanel().zField->setText(QString::fromStdString(CoordText(p.z)));
    Click(w->EditPanel().okButton);
  }

  // Declared before w, so it is destroyed after the window that was built on it.
  ScriptedDialogs dialogs;
  std::unique_ptr<TModellerWindow> w;
};

#pragma once
// A click on an entry of a window's popup menu, opened as a right click over the
// window opens it: the pointer moved onto the entry, then the left button. A
// greyed entry does nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

inline void ClickPopupEntry(QWidget& window, QMenu& menu, QAction* entry) {
  menu.popup(window.mapToGlobal(QPoint(100, 100)));
  if (!QTest::qWaitForWindowExposed(&menu)) {
    ADD_FAILURE() << "the popup menu was never shown";
    return;
  }
  const QPoint at = menu.actionGeometry(entry).center();
  QTest::mouseMove(&menu, at);
  QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
  menu.hide();
}

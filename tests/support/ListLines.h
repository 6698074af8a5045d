#pragma once
// The windows' lists as the user sees them, whatever kind of list each is (a
// list of items, or a list of lines made on demand, app/LineList.h): the number
// of lines, a line's text, the line chosen, a click on a line.
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QStringList>
#include <QTest>

#include "app/LineList.h"

inline int LineCount(const QAbstractItemView* list) { return list->model()->rowCount(); }

inline QString LineText(const QAbstractItemView* list, int row) {
  return list->model()->index(row, 0).data().toString();
}

inline QStringList Lines(const QAbstractItemView* list) {
  QStringList lines;
  for (int i = 0; i < LineCount(list); ++i) lines << LineText(list, i);
  return lines;
}

// The selected line, as the window reads it; -1 when none.
inline int ChosenLine(const QAbstractItemView* list) {
  const QModelIndexList selected = list->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

// A click in the middle of line `row`, scrolled into view first.
inline void ClickLine(QAbstractItemView* list, int row) {
  const QModelIndex line = list->model()->index(row, 0);
  list->scrollTo(line);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(line).center());
}

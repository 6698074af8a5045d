/*
 * Creates child widgets with object name and geometry set in one call, and reads the selected row
 * back from a list. Positions are relative to the parent, which also owns the widget; with a null
 * parent the caller must delete it.
 */
#include "app/Controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/ConnectList.h"

QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, int x, int y,
                        int w, int h) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, h);
  return b;
}

QGroupBox* MakeGroup(const char* name, const QString& caption, QWidget* parent, int x, int y, int w,
                     int h) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  g->setGeometry(x, y, w, h);
  return g;
}

QLabel* MakeLabel(const char* name, const QString& caption, QWidget* parent, int x, int y, int w,
                  int h) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

QListWidget* MakeList(const char* name, QWidget* parent, int x, int y, int w, int h) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  // every line is one line of text: the view need not measure 65535 of them
  l->setUniformItemSizes(true);
  return l;
}

TConnectList* MakeConnectList(const char* name, QWidget* parent, int x, int y, int w, int h) {
  // Uniform line heights are not set here as in MakeList, because the TConnectList constructor
  // does that.
  auto* l = new TConnectList(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

int SelectedRow(const QListWidget* list) {
  // Asks for the selection and not the current row, since in Qt a line can be current without
  // being selected.
  const QList<QListWidgetItem*> items = list->selectedItems();
  return items.isEmpty() ? -1 : list->row(items.front());
}

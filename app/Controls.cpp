/*
 * Makes named controls at fixed places and marks a refused field with a red overlay. The overlay
 * is a child widget of the field, made at the first refusal and from then on only shown or hidden.
 * No pointer to it is kept: ShowTaken finds it again by its object name.
 */
#include "app/Controls.h"

#include <QEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr const char* kNotTakenFrameName = "NotTakenFrame";

// The red frame over a field: drawn above the field's own frame and its editor,
// it takes no click, key or focus away from the field.
class TNotTakenFrame : public QWidget {
 public:
  explicit TNotTakenFrame(QWidget* field) : QWidget(field) {
    setObjectName(kNotTakenFrameName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(field->rect());
    // No layout resizes the frame with its parent, so it watches the field's resize events and
    // takes the new size itself.
    field->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // False lets the event go on to the field, which must still handle its own resize.
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor red(255, 0, 0);
    // t is the thickness of the bars: on an 80 by 16 field the lower bar starts at y = 14 and the
    // right one at x = 78.
    const int w = width(), h = height(), t = 2;
    painter.fillRect(0, 0, w, t, red);
    painter.fillRect(0, h - t, w, t, red);
    painter.fillRect(0, 0, t, h, red);
    painter.fillRect(w - t, 0, t, h, red);
  }
};

}  // namespace

void MarkAdded(QWidget* control) { control->setProperty(kAddedControl, true); }

void ShowTaken(QWidget* field, bool taken, const QString& tip) {
  // Direct children only, so that the frame of a field nested inside this one is not taken for its
  // own.
  QWidget* frame = field->findChild<QWidget*>(kNotTakenFrameName, Qt::FindDirectChildrenOnly);
  // A field that was never refused gets no frame, and its tooltip stays as it was.
  if (!frame && taken) return;
  if (!frame) frame = new TNotTakenFrame(field);
  // A child made after its parent was shown stays hidden until it is shown explicitly.
  frame->setVisible(!taken);
  if (!taken) frame->raise();
  field->setToolTip(taken ? QString() : tip);
}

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

int SelectedRow(const QAbstractItemView* list) {
  // Without a selection front() would have nothing to return, hence the test for empty below.
  const QModelIndexList selected = list->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <functional>
#include <utility>

// A window's list of lines that are made when the view asks for them: a list can
// hold 65535 skeleton vertices or bones, and only the lines on screen are ever
// formatted (the view measures one line, as all are one line of text). A fill
// keeps what the lines are made from (a copy, or the line numbers alone), so the
// list shows the tables as they were when it was filled, as a list of items does.
class TLines : public QAbstractListModel {
  Q_OBJECT
 public:
  using TLineText = std::function<QString(int row)>;
  using QAbstractListModel::QAbstractListModel;

  // A view asks for the index of every line as it lays the list out: this one
  // answers as QAbstractListModel does, without its virtual calls.
  QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Empties the lines, then adds `count` of them, line i being `text(i)`: the two
  // changes a list of items makes when it is cleared and refilled, so views keep
  // their habits.
  void Fill(int count, TLineText text);

 private:
  int count_ = 0;
  TLineText text_;
};

// It looks and acts as a list of items (QListWidget) in the windows: one line
// selected at a time, lines of one height, no editing; a click, a key, a refill
// and the calls below move the selection and the current line the same way, and
// scroll the current line into view. The calls keep the names a list of items
// gives them, and currentRowChanged is the list's own signal, so a signal
// blocker on the list silences it.
//
// A list view lays its lines out one by one, even when they are all of one
// height, and keeps a position for each: 65535 lines cost milliseconds every
// time the list is laid out. This one places line i at i times the height of a
// line (measured on the last line, as the list view does with uniform sizes),
// so its layout, painting, hit tests, scrolling and keys cost the same for any
// number of lines, and answer as the list view's own layout does: one column of
// lines as wide as the list, scrolled a line at a time. Every line is shown
// (no hidden rows) and the lines run top to bottom without wrapping.
class TLineList : public QListView {
  Q_OBJECT
 public:
  explicit TLineList(QWidget* parent = nullptr);

  void Fill(int count, TLines::TLineText text);
  void Clear() { Fill(0, {}); }

  int count() const { return lines_->rowCount(); }
  int currentRow() const { return currentIndex().row(); }
  // Chooses line `row`, the one selected line; any row that is not a line
  // (-1 among them) chooses none.
  void setCurrentRow(int row);

  // The place of a line in the list's contents (unscrolled); QListView's own
  // answers from a layout this list never makes.
  QRect rectForIndex(const QModelIndex& index) const;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;
  void reset() override;
  void setRootIndex(const QModelIndex& index) override;

 signals:
  void currentRowChanged(int row);

 protected:
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  void updateGeometries() override;

 private:
  // The lines' layout, as the list view keeps it: a change of the lines drops
  // the lines laid out until the next layout, which is due; the extent and the
  // scroll bar's steps stay as the last layout left them.
  struct TLayout {
    int Lines = 0;     // laid out; 0 when none are
    int Steps = -1;    // the scroll bar's steps: a line each, and the end
    QSize Contents;    // the lines' extent: one line wide, every line high
  };

  bool IsLine(const QModelIndex& index) const;
  QSize LineSize() const;  // measured on the last line, then kept until the lines change
  void DropLayout();
  void LayOutScrollArea();
  // The lines laid out that meet `area` (contents coordinates), first and last;
  // first > last when none do.
  std::pair<int, int> LinesIn(const QRect& area) const;
  QRect LineRect(int row) const;  // contents coordinates, as wide as the viewport
  QModelIndex ClosestLine(const QRect& target, std::pair<int, int> lines) const;
  int PageSteps() const;

  TLines* lines_;  // owned as a child
  TLayout layout_;
  mutable QSize lineSize_;  // invalid until measured
  QPersistentModelIndex hover_;
};

// A list of lines at a fixed place, the control's name as its object name.
TLineList* MakeLineList(const char* name, QWidget* parent, int x, int y, int w, int h);

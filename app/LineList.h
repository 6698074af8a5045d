#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <functional>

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

 signals:
  void currentRowChanged(int row);

 private:
  TLines* lines_;  // owned as a child
};

// A list of lines at a fixed place, the control's name as its object name.
TLineList* MakeLineList(const char* name, QWidget* parent, int x, int y, int w, int h);

#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <span>
#include <vector>

// The connect list of the bone form: one connect line per mesh vertex number,
// in the order given. A rectangle can choose all 65535 mesh vertices, so the
// list keeps only the numbers and makes a line's text when the view asks for it
// (the lines on screen); a refill allocates nothing per line.
//
// It looks and acts as the window's other lists (MakeList): one line selected
// at a time, lines of one height, no editing; a refill clears the selection and
// the current line the same way.
class TConnectLines : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Empties the lines, then adds one per number: the two changes a list of
  // items makes when it is cleared and refilled, so views keep their habits.
  void Fill(std::span<const uint16_t> meshVertices);

 private:
  std::vector<uint16_t> meshVertices_;
};

class TConnectList : public QListView {
  Q_OBJECT
 public:
  explicit TConnectList(QWidget* parent = nullptr);

  void Fill(std::span<const uint16_t> meshVertices);
  void Clear() { Fill({}); }

 private:
  TConnectLines* lines_;  // owned as a child
};

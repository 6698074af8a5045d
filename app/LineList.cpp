#include "app/LineList.h"

#include <QItemSelectionModel>
#include <utility>

QModelIndex TLines::index(int row, int column, const QModelIndex& parent) const {
  return row >= 0 && row < count_ && column == 0 && !parent.isValid() ? createIndex(row, column) : QModelIndex();
}

int TLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant TLines::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return text_(index.row());
}

Qt::ItemFlags TLines::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void TLines::Fill(int count, TLineText text) {
  beginResetModel();
  count_ = 0;
  text_ = {};
  endResetModel();
  if (count <= 0) return;
  beginInsertRows(QModelIndex(), 0, count - 1);
  count_ = count;
  text_ = std::move(text);
  endInsertRows();
}

TLineList::TLineList(QWidget* parent) : QListView(parent), lines_(new TLines(this)) {
  setModel(lines_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // every line is one line of text: the view need not measure 65535 of them
  setUniformItemSizes(true);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { emit currentRowChanged(current.row()); });
}

void TLineList::Fill(int count, TLines::TLineText text) {
  // a list of items drops its selection before its lines
  selectionModel()->clear();
  lines_->Fill(count, std::move(text));
}

void TLineList::setCurrentRow(int row) {
  selectionModel()->setCurrentIndex(lines_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

TLineList* MakeLineList(const char* name, QWidget* parent, int x, int y, int w, int h) {
  auto* l = new TLineList(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

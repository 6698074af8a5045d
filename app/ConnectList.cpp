/*
 * Shows vertex numbers as lines through a Qt model and its view, building a line's text anew on
 * each request. A refill starts in TConnectList::Fill, which drops the selection, and goes on to
 * TConnectLines::Fill, which tells attached views of each change.
 */
#include "app/ConnectList.h"

#include <QItemSelectionModel>

#include "app/Controls.h"
#include "model/TextForms.h"

int TConnectLines::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a line, and a flat list has none.
  return parent.isValid() ? 0 : static_cast<int>(meshVertices_.size());
}

QVariant TConnectLines::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return Q(ConnectLine(meshVertices_[static_cast<size_t>(index.row())]));
}

Qt::ItemFlags TConnectLines::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void TConnectLines::Fill(std::span<const uint16_t> meshVertices) {
  beginResetModel();
  meshVertices_.clear();
  endResetModel();
  if (meshVertices.empty()) return;
  // The last row is inclusive, so three numbers announce rows 0 to 2; an empty span would announce
  // row -1, hence the return above.
  beginInsertRows(QModelIndex(), 0, static_cast<int>(meshVertices.size()) - 1);
  meshVertices_.assign(meshVertices.begin(), meshVertices.end());
  endInsertRows();
}

TConnectList::TConnectList(QWidget* parent) : QListView(parent), lines_(new TConnectLines(this)) {
  setModel(lines_);
  // every line is one line of text: the view need not measure 65535 of them
  setUniformItemSizes(true);
}

void TConnectList::Fill(std::span<const uint16_t> meshVertices) {
  // a list of items drops its selection before its lines
  selectionModel()->clear();
  lines_->Fill(meshVertices);
}

// Cells on demand, row order as a permutation.
#include "ui/report_model.h"

#include <algorithm>

namespace ui {

// Maps each view row through the order to a source row and fetches the cell's text only when
// asked. Changes to columns, source and order are announced to the attached views before and after
// they happen. A sort replaces only the permutation, and a new source clears it, so the order is
// either empty or made for the current source.
int ReportModel::appendColumn(const QString& header, Qt::Alignment alignment) {
  const int index = int(columns_.size());
  beginInsertColumns({}, index, index);
  columns_.push_back({header, alignment});
  endInsertColumns();
  return index;
}

void ReportModel::setRows(std::unique_ptr<const ReportRows> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  order_.clear();
  endResetModel();
}

void ReportModel::sortRows(const std::function<int(int rowA, int rowB)>& compare) {
  const int count = rowCount();
  if (count < 2) return;
  // This comes before the persistent indexes are read, since a selection model reacts to it by
  // storing its selection as such indexes.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newOrder(static_cast<size_t>(count));
  // Starting from the current order makes the stable sort keep earlier sorting among equal rows.
  for (int viewRow = 0; viewRow < count; ++viewRow) newOrder[size_t(viewRow)] = sourceRow(viewRow);
  std::stable_sort(newOrder.begin(), newOrder.end(), [&](int a, int b) { return compare(a, b) < 0; });

  // Selected and current rows travel with their source rows.
  std::vector<int> newViewRowOfSource(static_cast<size_t>(count));
  // This inverts the permutation: newOrder {2, 0, 1} gives {1, 2, 0}, so source row 2 is found at
  // view row 0.
  for (int viewRow = 0; viewRow < count; ++viewRow) newViewRowOfSource[size_t(newOrder[size_t(viewRow)])] = viewRow;
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    // The old view row must be resolved through the old order, so order_ is replaced only after
    // this loop.
    after.append(this->index(newViewRowOfSource[size_t(sourceRow(index.row()))], index.column()));
  }
  order_ = std::move(newOrder);
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString ReportModel::cellText(int viewRow, int column) const {
  // The bounds are tested first because sourceRow indexes a sorted order unchecked.
  if (!rows_ || viewRow < 0 || viewRow >= rowCount() || column < 0 || column >= columnCount()) return {};
  return QString::fromStdString(rows_->cell(sourceRow(viewRow), column));
}

int ReportModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !rows_) return 0;
  return rows_->rowCount();
}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return int(columns_[size_t(index.column())].alignment | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return columns_[size_t(section)].header;
    case Qt::TextAlignmentRole:
      return int(columns_[size_t(section)].alignment | Qt::AlignVCenter);
    default:
      return {};
  }
}

}  // namespace ui

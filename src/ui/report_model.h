// The model behind CReportList: columns (header, alignment), a row source
// and the row order. A view row r shows source row order[r]; an empty order
// stands for the source's own order, so a rebuild costs nothing per row.
#pragma once

#include "ui/report_rows.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class ReportModel : public QAbstractTableModel {
 public:
  explicit ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

  int appendColumn(const QString& header, Qt::Alignment alignment);

  // Swaps the row source (none = no rows) and announces a reset: the order
  // goes back to the source's own, selections are dropped.
  void setRows(std::unique_ptr<const ReportRows> rows);

  // Reorders the rows: compare(a, b) < 0 puts source row a before source row b.
  void sortRows(const std::function<int(int rowA, int rowB)>& compare);

  int sourceRow(int viewRow) const { return order_.empty() ? viewRow : order_[size_t(viewRow)]; }
  QString cellText(int viewRow, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Column {
    QString header;
    Qt::Alignment alignment;
  };

  std::vector<Column> columns_;
  std::unique_ptr<const ReportRows> rows_;
  std::vector<int> order_;
};

}  // namespace ui

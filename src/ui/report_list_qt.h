// The Qt unit of ui::CReportList: a table view over ReportModel, whose rows
// all have one height, so that a rebuild costs no per-row sizing.
#pragma once

#include "ui/report_list.h"
#include "ui/report_model.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class QtReportList : public QTableView, public CReportList {
 public:
  explicit QtReportList(QWidget* parent);
  int insertColumn(std::string_view header, int widthPixels,
                   ColumnAlignment alignment = ColumnAlignment::Left) override;
  std::string columnHeader(int column) const override;
  void setRows(std::unique_ptr<const ReportRows> rows) override;
  void deleteAllRows() override;
  int rowCount() const override;
  std::string cellText(int row, int column) const override;
  int sourceRow(int row) const override;
  int firstSelectedRow() const override;
  void sortRows(const std::function<int(int rowA, int rowB)>& compare) override;
  void showWholeRows(int rows) override;
  void setHeaderClickHandler(std::function<void(int column)> handler) override;
  void setDoubleClickHandler(std::function<void()> handler) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitRowHeightToFont();

  ReportModel* model_;
  int wholeRows_ = 0;  // showWholeRows' count; 0: rows follow the font's line
  std::function<void(int)> headerClicked_;
  std::function<void()> doubleClicked_;
};

}  // namespace ui

// The Win32 unit of ui::CReportList: a common-controls ListView in report
// view, virtual (LVS_OWNERDATA), whose cells the dialog serves on demand
// from the row source through the order of its rows, so that a rebuild of
// any size costs one call.
#pragma once

#include "ui/report_list.h"

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Win32ReportList : public CReportList {
 public:
  // list: a ListView of the dialog, made with LVS_REPORT | LVS_OWNERDATA.
  explicit Win32ReportList(HWND list);

  int insertColumn(std::string_view header, int widthPixels, ColumnAlignment alignment) override;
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

  // A notification the list sent its dialog; true when it was the list's.
  bool notify(const NMHDR& header);
  // The list's font changed: rows fitted with showWholeRows are fitted again.
  void fontChanged();

 private:
  int rowOrder(int row) const { return order_.empty() ? row : order_[static_cast<size_t>(row)]; }
  void fitRowHeight();
  void setSpacerHeight(int height);
  int rowHeight() const;

  HWND list_;
  std::unique_ptr<const ReportRows> rows_;
  std::vector<int> order_;  // row on screen -> source row; empty: the source's own order
  int wholeRows_ = 0;
  std::function<void(int)> headerClicked_;
  std::function<void()> doubleClicked_;
};

}  // namespace ui

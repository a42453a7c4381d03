// CReportList: a list control in report view, as the dialogs use it: a
// header with columns of given pixel widths and alignments, full-row
// selection, several rows selectable, no grid. Its rows come from a
// ui::ReportRows source that formats cells on demand, so that a rebuild
// costs the same for 1,000 rows as for 100,000; a rebuild swaps the source.
// Sorting reorders the rows by a comparison of the caller's own; a rebuild
// resets the order. One unit per toolkit (report_list_qt.h,
// report_list_windows.cpp).
#pragma once

#include "ui/report_rows.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

enum class ColumnAlignment { Left, Right };

class CReportList {
 public:
  virtual ~CReportList() = default;

  // Appends a column with its header in UTF-8 and returns its index.
  virtual int insertColumn(std::string_view header, int widthPixels,
                           ColumnAlignment alignment = ColumnAlignment::Left) = 0;
  virtual std::string columnHeader(int column) const = 0;

  // Shows the rows of a new source in its own order; the selection goes.
  virtual void setRows(std::unique_ptr<const ReportRows> rows) = 0;
  virtual void deleteAllRows() = 0;
  virtual int rowCount() const = 0;

  // The text of a cell in UTF-8 by its row on screen (after sorting).
  virtual std::string cellText(int row, int column) const = 0;
  // The source row shown at a row on screen.
  virtual int sourceRow(int row) const = 0;
  // The topmost selected row on screen, or -1.
  virtual int firstSelectedRow() const = 0;

  // Reorders the rows: compare(a, b) with source rows a and b, negative when
  // a comes first. Selected rows stay selected.
  virtual void sortRows(const std::function<int(int rowA, int rowB)>& compare) = 0;

  // Rows just tall enough for the font's glyphs, or taller, so that `rows`
  // whole rows fill the list's height.
  virtual void showWholeRows(int rows) = 0;

  // Called with the column index when the operator clicks a column header.
  virtual void setHeaderClickHandler(std::function<void(int column)> handler) = 0;
  // Called when the operator double-clicks in the list, on a row or not.
  virtual void setDoubleClickHandler(std::function<void()> handler) = 0;
};

}  // namespace ui

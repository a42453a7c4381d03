// A list control in report view: a header with columns of given pixel
// widths and alignments, full-row selection, several rows selectable, no
// grid. A table view, whose rows all have one height, so that a rebuild
// costs the same for 1,000 rows as for 100,000. Its rows come from a ui::ReportRows source that
// formats cells on demand; a rebuild swaps the source. Sorting reorders the
// rows by a comparison of the caller's own; a rebuild resets the order.
#pragma once

#include "ui/report_model.h"
#include "ui/report_rows.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

enum class ColumnAlignment { Left, Right };

class CReportList : public QTableView {
 public:
  explicit CReportList(QWidget* parent);

  // Appends a column with its header in UTF-8 and returns its index.
  int insertColumn(std::string_view header, int widthPixels, ColumnAlignment alignment = ColumnAlignment::Left);

  // Shows the rows of a new source in its own order; the selection goes.
  void setRows(std::unique_ptr<const ReportRows> rows);
  void deleteAllRows();
  int rowCount() const;

  // The text of a cell in UTF-8 by its row on screen (after sorting).
  std::string cellText(int row, int column) const;
  // The source row shown at a row on screen.
  int sourceRow(int row) const;
  // The topmost selected row on screen, or -1.
  int firstSelectedRow() const;

  // Reorders the rows: compare(a, b) with source rows a and b, negative when
  // a comes first. Selected rows stay selected.
  void sortRows(const std::function<int(int rowA, int rowB)>& compare);

  // Rows just tall enough for the font's glyphs (an em and a little), or
  // taller, so that `rows` whole rows fill the list's height: a CJK font's
  // line, with its wide line gap, would leave the last rows cut off.
  void showWholeRows(int rows);

  // Called with the column index when the operator clicks a column header.
  void setHeaderClickHandler(std::function<void(int column)> handler);
  // Called when the operator double-clicks in the list, on a row or not.
  void setDoubleClickHandler(std::function<void()> handler);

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

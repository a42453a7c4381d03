// The rows a report-view list shows, formatted on demand: the list asks for
// the cells of the rows on screen only, so a source over a snapshot of any
// size costs nothing for the rows nobody looks at.
#pragma once

#include <string>

namespace ui {

class ReportRows {
 public:
  virtual ~ReportRows() = default;
  virtual int rowCount() const = 0;
  // The text of one cell in UTF-8; row is 0 to rowCount() - 1 in the source's order.
  virtual std::string cell(int row, int column) const = 0;
};

}  // namespace ui

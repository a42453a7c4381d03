// The inventory list's rows over one snapshot of the tag records: cells are
// formatted when the list asks for them, so a rebuild costs nothing for rows
// that are not on screen. Also the comparison of two rows by one column.
#pragma once

#include "session/records.h"
#include "ui/report_rows.h"

#include <vector>

// The columns, in order: "No", "EPC", "RSSI", "AntennaID", "回数".
enum TagListColumn { kColumnNo, kColumnEpc, kColumnRssi, kColumnAntennaId, kColumnReadCount, kTagListColumnCount };

class TagListRows : public ui::ReportRows {
 public:
  explicit TagListRows(std::vector<TagRecord> snapshot) : records_(std::move(snapshot)) {}

  int rowCount() const override { return static_cast<int>(records_.size()); }
  // "%03d" of the 1-based row, the EPC text, then "%d" of RSSI, antenna and count.
  std::string cell(int row, int column) const override;

  // Negative, zero or positive as row a's cell in the column comes before,
  // with or after row b's: "No" and "EPC" as text in byte order, the others
  // as integers.
  int compare(int column, int rowA, int rowB) const;

  const TagRecord& record(int row) const { return records_[static_cast<size_t>(row)]; }
  const std::vector<TagRecord>& records() const { return records_; }

 private:
  std::vector<TagRecord> records_;
};

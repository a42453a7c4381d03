// Cells and comparisons of the inventory list.
#include "dialogs/tag_list_rows.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns one record of the snapshot into cell text and orders two records by a column. Both sides
// share formatRowNumber, so "No" sorts by exactly the text shown, while the numeric columns
// compare the stored values and not their text. Row indices are zero-based and unchecked.
constexpr size_t kNumberTextSize = 16;

// Comparing instead of subtracting keeps the sign right for unsigned types and for differences
// that would overflow.
template <typename Number>
int compareNumbers(Number a, Number b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The "No" cell as it is shown: "%03d" of the 1-based row.
void formatRowNumber(int row, char (&text)[kNumberTextSize]) { std::snprintf(text, sizeof text, "%03d", row + 1); }

}  // namespace

std::string TagListRows::cell(int row, int column) const {
  const TagRecord& record = records_[static_cast<size_t>(row)];
  switch (column) {
    case kColumnNo: {
      char text[kNumberTextSize];
      formatRowNumber(row, text);
      return text;
    }
    case kColumnEpc:
      return record.epcText;
    case kColumnRssi:
      return std::to_string(record.peakRssi);
    case kColumnAntennaId:
      return std::to_string(record.antennaId);
    case kColumnReadCount:
      return std::to_string(record.readCount);
    default:
      return {};
  }
}

int TagListRows::compare(int column, int rowA, int rowB) const {
  const TagRecord& a = records_[static_cast<size_t>(rowA)];
  const TagRecord& b = records_[static_cast<size_t>(rowB)];
  switch (column) {
    case kColumnNo: {
      char textA[kNumberTextSize];
      char textB[kNumberTextSize];
      formatRowNumber(rowA, textA);
      formatRowNumber(rowB, textB);
      // Byte order follows the digits, not the value: from row index 999 the text has four digits,
      // and "1000" comes before "999".
      return std::strcmp(textA, textB);
    }
    case kColumnEpc:
      return a.epcText.compare(b.epcText);
    case kColumnRssi:
      return compareNumbers(a.peakRssi, b.peakRssi);
    case kColumnAntennaId:
      return compareNumbers(a.antennaId, b.antennaId);
    case kColumnReadCount:
      return compareNumbers(a.readCount, b.readCount);
    default:
      // An unknown column makes all rows equal.
      return 0;
  }
}

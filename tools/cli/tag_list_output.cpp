// The three forms of the tag list.
#include "cli/tag_list_output.h"

#include <algorithm>
#include <array>
#include <string>

namespace cli {
namespace {

// Turns the tag records into rows of text once, then writes those rows in the chosen format, so
// the three forms show the same values. The table takes two passes, one to measure and one to
// print, because a column's width depends on every row. The headers, the rows, the alignment rule
// and the JSON quoting all rely on the same column order, so a change to it must reach each of
// them.
constexpr size_t kColumnCount = 5;
const std::array<std::string, kColumnCount> kHeaders = {"No", "EPC", "RSSI", "AntennaID", "回数"};

using Row = std::array<std::string, kColumnCount>;

Row rowOf(const TagRecord& record, size_t position) {
  char number[16];
  // Pads to at least three digits: 7 gives 007, while 1000 keeps its four.
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(position));
  return {number, record.epcText, std::to_string(record.peakRssi), std::to_string(record.antennaId),
          std::to_string(record.readCount)};
}

// Columns a text takes on a terminal: East Asian characters take two.
size_t displayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The UTF-8 lead byte gives the length of the sequence, and three bytes or more count as two
    // columns: 回数 is six bytes long but four columns wide.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    width += length >= 3 ? 2 : 1;
    i += length;
  }
  return width;
}

void printPadded(std::FILE* out, const std::string& text, size_t width, bool alignRight) {
  // Without the min, a text wider than the column would make the unsigned subtraction wrap round
  // to a huge padding.
  std::string padding(width - std::min(width, displayWidth(text)), ' ');
  if (alignRight) std::fprintf(out, "%s%s", padding.c_str(), text.c_str());
  else std::fprintf(out, "%s%s", text.c_str(), padding.c_str());
}

void printTable(std::FILE* out, const std::vector<Row>& rows) {
  std::array<size_t, kColumnCount> widths{};
  // Starting from the headers lets an empty list still print a header line.
  for (size_t c = 0; c < kColumnCount; ++c) widths[c] = displayWidth(kHeaders[c]);
  for (const Row& row : rows)
    for (size_t c = 0; c < kColumnCount; ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
  auto printRow = [&](const Row& row) {
    for (size_t c = 0; c < kColumnCount; ++c) {
      if (c > 0) std::fputs("  ", out);
      bool numeric = c >= 2;
      // The last column is not padded on the right.
      if (c + 1 == kColumnCount && !numeric) std::fputs(row[c].c_str(), out);
      else printPadded(out, row[c], widths[c], numeric);
    }
    std::fputc('\n', out);
  };
  printRow(kHeaders);
  for (const Row& row : rows) printRow(row);
}

// EPC texts hold only hexadecimal digits, blanks and dashes; still, quote
// whatever a text holds.
std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    // The cast matters where char is signed: the bytes of a UTF-8 sequence would be negative there
    // and be escaped as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
      continue;
    }
    quoted.push_back(c);
  }
  return quoted + "\"";
}

}  // namespace

void printTagList(std::FILE* out, const std::vector<TagRecord>& records, OutputFormat format) {
  std::vector<Row> rows;
  rows.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) rows.push_back(rowOf(records[i], i + 1));

  switch (format) {
    case OutputFormat::Table:
      printTable(out, rows);
      break;
    case OutputFormat::Csv:
      std::fprintf(out, "%s,%s,%s,%s,%s\n", kHeaders[0].c_str(), kHeaders[1].c_str(), kHeaders[2].c_str(),
                   kHeaders[3].c_str(), kHeaders[4].c_str());
      for (const Row& row : rows)
        std::fprintf(out, "%s,%s,%s,%s,%s\n", row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str(),
                     row[4].c_str());
      break;
    case OutputFormat::JsonLines:
      // The row number is quoted because JSON allows no leading zeros, as in 001; the last three
      // columns are plain integers and go out bare.
      for (const Row& row : rows)
        std::fprintf(out, "{\"%s\": %s, \"%s\": %s, \"%s\": %s, \"%s\": %s, \"%s\": %s}\n", kHeaders[0].c_str(),
                     jsonString(row[0]).c_str(), kHeaders[1].c_str(), jsonString(row[1]).c_str(),
                     kHeaders[2].c_str(), row[2].c_str(), kHeaders[3].c_str(), row[3].c_str(), kHeaders[4].c_str(),
                     row[4].c_str());
      break;
  }
  std::fflush(out);
}

}  // namespace cli

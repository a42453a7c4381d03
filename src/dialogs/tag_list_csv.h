// The inventory list as a CSV file that a spreadsheet in Japan opens as it
// is: UTF-8 with a byte-order mark, CRLF line ends, a header line, the
// list's columns as shown (EPC without blanks) and the first and latest
// time of reading in local time. The file is written whole or not at all.
#pragma once

#include "dialogs/tag_list_rows.h"

#include <string>
#include <string_view>
#include <vector>

// headers: the list's five column headers, then the two time headers.
// order: the source rows in the order the list shows them.
std::string tagListCsv(const std::vector<std::string>& headers, const TagListRows* rows, const std::vector<int>& order);

// Writes a temporary file beside the path (UTF-8) and renames it over the
// path. False, with the reason, when that fails; nothing of the new content
// is left then, and an earlier file at the path stays as it was.
bool writeFileWhole(std::string_view path, std::string_view content, std::string& reason);

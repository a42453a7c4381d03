// CSV text of the inventory list and its whole-or-nothing write.
#include "dialogs/tag_list_csv.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace {

// Builds the text in memory and then puts it on disk as a separate step. tagListCsv turns each row
// into a list of fields, and appendLine joins them, passing each through csvField so that
// separators inside a cell cannot shift the columns. writeFileWhole knows nothing of CSV: it
// writes the bytes it is given to a temporary file and shows them under the target name only after
// a successful close.
const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kLineEnd[] = "\r\n";

// A field with a comma, quote or line break is wrapped in quotes and its own quotes are doubled:
// a"b,c becomes "a""b,c". Other text passes unchanged.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// "yyyy/MM/dd HH:mm:ss.zzz" in local time; empty for a time never set.
std::string localTime(std::chrono::system_clock::time_point time) {
  if (time == std::chrono::system_clock::time_point{}) return {};
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  // Times before 1970 round towards the earlier second, as the clock's own do.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&whole, &local);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>((sinceEpoch - seconds).count()));
  return text;
}

void appendLine(std::string& csv, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) csv += ',';
    csv += csvField(fields[i]);
  }
  csv += kLineEnd;
}

}  // namespace

std::string tagListCsv(const std::vector<std::string>& headers, const TagListRows* rows, const std::vector<int>& order) {
  std::string csv(kByteOrderMark);
  appendLine(csv, headers);
  if (rows == nullptr) return csv;
  std::vector<std::string> fields;
  // Entries of order index the snapshot unchecked, so they must come from these same rows. "No"
  // follows the source row, not the output position: order {2, 0} writes 003, then 001.
  for (int row : order) {
    fields.clear();
    for (int column = 0; column < kTagListColumnCount; ++column) {
      std::string cell = rows->cell(row, column);
      if (column == kColumnEpc) std::erase(cell, ' ');
      fields.push_back(std::move(cell));
    }
    const TagRecord& record = rows->record(row);
    fields.push_back(localTime(record.firstSeen));
    fields.push_back(localTime(record.lastSeen));
    appendLine(csv, fields);
  }
  return csv;
}

// The char8_t view makes the path constructor read the bytes as UTF-8 whatever the platform's
// narrow encoding is.
std::filesystem::path pathOfUtf8(std::string_view path) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

bool writeFileWhole(std::string_view path, std::string_view content, std::string& reason) {
  const std::filesystem::path target = pathOfUtf8(path);
  // A new file beside the target, renamed over it once whole: a straight
  // write could leave a partial file. Its random name takes no one's file.
  std::filesystem::path temporary = target;
  std::error_code error;
  do {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".~%016llx", static_cast<unsigned long long>(std::random_device{}()) << 32 |
                                                           std::random_device{}());
    temporary = target;
    // Appending to the full name keeps the temporary file in the target's folder, so the rename
    // does not have to cross file systems.
    temporary += suffix;
  } while (std::filesystem::exists(temporary, error));
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      reason = std::error_code(errno, std::generic_category()).message();
      return false;
    }
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes what is still buffered, so a write that fails late, on a full disk for
    // instance, shows in the check below, before the target is touched.
    file.close();
    if (!file) {
      reason = std::error_code(errno, std::generic_category()).message();
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, target, error);
  if (error) {
    // The message is taken first because the remove below overwrites error.
    reason = error.message();
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

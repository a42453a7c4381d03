// The profile functions over Veltrane.ini: each call reads the whole file (or
// reads it and saves it whole) and keeps nothing between calls.
#include "settings/profile.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "settings/ini_text.h"
#include "settings/program_folder.h"
#include "settings/whole_file.h"

namespace settings {
namespace {

constexpr std::string_view kSettingsFileName = "Veltrane.ini";

std::mutex chosenPathLock;
std::string chosenPath;
bool noSettingsFile = false;

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first maxChars characters; a character is a UTF-8 lead byte with its
// continuation bytes, so a cut never splits one.
std::string_view firstCharacters(std::string_view text, size_t maxChars) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isUtf8Continuation(text[i]) && characters++ == maxChars) return text.substr(0, i);
  }
  return text;
}

// Optional sign and decimal digits at the start; 0 when there are none.
// Overlong numbers wrap around at 32 bits, as the platform's reader does.
int leadingInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10u + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Names that would break the file's structure are refused rather than written.
bool isWritableName(std::string_view section, std::string_view key) {
  return !section.empty() && !key.empty() && !hasLineBreak(section) && !hasLineBreak(key) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         key.front() != '[' && key.front() != ';';
}

// A value stays on its own line: every line break becomes a blank.
std::string onOneLine(std::string_view value) {
  std::string line(value);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

// No path: the program found no place for its settings.
std::optional<std::string> readValue(std::string_view section, std::string_view key, const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<std::string> text = readWholeFile(path);
  if (!text) return std::nullopt;
  const std::optional<std::string_view> value = ini::findValue(*text, section, key);
  if (!value) return std::nullopt;
  return std::string(*value);
}

}  // namespace

std::string settingsFilePath() {
  {
    const std::lock_guard lock(chosenPathLock);
    if (noSettingsFile) return {};
    if (!chosenPath.empty()) return chosenPath;
  }
  return settingsFileBesideExecutable();
}

void setSettingsFilePath(const std::string& path) {
  const std::lock_guard lock(chosenPathLock);
  chosenPath = path;
  noSettingsFile = false;
}

void setNoSettingsFile() {
  const std::lock_guard lock(chosenPathLock);
  noSettingsFile = true;
}

std::string settingsFileBesideExecutable() { return settingsFileIn(programFolder()); }

std::string settingsFileIn(const std::string& folder) {
  return folder.empty() ? std::string() : folder + "/" + std::string(kSettingsFileName);
}

int getProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path) {
  const std::optional<std::string> value = readValue(section, key, path);
  // A key that is there with an empty value holds no number: 0.
  return value ? leadingInteger(*value) : defaultValue;
}

std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t maxChars, const std::string& path) {
  const std::optional<std::string> value = readValue(section, key, path);
  return std::string(firstCharacters(value ? std::string_view(*value) : defaultValue, maxChars));
}

bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
  if (path.empty() || !isWritableName(section, key)) return false;
  const std::string line = onOneLine(value);
  return updateWholeFile(path, [&](std::string_view text) -> std::optional<std::string> {
    return ini::withValue(text, section, key, line);
  });
}

bool writeProfileInt(std::string_view section, std::string_view key, int value, const std::string& path) {
  return writeProfileString(section, key, std::to_string(value), path);
}

}  // namespace settings

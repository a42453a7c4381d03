// The INI text format: a scanner that classifies each line, the lookup of a
// key and the one-key edit that leaves every other byte of the text alone.
#include "settings/ini_text.h"

#include <vector>

namespace settings::ini {
namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class LineKind { Blank, Section, Key, Other };

struct Line {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // the key's value, trimmed, quotes still on
  size_t valueBegin = 0;   // offset just after the '=' of a key line
  size_t contentEnd = 0;   // offset of the line ending (or the end of the text)
  size_t end = 0;          // offset just after the line ending
};

std::string_view trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

Line classify(std::string_view text, size_t begin, size_t contentEnd, size_t end) {
  Line line;
  line.contentEnd = contentEnd;
  line.end = end;
  const std::string_view content = trim(text.substr(begin, contentEnd - begin));
  if (content.empty()) {
    line.kind = LineKind::Blank;
  } else if (content.front() == '[') {
    line.kind = LineKind::Section;
    const size_t close = content.find(']');
    line.name = trim(content.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else if (content.front() != ';') {
    const size_t equals = text.substr(begin, contentEnd - begin).find('=');
    if (equals != std::string_view::npos) {
      line.kind = LineKind::Key;
      line.name = trim(text.substr(begin, equals));
      line.valueBegin = begin + equals + 1;
      line.value = trim(text.substr(line.valueBegin, contentEnd - line.valueBegin));
    }
  }
  return line;
}

std::vector<Line> scan(std::string_view text) {
  std::vector<Line> lines;
  size_t begin = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  while (begin < text.size()) {
    const size_t newline = text.find('\n', begin);
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
    if (contentEnd > begin && text[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back(classify(text, begin, contentEnd, end));
    begin = end;
  }
  return lines;
}

// The first key line of that name in any section of that name.
const Line* findKeyLine(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  bool inSection = false;
  for (const Line& line : lines) {
    if (line.kind == LineKind::Section) {
      inSection = sameName(line.name, section);
    } else if (inSection && line.kind == LineKind::Key && sameName(line.name, key)) {
      return &line;
    }
  }
  return nullptr;
}

// The last non-blank line of the first section of that name (its header when
// it holds nothing else); null when the section is absent.
const Line* lastLineOfSection(const std::vector<Line>& lines, std::string_view section) {
  const Line* last = nullptr;
  for (const Line& line : lines) {
    if (line.kind == LineKind::Section) {
      if (last) return last;
      if (sameName(line.name, section)) last = &line;
    } else if (last && line.kind != LineKind::Blank) {
      last = &line;
    }
  }
  return last;
}

std::string_view lineEndingOf(std::string_view text) {
  const size_t newline = text.find('\n');
  return (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') ? "\r\n" : "\n";
}

}  // namespace

std::optional<std::string_view> findValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = scan(text);
  const Line* line = findKeyLine(lines, section, key);
  if (!line) return std::nullopt;
  return unquoted(line->value);
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  const std::vector<Line> lines = scan(text);
  const std::string_view eol = lineEndingOf(text);
  std::string result;
  result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

  if (const Line* keyLine = findKeyLine(lines, section, key)) {
    result.append(text.substr(0, keyLine->valueBegin));
    result.append(value);
    result.append(text.substr(keyLine->contentEnd));
    return result;
  }

  size_t insertAt = text.size();
  const Line* sectionEnd = lastLineOfSection(lines, section);
  if (sectionEnd) insertAt = sectionEnd->end;
  result.append(text.substr(0, insertAt));
  if (!result.empty() && result.back() != '\n') result.append(eol);
  if (!sectionEnd) result.append("[").append(section).append("]").append(eol);
  result.append(key).append("=").append(value).append(eol);
  result.append(text.substr(insertAt));
  return result;
}

}  // namespace settings::ini

// A reader of the gettext catalogue form as lconvert writes it: entries of
// msgctxt "context|comment", msgid and msgstr, strings continued on the
// following lines, C escapes, "#, fuzzy" marking an unfinished translation.
// Plural forms are refused: no window text has one, and one read wrongly
// would show a wrong text.
#include "ui/text_catalogue.h"

#include <optional>

namespace ui {

namespace {

std::string keyOf(std::string_view context, std::string_view source) {
  std::string key(context);
  key += '\4';
  key += source;
  return key;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a quoted string that fills the rest of the line, escapes
// resolved; nothing when it is not one.
std::optional<std::string> unquoted(std::string_view quoted, std::string& reason) {
  while (!quoted.empty() && (quoted.back() == ' ' || quoted.back() == '\t' || quoted.back() == '\r'))
    quoted.remove_suffix(1);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    reason = "a string must be quoted and fill the rest of its line";
    return std::nullopt;
  }
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (size_t at = 0; at < quoted.size(); ++at) {
    const char c = quoted[at];
    if (c == '"') {
      reason = "a quote inside a string must be escaped";
      return std::nullopt;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++at == quoted.size()) {
      reason = "a string ends in a lone backslash";
      return std::nullopt;
    }
    switch (const char escaped = quoted[at]) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'v': text += '\v'; break;
      case 'a': text += '\a'; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case '\\':
      case '"':
      case '\'':
      case '?': text += escaped; break;
      case 'x': {
        int value = 0;
        size_t digits = 0;
        while (at + 1 < quoted.size() && digits < 2 && hexValue(quoted[at + 1]) >= 0) {
          value = value * 16 + hexValue(quoted[++at]);
          ++digits;
        }
        if (digits == 0) {
          reason = "\\x without a hexadecimal digit";
          return std::nullopt;
        }
        text += static_cast<char>(value);
        break;
      }
      default: {
        if (!isOctal(escaped)) {
          reason = std::string("unknown escape \\") + escaped;
          return std::nullopt;
        }
        int value = escaped - '0';
        for (int digits = 1; digits < 3 && at + 1 < quoted.size() && isOctal(quoted[at + 1]); ++digits)
          value = value * 8 + (quoted[++at] - '0');
        text += static_cast<char>(value);
      }
    }
  }
  return text;
}

struct Entry {
  std::optional<std::string> context;
  std::optional<std::string> source;
  std::optional<std::string> translation;
  bool fuzzy = false;

  bool started() const { return context || source || translation; }
};

}  // namespace

bool TextCatalogue::read(std::string_view text, std::string& error) {
  translations_.clear();
  Entry entry;
  std::string* continued = nullptr;  // the string that a line of its own continues
  int lineNumber = 0;
  const auto fail = [&](const std::string& reason) {
    error = "line " + std::to_string(lineNumber) + ": " + reason;
    translations_.clear();
    return false;
  };
  // An entry ends at a blank line, at a comment, at a keyword that starts
  // the next one, and at the end of the text.
  const auto finish = [&]() -> std::optional<std::string> {
    if (entry.started()) {
      if (!entry.source || !entry.translation) return "an entry lacks its msgid or its msgstr";
      // The header (an empty msgid), unfinished and untranslated entries show the source.
      if (!entry.source->empty() && !entry.fuzzy && !entry.translation->empty()) {
        std::string context = entry.context.value_or("");
        // lconvert writes "context|comment"; the windows look up texts without a comment.
        if (context.find('|') == std::string::npos) context += '|';
        translations_.insert_or_assign(keyOf(context, *entry.source), *entry.translation);
      }
    }
    entry = Entry{};
    continued = nullptr;
    return std::nullopt;
  };
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
      const bool flagsLine = first != std::string_view::npos && line.substr(first).starts_with("#,");
      if (entry.started()) {
        if (std::optional<std::string> reason = finish()) return fail(*reason);
      }
      if (flagsLine && line.find("fuzzy") != std::string_view::npos) entry.fuzzy = true;
      continue;
    }
    line.remove_prefix(first);
    std::string reason;
    if (line.front() == '"') {
      if (!continued) return fail("a string continues no keyword");
      const std::optional<std::string> more = unquoted(line, reason);
      if (!more) return fail(reason);
      *continued += *more;
      continue;
    }
    const size_t space = line.find_first_of(" \t");
    const std::string_view keyword = line.substr(0, space);
    if (space == std::string_view::npos) return fail("a keyword without its string");
    const std::optional<std::string> value = unquoted(line.substr(line.find_first_not_of(" \t", space)), reason);
    if (!value) return fail(reason);
    if (keyword == "msgid_plural" || keyword.starts_with("msgstr[")) return fail("plural forms are not supported");
    std::optional<std::string>* field = nullptr;
    if (keyword == "msgctxt") field = &entry.context;
    else if (keyword == "msgid") field = &entry.source;
    else if (keyword == "msgstr") field = &entry.translation;
    else return fail("unknown keyword " + std::string(keyword));
    // A msgctxt, or a msgid without one, after a complete entry starts the next.
    if (entry.translation && field != &entry.translation) {
      if (std::optional<std::string> problem = finish()) return fail(*problem);
    }
    if (field->has_value()) return fail(std::string(keyword) + " given twice in one entry");
    *field = *value;
    continued = &**field;
  }
  if (std::optional<std::string> reason = finish()) return fail(*reason);
  return true;
}

const std::string* TextCatalogue::find(std::string_view context, std::string_view source) const {
  std::string key(context);
  key += '|';
  const auto found = translations_.find(keyOf(key, source));
  return found == translations_.end() ? nullptr : &found->second;
}

}  // namespace ui

// Readable forms of messages and of kit errors, with the LLRP names of every
// message, parameter, field and enumeration value. Both walkers follow the
// registry's type descriptions, so every core type prints without a line of
// its own here.
#include <cinttypes>
#include <cstdio>

#include "llrp/printer.h"

namespace llrp {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint64_t kMicrosPerSecond = 1000000;

// Two uppercase digits per byte, high half first and without separators: 0x0A 0xFF gives 0AFF.
void appendHex(std::string& out, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
  }
}

void appendUnsigned(std::string& out, uint64_t value) { out += std::to_string(value); }
void appendSigned(std::string& out, int64_t value) { out += std::to_string(value); }

bool isSigned(FieldKind kind) { return kind == FieldKind::S8 || kind == FieldKind::S16; }

// True for the kinds whose value is held in FieldValue::number. The other kinds keep theirs in
// bytes or words, and Reserved has nothing to print, so each form handles those in its own switch.
bool isScalar(FieldKind kind) {
  switch (kind) {
    case FieldKind::U1: case FieldKind::U2: case FieldKind::U8: case FieldKind::S8:
    case FieldKind::U16: case FieldKind::S16: case FieldKind::U32: case FieldKind::U64:
      return true;
    default:
      return false;
  }
}

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
size_t utf8SequenceLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  size_t length;
  // The usual range of a continuation byte. Some lead bytes narrow it for the second byte only,
  // which is enough to exclude the forbidden code points.
  uint8_t secondLow = 0x80, secondHigh = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Below 0xA0 the sequence would be overlong: E0 80 80 would encode zero in three bytes.
    if (lead == 0xE0) secondLow = 0xA0;
    // From 0xA0 on, ED would encode the surrogates, starting with U+D800 as ED A0 80.
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    // F4 90 80 80 would already be U+110000, one past the last code point.
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  // i is within the text, so the subtraction cannot wrap. This check must come before the reads of
  // byte(i + 1) and later, since a string may end in the middle of a sequence.
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < secondLow || byte(i + 1) > secondHigh) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

// A JSON string of text; each byte that is not part of well-formed UTF-8
// becomes U+FFFD, so the result is valid JSON whatever a reader sent.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    if (size_t length = utf8SequenceLength(text, i)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Skipping just one byte lets the scan pick up again at the next good character. E2 82 41
      // gives two replacements, then A: the third byte breaks the sequence, and 82 cannot start
      // one.
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
}

// The view borrows the value's bytes, so it must not outlive them or be kept across a change to
// them.
std::string_view textOf(const FieldValue& value) {
  return {reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()};
}

// The proleptic Gregorian date of a day counted from 1970-01-01, for any day
// a 64-bit microsecond count reaches (H. Hinnant's civil_from_days), so that
// the text does not depend on the platform's calendar functions.
struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civilFromDays(int64_t days) {
  // Moves day zero from 1970-01-01 to 0000-03-01. With years starting in March, a leap day falls
  // at the very end of a year and does not disturb the month arithmetic. For day 19675 this gives
  // 739143.
  days += 719468;
  // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment makes
  // the division round down for negative days. 739143 is in era 5, at day 8658 of it.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The corrections remove the leap days before dividing by 365: (8658 - 5) / 365 is year 23 of
  // the era.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  // Subtracts the days of the full years before: 8658 - (8395 + 5) leaves day 258, counted from 1
  // March.
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // From March on, month lengths repeat in groups of five months with 153 days. Day 258 gives
  // month 8 counted from March, which becomes November, and day 258 - 245 + 1 = 14.
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  // January and February belong to the March-based year before, so they need one year added. The
  // example ends as 23 + 5 * 400 = 2023.
  return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// "2023-11-14T22:13:20.000000Z" for microseconds since the epoch.
std::string datetimeText(uint64_t micros) {
  constexpr uint64_t kSecondsPerDay = 86400;
  const uint64_t seconds = micros / kMicrosPerSecond;
  // The largest microsecond count is about 213 million days, so the cast cannot overflow.
  const CivilDate date = civilFromDays(static_cast<int64_t>(seconds / kSecondsPerDay));
  // 1700000000 seconds leave 80000 here, which the divisions below turn into 22:13:20.
  const uint64_t secondOfDay = seconds % kSecondsPerDay;
  // Even the largest input gives a six-digit year, so the text fits with space to spare.
  char text[64];
  std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02uT%02u:%02u:%02u.%06" PRIu64 "Z", date.year, date.month,
                date.day, static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
                static_cast<unsigned>(secondOfDay % 60), micros % kMicrosPerSecond);
  return text;
}

// ---- text form ----

void appendTextNumber(std::string& out, const FieldDesc& field, uint64_t number) {
  // Signed kinds print as plain numbers, with no look at the enumeration. The stored value is
  // sign-extended, so the cast alone restores a negative number.
  if (isSigned(field.kind)) return appendSigned(out, static_cast<int64_t>(number));
  std::string_view name = field.enumName(static_cast<int64_t>(number));
  // A named value shows both forms, as in Name(3), so the log keeps the wire value; an unknown
  // value prints as its number alone.
  if (!name.empty()) {
    out += name;
    out += '(';
    appendUnsigned(out, number);
    out += ')';
    return;
  }
  appendUnsigned(out, number);
}

void appendTextValue(std::string& out, const FieldDesc& field, const FieldValue& value) {
  if (isScalar(field.kind)) {
    appendTextNumber(out, field, value.number);
    // The raw microseconds stay in front, and the readable time follows in brackets.
    if (field.format == FieldFormat::Datetime) {
      out += " (" + datetimeText(value.number) + ")";
    }
    return;
  }
  switch (field.kind) {
    case FieldKind::U96:
    case FieldKind::BytesToEnd:
      appendHex(out, value.bytes);
      return;
    case FieldKind::U1V:
      appendHex(out, value.bytes);
      // The hex shows whole bytes, so the bit count is needed to tell how many of them count.
      out += " (" + std::to_string(value.number) + " bits)";
      return;
    case FieldKind::UTF8V:
      appendQuoted(out, textOf(value));
      return;
    case FieldKind::U8V:
      // A hex u8v prints as one unbroken run without brackets, unlike hex words, which are
      // bracketed and separated by spaces.
      if (field.format == FieldFormat::Hex) return appendHex(out, value.bytes);
      out += '[';
      for (size_t i = 0; i < value.bytes.size(); ++i) {
        if (i) out += ", ";
        // The enumeration of a u8v applies to each byte by itself.
        appendTextNumber(out, field, value.bytes[i]);
      }
      out += ']';
      return;
    case FieldKind::U16V:
    case FieldKind::U32V: {
      bool hex = field.format == FieldFormat::Hex;
      out += '[';
      for (size_t i = 0; i < value.words.size(); ++i) {
        if (i) out += hex ? " " : ", ";
        if (hex) {
          char word[16];
          // Pads to the element's wire width, so leading zeros stay visible: 4 digits for 16 bits,
          // 8 for 32.
          std::snprintf(word, sizeof word, field.kind == FieldKind::U16V ? "%04X" : "%08X", value.words[i]);
          out += word;
        } else {
          appendUnsigned(out, value.words[i]);
        }
      }
      out += ']';
      return;
    }
    default:
      return;
  }
}

// Prints the sub-parameters of element but not its own fields, which the caller has already
// printed. A child's heading is indented by depth * 2 spaces and its fields by two more; the
// recursion ends at an element without children.
void appendTextElement(std::string& out, const Element& element, int depth) {
  for (const Element* child : element.children()) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += child->name() + " (" + std::to_string(child->typeNumber()) + ")\n";
    const TypeDesc& type = child->type();
    for (size_t i = 0; i < type.fields.size(); ++i) {
      if (type.fields[i].kind == FieldKind::Reserved) continue;
      out.append(static_cast<size_t>(depth + 1) * 2, ' ');
      out += type.fields[i].name + ": ";
      appendTextValue(out, type.fields[i], child->field(i));
      out += '\n';
    }
    appendTextElement(out, *child, depth + 1);
  }
}

// ---- JSON form ----

void appendJsonNumber(std::string& out, const FieldDesc& field, uint64_t number) {
  if (isSigned(field.kind)) return appendSigned(out, static_cast<int64_t>(number));
  std::string_view name = field.enumName(static_cast<int64_t>(number));
  if (!name.empty()) return appendQuoted(out, name);
  appendUnsigned(out, number);
}

void appendJsonValue(std::string& out, const FieldDesc& field, const FieldValue& value) {
  if (isScalar(field.kind)) return appendJsonNumber(out, field, value.number);
  switch (field.kind) {
    case FieldKind::U96:
    case FieldKind::U1V:
    case FieldKind::BytesToEnd:
      out += '"';
      appendHex(out, value.bytes);
      out += '"';
      return;
    case FieldKind::UTF8V:
      appendQuoted(out, textOf(value));
      return;
    case FieldKind::U8V:
      // The format option is not used here, so these bytes stay a list of numbers or names even
      // where the text form shows hex.
      out += '[';
      for (size_t i = 0; i < value.bytes.size(); ++i) {
        if (i) out += ',';
        appendJsonNumber(out, field, value.bytes[i]);
      }
      out += ']';
      return;
    case FieldKind::U16V:
    case FieldKind::U32V:
      out += '[';
      for (size_t i = 0; i < value.words.size(); ++i) {
        if (i) out += ',';
        appendUnsigned(out, value.words[i]);
      }
      out += ']';
      return;
    default:
      return;
  }
}

// {"Field":value,...,"Child":{...},"Repeated":[{...},{...}]}: sub-parameters
// by name in the order each name first appears.
void appendJsonObject(std::string& out, const Element& element) {
  out += '{';
  bool first = true;
  // Writes the comma before each key but the first. Fields and sub-parameters share it, so the
  // separators stay right when a type has no fields or no children.
  auto key = [&](std::string_view name) {
    if (!first) out += ',';
    first = false;
    appendQuoted(out, name);
    out += ':';
  };
  const TypeDesc& type = element.type();
  for (size_t i = 0; i < type.fields.size(); ++i) {
    if (type.fields[i].kind == FieldKind::Reserved) continue;
    key(type.fields[i].name);
    appendJsonValue(out, type.fields[i], element.field(i));
  }
  std::span<Element* const> children = element.children();
  for (size_t i = 0; i < children.size(); ++i) {
    uint16_t number = children[i]->typeNumber();
    bool seen = false;
    // Skips a type already written at its first occurrence: JSON keys should not repeat, so all
    // its elements are gathered there. Children A, B, A give "A":[{...},{...}],"B":{...}.
    for (size_t k = 0; k < i && !seen; ++k) seen = children[k]->typeNumber() == number;
    if (seen) continue;
    size_t count = 0;
    // Counting from i is enough, since no earlier child has this number.
    for (size_t k = i; k < children.size(); ++k) count += children[k]->typeNumber() == number;
    key(children[i]->name());
    // The count in this message decides the shape: a sub-parameter that may repeat but occurs once
    // is written as an object, not as a list of one.
    if (count == 1) {
      appendJsonObject(out, *children[i]);
      continue;
    }
    out += '[';
    bool firstItem = true;
    for (size_t k = i; k < children.size(); ++k) {
      if (children[k]->typeNumber() != number) continue;
      if (!firstItem) out += ',';
      firstItem = false;
      appendJsonObject(out, *children[k]);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

// The message's own fields are printed here because its heading differs from a parameter's;
// appendTextElement then takes over for everything below it, starting at depth 1.
std::string formatText(const Message& message) {
  std::string out = message.name() + " (" + std::to_string(message.typeNumber()) + ") MessageID " +
                    std::to_string(message.messageId()) + "\n";
  const TypeDesc& type = message.type();
  for (size_t i = 0; i < type.fields.size(); ++i) {
    if (type.fields[i].kind == FieldKind::Reserved) continue;
    out += "  " + type.fields[i].name + ": ";
    appendTextValue(out, type.fields[i], message.field(i));
    out += '\n';
  }
  appendTextElement(out, message, 1);
  return out;
}

// The type name and message id stand beside the data object, so they cannot clash with field names
// inside it.
std::string formatJson(const Message& message) {
  std::string out = "{\"type\":";
  appendQuoted(out, message.name());
  out += ",\"id\":" + std::to_string(message.messageId()) + ",\"data\":";
  appendJsonObject(out, message);
  out += '}';
  return out;
}

// Adds detail only as far as the error has it: the code alone, then its text, then the type, then
// the field or slot.
std::string formatError(const ErrorDetails& error) {
  std::string out = std::to_string(error.resultCode);
  if (error.whatText) out += std::string(" ") + error.whatText;
  if (!error.refType) return out;
  out += " (" + error.refType->name;
  if (error.refField) {
    out += "." + error.refField->name;
  } else if (error.resultCode == kErrMissingParameter && error.otherDetail >= 0 &&
             static_cast<size_t>(error.otherDetail) < error.refType->slots.size()) {
    out += "." + error.refType->slots[static_cast<size_t>(error.otherDetail)].name;
  }
  out += ')';
  return out;
}

}  // namespace llrp

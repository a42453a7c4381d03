// The type registry: enrols every core LLRP 1.0.1 type by parsing the built-in
// type table (core_table.cpp) once. A table that does not parse, names a type
// it never defines, or describes an impossible layout makes createCore fail
// instead of leaving a half-built registry.
#include <charconv>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <optional>

#include "llrp/core_table.h"
#include "llrp/types.h"

namespace llrp {

// The first entry with the value wins. An empty view means that the value has no name, and callers
// then fall back to the number.
std::string_view FieldDesc::enumName(int64_t value) const {
  for (const EnumEntry& entry : enumeration)
    if (entry.value == value) return entry.name;
  return {};
}

// Compares addresses, not names or numbers, so the type must come from the same registry as the
// slot.
bool ParamSlot::allows(const TypeDesc* type) const {
  for (const TypeDesc* member : allowed)
    if (member == type) return true;
  return false;
}

// Returns -1 for an unknown name. The parser also uses this to refuse a second field of the same
// name.
int TypeDesc::fieldIndex(std::string_view fieldName) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == fieldName) return static_cast<int>(i);
  return -1;
}

namespace {

// Owns all descriptions; slots, choices, maps and lookup tables hold plain pointers into the
// deques. Appending to a deque does not move its elements, whereas a vector would leave those
// pointers dangling. The transparent comparison lets the maps be searched with a string_view
// without building a string.
struct TypeStore {
  std::deque<TypeDesc> types;  // stable addresses
  std::deque<ChoiceDesc> choices;
  std::map<std::string, TypeDesc*, std::less<>> typeByName;
  std::map<std::string, const ChoiceDesc*, std::less<>> choiceByName;
};

constexpr uint16_t kMaxMessageType = 1023;
// TV numbers share their byte with the marker bit, which leaves seven bits. TLV numbers begin
// right after this value, so the two ranges cannot overlap.
constexpr uint16_t kMaxTvType = 127;
constexpr uint16_t kMaxTlvType = 1023;

// The words are views into text, so the table must stay in memory while they are used. Runs of
// blanks count as one separator, and a blank text gives no words.
std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  return words;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Succeeds only if the whole text is a number that fits Int. An empty text, "3x", or 70000 for a
// uint16_t gives nullopt.
template <class Int>
std::optional<Int> parseNumber(std::string_view text) {
  Int value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reserved has no word here because it is not a field kind in the table: describeWords handles its
// lines before any kind is parsed.
std::optional<FieldKind> parseKind(std::string_view word) {
  static constexpr std::pair<std::string_view, FieldKind> kKinds[] = {
      {"u1", FieldKind::U1},     {"u2", FieldKind::U2},       {"u8", FieldKind::U8},
      {"s8", FieldKind::S8},     {"u16", FieldKind::U16},     {"s16", FieldKind::S16},
      {"u32", FieldKind::U32},   {"u64", FieldKind::U64},     {"u96", FieldKind::U96},
      {"u1v", FieldKind::U1V},   {"u8v", FieldKind::U8V},     {"u16v", FieldKind::U16V},
      {"u32v", FieldKind::U32V}, {"utf8v", FieldKind::UTF8V}, {"bytesToEnd", FieldKind::BytesToEnd},
  };
  for (const auto& [name, kind] : kKinds)
    if (name == word) return kind;
  return std::nullopt;
}

std::optional<FieldFormat> parseFormat(std::string_view word) {
  if (word == "format=Hex") return FieldFormat::Hex;
  if (word == "format=UTF8") return FieldFormat::Utf8;
  if (word == "format=Datetime") return FieldFormat::Datetime;
  return std::nullopt;
}

// Width in bits of a bit field, or 0 for a field that fills whole bytes.
int bitWidth(const FieldDesc& field) {
  switch (field.kind) {
    case FieldKind::U1: return 1;
    case FieldKind::U2: return 2;
    case FieldKind::Reserved: return field.reservedBits;
    default: return 0;
  }
}

// Size in bytes of a fixed-size field, or 0 for a variable one.
int fixedBytes(FieldKind kind) {
  switch (kind) {
    case FieldKind::U8: case FieldKind::S8: return 1;
    case FieldKind::U16: case FieldKind::S16: return 2;
    case FieldKind::U32: return 4;
    case FieldKind::U64: return 8;
    case FieldKind::U96: return 12;
    default: return 0;
  }
}

// "{A=0, B=1}" without the braces.
bool parseEnumeration(std::string_view body, std::vector<EnumEntry>& out) {
  while (!body.empty()) {
    size_t comma = body.find(',');
    // Without a comma, find returns npos and substr takes all that is left. For "A=0, B=1" the
    // first round takes A=0, and the second takes B=1 after trimming the space.
    std::string_view entry = trim(body.substr(0, comma));
    body = comma == std::string_view::npos ? std::string_view{} : body.substr(comma + 1);
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return false;
    auto value = parseNumber<int>(trim(entry.substr(equals + 1)));
    std::string_view name = trim(entry.substr(0, equals));
    if (!value || name.empty()) return false;
    out.push_back(EnumEntry{*value, std::string(name)});
  }
  // An empty pair of braces is refused.
  return !out.empty();
}

class TableParser {
public:
  explicit TableParser(TypeStore& storage) : storage_(storage) {}

  // First pass: the "message" and "parameter" lines, so that later lines may
  // name any type whatever its position in the table.
  bool enrolTypes(std::string_view table) {
    return forEachLine(table, [this](std::string_view line) {
      // Lines are handed over untrimmed because the leading blank carries meaning: an indented
      // line describes the type above it. Such lines wait for the second pass.
      if (line.starts_with(' ') || line.starts_with('\t')) return true;
      return enrolType(splitWords(line));
    });
  }

  // Second pass: fields, reserved bits and sub-parameter slots of each type.
  bool describeTypes(std::string_view table) {
    TypeDesc* current = nullptr;
    return forEachLine(table, [&](std::string_view line) {
      if (!(line.starts_with(' ') || line.starts_with('\t'))) {
        std::vector<std::string_view> words = splitWords(line);
        // enrolTypes has accepted this same line, so it has at least three words and its type is
        // found. Running this pass first would break both assumptions.
        current = lookup(words[1]);
        if (words[0] == "message" && words.size() == 5) {
          current->response = lookup(words[4]);
          // The response may be defined further down the table, which is why it is resolved only
          // now. It must be a message, not a parameter.
          if (!current->response || !current->response->isMessage) return false;
        }
        return true;
      }
      // An indented line before the first type has nothing to describe.
      if (!current) return false;
      return describeLine(*current, trim(line));
    });
  }

  // Every TV type has a fixed size, and every run of bit fields fills whole bytes.
  bool checkLayouts() {
    for (TypeDesc& type : storage_.types) {
      int bits = 0;
      // Starts at 1 for the type byte of a TV parameter, so tvSize covers the whole parameter. A
      // TV with two u1 fields, 6 reserved bits and a u16 comes to 1 + 1 + 2 = 4 bytes.
      unsigned bytes = type.isMessage ? 0 : 1;
      for (const FieldDesc& field : type.fields) {
        if (int width = bitWidth(field)) {
          bits += width;
          continue;
        }
        // A whole-byte field must not begin inside a byte. The encoder relies on this, because its
        // byte writes ignore a partly filled byte.
        if (bits % 8 != 0) return false;
        bytes += bits / 8;
        bits = 0;
        int size = fixedBytes(field.kind);
        // A TV has no length on the wire, so a field of variable size would leave its end unknown.
        if (type.isTV && size == 0) return false;
        bytes += size;
      }
      // A run of bits at the end of the type has no field after it to trigger the check above.
      if (bits % 8 != 0) return false;
      bytes += bits / 8;
      if (type.isTV) {
        // Sub-parameters would make the size vary as well, so a TV may have none.
        if (!type.slots.empty()) return false;
        type.tvSize = static_cast<uint16_t>(bytes);
      }
    }
    return true;
  }

private:
  template <class Handle>
  static bool forEachLine(std::string_view table, Handle&& handle) {
    while (!table.empty()) {
      size_t end = table.find('\n');
      std::string_view line = table.substr(0, end);
      table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
      // Blank lines are skipped before the handler sees them, so handlers can count on at least
      // one word.
      if (trim(line).empty()) continue;
      if (!handle(line)) return false;
    }
    return true;
  }

  TypeDesc* lookup(std::string_view name) const {
    auto it = storage_.typeByName.find(name);
    return it == storage_.typeByName.end() ? nullptr : it->second;
  }

  bool enrolType(const std::vector<std::string_view>& words) {
    if (words.size() < 3) return false;
    TypeDesc type;
    type.name = std::string(words[1]);
    auto number = parseNumber<uint16_t>(words[2]);
    // Names are unique across messages and parameters together, as both share one map. Numbers are
    // compared later, in createCore, since a message and a parameter may have the same one.
    if (!number || lookup(type.name)) return false;
    type.number = *number;
    if (words[0] == "message") {
      bool withResponse = words.size() == 5 && words[3] == "response";
      if (!(words.size() == 3 || withResponse) || type.number > kMaxMessageType) return false;
      type.isMessage = true;
    } else if (words[0] == "parameter" && words.size() == 4) {
      type.isTV = words[3] == "tv";
      if (!type.isTV && words[3] != "tlv") return false;
      // TV takes 1 to 127 and TLV 128 to 1023, so a parameter's number alone tells its encoding.
      bool inRange = type.isTV ? type.number >= 1 && type.number <= kMaxTvType
                               : type.number > kMaxTvType && type.number <= kMaxTlvType;
      if (!inRange) return false;
    } else {
      return false;
    }
    TypeDesc& stored = storage_.types.emplace_back(std::move(type));
    // The map points at the element inside the deque, not at the local object, which has been
    // moved from.
    storage_.typeByName.emplace(stored.name, &stored);
    return true;
  }

  // The braces are cut out before the line is split into words, because an enumeration may contain
  // blanks. "field F u8 {A=0, B=1} format=Hex" yields the words before the brace, two entries, and
  // the option after it.
  bool describeLine(TypeDesc& type, std::string_view line) {
    std::vector<EnumEntry> enumeration;
    size_t open = line.find('{');
    if (open != std::string_view::npos) {
      size_t close = line.find('}', open);
      if (close == std::string_view::npos) return false;
      if (!parseEnumeration(line.substr(open + 1, close - open - 1), enumeration)) return false;
      std::string_view rest = line.substr(close + 1);
      std::string_view head = line.substr(0, open);
      return describeWords(type, splitWords(head), splitWords(rest), std::move(enumeration));
    }
    return describeWords(type, splitWords(line), {}, std::move(enumeration));
  }

  bool describeWords(TypeDesc& type, const std::vector<std::string_view>& words,
                     const std::vector<std::string_view>& afterEnum, std::vector<EnumEntry> enumeration) {
    if (words.empty()) return false;
    if (words[0] == "reserved") {
      // A wrong word count passes an empty text, which does not parse, so one test below covers
      // both mistakes. The type limits the width to 255 bits.
      auto bits = parseNumber<uint8_t>(words.size() == 2 ? words[1] : "");
      if (!bits || *bits == 0 || !enumeration.empty()) return false;
      FieldDesc field{};
      field.kind = FieldKind::Reserved;
      field.reservedBits = *bits;
      // Reserved bits are stored as a field without a name, which keeps their place in the layout
      // and keeps field indexes in line with an element's values.
      type.fields.push_back(std::move(field));
      return true;
    }
    if (words[0] == "field") return describeField(type, words, afterEnum, std::move(enumeration));
    if (words[0] == "param" && enumeration.empty()) return describeSlot(type, words);
    return false;
  }

  bool describeField(TypeDesc& type, const std::vector<std::string_view>& words,
                     const std::vector<std::string_view>& afterEnum, std::vector<EnumEntry> enumeration) {
    if (words.size() < 3) return false;
    auto kind = parseKind(words[2]);
    if (!kind) return false;
    FieldDesc field{};
    field.name = std::string(words[1]);
    field.kind = *kind;
    field.enumeration = std::move(enumeration);
    // Options may stand before or after the enumeration, so both parts are joined. Each must be a
    // known format; if several are given, the last one holds.
    std::vector<std::string_view> options(words.begin() + 3, words.end());
    options.insert(options.end(), afterEnum.begin(), afterEnum.end());
    for (std::string_view option : options) {
      auto format = parseFormat(option);
      if (!format) return false;
      field.format = *format;
    }
    if (type.fieldIndex(field.name) >= 0) return false;
    type.fields.push_back(std::move(field));
    return true;
  }

  bool describeSlot(TypeDesc& type, const std::vector<std::string_view>& words) {
    // Either "param Name count", or the same followed by "choice" and a member list joined with
    // bars.
    if (!(words.size() == 3 || (words.size() == 5 && words[3] == "choice"))) return false;
    ParamSlot slot;
    slot.name = std::string(words[1]);
    std::string_view count = words[2];
    if (count == "1") slot.minCount = 1;
    else if (count == "0-1") slot.minCount = 0;
    else if (count == "0-N") slot.many = true;
    else if (count == "1-N") slot.minCount = 1, slot.many = true;
    else return false;

    if (words.size() == 3) {
      // Without a choice, the slot's name is itself the name of the one parameter type it takes.
      const TypeDesc* member = lookup(slot.name);
      if (!member || member->isMessage) return false;
      slot.allowed.push_back(member);
    } else {
      slot.choice = enrolChoice(slot.name, words[4]);
      if (!slot.choice) return false;
      // Copied so that ParamSlot::allows works the same for plain and choice slots.
      slot.allowed = slot.choice->members;
    }
    type.slots.push_back(std::move(slot));
    return true;
  }

  // A choice named on several types is enrolled once; every use must list
  // the same members.
  const ChoiceDesc* enrolChoice(std::string_view name, std::string_view memberList) {
    // Built locally first, so a list with an unknown or empty member, or with a message in it,
    // leaves nothing behind in the store.
    ChoiceDesc choice{.name = std::string(name), .members = {}};
    while (!memberList.empty()) {
      size_t bar = memberList.find('|');
      const TypeDesc* member = lookup(memberList.substr(0, bar));
      if (!member || member->isMessage) return nullptr;
      choice.members.push_back(member);
      memberList = bar == std::string_view::npos ? std::string_view{} : memberList.substr(bar + 1);
    }
    if (choice.members.empty()) return nullptr;
    auto known = storage_.choiceByName.find(name);
    if (known != storage_.choiceByName.end())
      return known->second->members == choice.members ? known->second : nullptr;
    // A choice may not take the name of a type.
    if (lookup(name)) return nullptr;
    const ChoiceDesc& stored = storage_.choices.emplace_back(std::move(choice));
    storage_.choiceByName.emplace(stored.name, &stored);
    return &stored;
  }

  TypeStore& storage_;
};

}  // namespace

// Gives the registry's nested Storage type the contents of TypeStore, which lets TableParser work
// on the plain base without access to the registry.
struct TypeRegistry::Storage : TypeStore {};

TypeRegistry::TypeRegistry() : storage_(std::make_unique<Storage>()) {}
// Defined after Storage, because deleting it through the unique_ptr needs the complete type.
TypeRegistry::~TypeRegistry() = default;

// All or nothing: the registry is returned only when the three parser steps and the number tables
// succeed. On any failure the unique_ptr frees the partial one and the caller gets null.
std::unique_ptr<TypeRegistry> TypeRegistry::createCore() {
  try {
    std::unique_ptr<TypeRegistry> registry(new TypeRegistry());
    TableParser parser(*registry->storage_);
    std::string_view table = detail::coreTypeTable();
    // The order matters: descriptions refer to enrolled types, and the layout check needs complete
    // field lists. The || stops at the first step that fails.
    if (!parser.enrolTypes(table) || !parser.describeTypes(table) || !parser.checkLayouts())
      return nullptr;
    for (const TypeDesc& type : registry->storage_->types) {
      // The number was range-checked in enrolType, so it can index the table directly. Messages
      // and parameters have separate tables.
      const TypeDesc** slot = type.isMessage ? &registry->messageByNumber_[type.number]
                                             : &registry->parameterByNumber_[type.number];
      // A filled entry means that two types of the same sort share a number.
      if (*slot) return nullptr;
      *slot = &type;
      (type.isMessage ? registry->messageList_ : registry->parameterList_).push_back(&type);
    }
    for (const ChoiceDesc& choice : registry->storage_->choices) registry->choiceList_.push_back(&choice);
    return registry;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The bounds test lets callers pass any 16-bit number, such as one read from a frame. A number
// with no type gives null, just like one beyond the table.
const TypeDesc* TypeRegistry::message(uint16_t number) const {
  return number < std::size(messageByNumber_) ? messageByNumber_[number] : nullptr;
}

const TypeDesc* TypeRegistry::parameter(uint16_t number) const {
  return number < std::size(parameterByNumber_) ? parameterByNumber_[number] : nullptr;
}

// Finds messages and parameters alike, so a caller that needs one sort must look at isMessage.
const TypeDesc* TypeRegistry::find(std::string_view name) const {
  auto it = storage_->typeByName.find(name);
  return it == storage_->typeByName.end() ? nullptr : it->second;
}

// Choice names have their own map and are not found through find().
const ChoiceDesc* TypeRegistry::choice(std::string_view name) const {
  auto it = storage_->choiceByName.find(name);
  return it == storage_->choiceByName.end() ? nullptr : it->second;
}

}  // namespace llrp

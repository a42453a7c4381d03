// Parsing fault texts, and spoiling encoded messages.
#include "sim/faults.h"

#include <algorithm>
#include <charconv>

#include "llrp/codec.h"

namespace sim {

namespace {

// Reads fault texts into a Faults and produces the spoilt bytes for malformed messages. parseFault
// splits the text at its colons and lets the first part choose the branch: faults of the whole
// connection set a member of Faults and return at once, while faults of one message type fill a
// MessageFault that is appended only at the very end, so a refused text never adds one.
// Faults::find later looks these entries up by type and kind. makeMalformed is independent of the
// parsing and works on a copy of an encoded message.
constexpr uint32_t kImpossibleLength = 9;
// An LLRP message header starts with two bytes of version and type; the four-byte length follows
// them.
constexpr size_t kLengthOffset = 2;
constexpr size_t kTruncatedBytes = 2;
constexpr size_t kTlvHeaderSize = 4;

// The parts are views into text and must not outlive it. There is always at least one, even for
// empty text, which is why parseFault may read parts[0] unchecked. Empty parts are kept: "a::b"
// gives three.
std::vector<std::string_view> splitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string_view::npos; start = colon + 1)
    parts.push_back(text.substr(start, colon - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool parseNumber(std::string_view text, uint32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::optional<MalformedKind> malformedKind(std::string_view text) {
  if (text == "bad-length") return MalformedKind::BadLength;
  if (text == "truncated-parameter") return MalformedKind::TruncatedParameter;
  if (text == "unknown-parameter") return MalformedKind::UnknownParameter;
  return std::nullopt;
}

// A message type by its LLRP name.
const llrp::TypeDesc* requestType(const llrp::TypeRegistry& registry, std::string_view name) {
  const llrp::TypeDesc* type = registry.find(name);
  if (!type || !type->isMessage) return nullptr;
  return type;
}

std::optional<uint16_t> statusCode(const llrp::TypeRegistry& registry, std::string_view text) {
  uint32_t number = 0;
  // A number is taken as it stands, even if LLRP names no such code, but 70000 does not fit the
  // 16-bit field and is refused. Other texts must match a name in the enumeration of StatusCode.
  if (parseNumber(text, number)) return number <= 0xFFFF ? std::optional<uint16_t>(uint16_t(number)) : std::nullopt;
  const llrp::TypeDesc* llrpStatus = registry.find("LLRPStatus");
  if (!llrpStatus) return std::nullopt;
  const int index = llrpStatus->fieldIndex("StatusCode");
  if (index < 0) return std::nullopt;
  for (const llrp::EnumEntry& entry : llrpStatus->fields[size_t(index)].enumeration)
    if (entry.name == text) return uint16_t(entry.value);
  return std::nullopt;
}

void putLength(std::vector<uint8_t>& bytes, uint32_t length) {
  // Writes big-endian, highest byte first: length 9 becomes 00 00 00 09. The buffer must already
  // hold the header.
  for (int i = 0; i < 4; ++i) bytes[kLengthOffset + size_t(i)] = uint8_t(length >> (24 - 8 * i));
}

}  // namespace

// With two faults of the same type and kind the earlier one wins. The pointer leads into
// perMessage and is invalid once that vector grows.
const MessageFault* Faults::find(uint16_t messageType, MessageFault::Kind kind) const {
  for (const MessageFault& fault : perMessage)
    if (fault.messageType == messageType && fault.kind == kind) return &fault;
  return nullptr;
}

bool parseFault(const llrp::TypeRegistry& registry, std::string_view text, Faults& faults, std::string& error) {
  const std::vector<std::string_view> parts = splitColons(text);
  const std::string_view name = parts[0];
  auto fail = [&](const std::string& reason) {
    error = "bad fault '" + std::string(text) + "': " + reason;
    return false;
  };
  // A part that is absent counts the same as an unknown name, so the branches can test both with
  // one call. The fault is changed only on success.
  auto typeAt = [&](size_t index, MessageFault& fault) {
    const llrp::TypeDesc* type = index < parts.size() ? requestType(registry, parts[index]) : nullptr;
    if (type) fault.messageType = type->number;
    return type != nullptr;
  };

  if (name == "close-during-inventory" && parts.size() == 1) {
    faults.closeDuringInventory = true;
    return true;
  }
  if (name == "freeze-after") {
    // The size test comes first because it guards the access to parts[1]. Zero is refused since it
    // means "never" in Faults.
    if (parts.size() != 2 || !parseNumber(parts[1], faults.freezeAfterSeconds) || faults.freezeAfterSeconds == 0)
      return fail("expected freeze-after:S with S above 0");
    return true;
  }
  if (name == "close-after") {
    if (parts.size() != 2 || !parseNumber(parts[1], faults.closeAfter) || faults.closeAfter == 0)
      return fail("expected close-after:N with N above 0");
    return true;
  }
  MessageFault fault;
  if (name == "drop" || name == "error-message") {
    fault.kind = name == "drop" ? MessageFault::Kind::Drop : MessageFault::Kind::ErrorMessage;
    if (parts.size() != 2 || !typeAt(1, fault)) return fail("expected " + std::string(name) + ":MESSAGE_TYPE");
  } else if (name == "delay") {
    fault.kind = MessageFault::Kind::Delay;
    if (parts.size() != 3 || !typeAt(1, fault) || !parseNumber(parts[2], fault.delayMs))
      return fail("expected delay:MESSAGE_TYPE:MILLISECONDS");
  } else if (name == "status") {
    fault.kind = MessageFault::Kind::Status;
    const std::optional<uint16_t> code = parts.size() == 3 ? statusCode(registry, parts[2]) : std::nullopt;
    if (!code || !typeAt(1, fault)) return fail("expected status:MESSAGE_TYPE:STATUS_CODE");
    fault.statusCode = *code;
  } else if (name == "refuse-after") {
    fault.kind = MessageFault::Kind::RefuseAfter;
    // Scratch object: typeAt can only store into messageType, so the trigger is resolved here and
    // then copied to triggerType.
    MessageFault trigger;
    if (parts.size() != 4 || !typeAt(1, trigger) || !typeAt(2, fault) || !parseNumber(parts[3], fault.refusals) ||
        fault.refusals == 0)
      return fail("expected refuse-after:TRIGGER_TYPE:MESSAGE_TYPE:N with N above 0");
    fault.triggerType = trigger.messageType;
  } else if (name == "malformed") {
    const std::optional<MalformedKind> kind = parts.size() >= 2 ? malformedKind(parts[1]) : std::nullopt;
    if (!kind || parts.size() > 3)
      return fail("expected malformed:bad-length|truncated-parameter|unknown-parameter[:MESSAGE_TYPE]");
    if (parts.size() == 2) {
      // Without a type the fault belongs to the start of the connection, so it returns before the
      // append to perMessage.
      faults.malformedOnConnect.push_back(*kind);
      return true;
    }
    fault.kind = MessageFault::Kind::Malformed;
    fault.malformed = *kind;
    if (!typeAt(2, fault)) return fail("unknown message type");
  } else {
    return fail("unknown fault");
  }
  faults.perMessage.push_back(fault);
  return true;
}

// The input must hold at least a full message header, because the truncation subtracts the header
// size from an unsigned length.
std::vector<uint8_t> makeMalformed(std::span<const uint8_t> encoded, MalformedKind kind) {
  std::vector<uint8_t> bytes(encoded.begin(), encoded.end());
  switch (kind) {
    case MalformedKind::BadLength:
      // 9 is less than the ten bytes of the header itself, so no real message can have this
      // length. The bytes sent stay complete.
      putLength(bytes, kImpossibleLength);
      break;
    case MalformedKind::TruncatedParameter:
      // The last parameter keeps its length field but loses its last bytes,
      // while the header's length matches what is sent.
      bytes.resize(bytes.size() - std::min(kTruncatedBytes, bytes.size() - llrp::kMessageHeaderSize));
      // A 30-byte message is cut to 28 and announces 28, so the framing holds and only the last
      // parameter is short. A bare header of 10 bytes loses nothing.
      putLength(bytes, uint32_t(bytes.size()));
      break;
    case MalformedKind::UnknownParameter:
      // Type 1000 is 0x03E8, so the appended bytes are 03 E8 00 04: a parameter whose length
      // covers only its own header. The message length is then raised by 4 to include it.
      bytes.push_back(uint8_t(kUnassignedParameterType >> 8));
      bytes.push_back(uint8_t(kUnassignedParameterType));
      bytes.push_back(0);
      bytes.push_back(uint8_t(kTlvHeaderSize));
      putLength(bytes, uint32_t(bytes.size()));
      break;
  }
  return bytes;
}

}  // namespace sim

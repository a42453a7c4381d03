// Writing and reading the publisher's MQTT 3.1.1 packets.
#include "mqtt/mqtt_packets.h"

namespace mqtt::packets {
namespace {

// These flag bits share the low nibble of a PUBLISH's first byte or fill CONNECT's flags byte, so
// equal values such as kWillQos1 and kDuplicate belong to different bytes and must not be mixed.
constexpr uint8_t kProtocolLevel = 4;  // 3.1.1
constexpr uint8_t kCleanSession = 0x02;
constexpr uint8_t kWillFlag = 0x04;
constexpr uint8_t kWillQos1 = 0x08;
constexpr uint8_t kWillRetain = 0x20;
constexpr uint8_t kPasswordFlag = 0x40;
constexpr uint8_t kUserNameFlag = 0x80;
constexpr uint8_t kQos1 = 0x02;
constexpr uint8_t kRetain = 0x01;
constexpr uint8_t kDuplicate = 0x08;
constexpr int kLengthBytesAtMost = 4;

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 321 is 2 * 128 +
// 65 and becomes 0xC1 0x02. The loop runs once even for 0, which still needs its one byte.
void appendLength(std::string& packet, size_t length) {
  do {
    uint8_t digit = length % 128;
    length /= 128;
    if (length > 0) digit |= 0x80;
    packet.push_back(static_cast<char>(digit));
  } while (length > 0);
}

void appendWord(std::string& packet, uint16_t word) {
  packet.push_back(static_cast<char>(word >> 8));
  packet.push_back(static_cast<char>(word & 0xFF));
}

// The cast would cut a length above 65535 while the whole text was still appended, so callers keep
// to kLongestString.
void appendString(std::string& packet, std::string_view text) {
  appendWord(packet, static_cast<uint16_t>(text.size()));
  packet.append(text);
}

uint16_t wordAt(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
}

}  // namespace

std::string connect(const ConnectFields& fields) {
  std::string body;
  // The explicit 6 is needed because the literal begins with a zero byte, the high half of the
  // length word.
  body.append("\0\4MQTT", 6);
  body.push_back(static_cast<char>(kProtocolLevel));
  // Each flag announces a field appended below, so the two sets of conditions must agree. A will
  // alone gives 0x02 | 0x04 | 0x08 | 0x20 = 0x2E; a user with a password adds 0xC0, making 0xEE.
  uint8_t flags = kCleanSession;
  if (!fields.willTopic.empty()) flags |= kWillFlag | kWillQos1 | kWillRetain;
  if (!fields.user.empty()) flags |= kUserNameFlag | (fields.password.empty() ? 0 : kPasswordFlag);
  body.push_back(static_cast<char>(flags));
  appendWord(body, fields.keepaliveSeconds);
  // MQTT fixes this order: client ID, will topic, will payload, user, password. The broker tells
  // them apart by position and flags alone.
  appendString(body, fields.clientId);
  if (!fields.willTopic.empty()) {
    appendString(body, fields.willTopic);
    appendString(body, fields.willPayload);
  }
  if (!fields.user.empty()) {
    appendString(body, fields.user);
    if (!fields.password.empty()) appendString(body, fields.password);
  }
  std::string packet(1, static_cast<char>(kConnect << 4));
  appendLength(packet, body.size());
  return packet + body;
}

bool appendPublish(std::string& packet, std::string_view topic, std::string_view payload, bool retain,
                   uint16_t packetId) {
  if (topic.size() > kLongestString) return false;
  // Two length bytes for the topic and two for the packet ID: a topic of 3 bytes and a payload of
  // 10 give 17. Both limits are checked before the first byte is appended, so a refusal leaves
  // packet as it was.
  const size_t remainder = 2 + topic.size() + 2 + payload.size();
  if (remainder > kLongestRemainder) return false;
  packet.reserve(packet.size() + 1 + kLengthBytesAtMost + remainder);
  // 0x32, or 0x33 when retained.
  packet.push_back(static_cast<char>(kPublish << 4 | kQos1 | (retain ? kRetain : 0)));
  appendLength(packet, remainder);
  appendString(packet, topic);
  appendWord(packet, packetId);
  // The payload has no length of its own: it is whatever the remaining length leaves after the ID.
  packet.append(payload);
  return true;
}

void markDuplicate(std::string& publishPacket) {
  // Only byte 0 changes, 0x32 to 0x3A, so the string must hold one PUBLISH from its start; marking
  // twice does no harm.
  if (!publishPacket.empty()) publishPacket[0] = static_cast<char>(publishPacket[0] | kDuplicate);
}

// The length is given because the second byte is zero, where a plain C string would end.
std::string_view pingRequest() { return std::string_view("\xC0\0", 2); }

std::string_view disconnect() { return std::string_view("\xE0\0", 2); }

namespace {

// The remaining length and where the body starts: false while the length
// bytes are not all there, and at 0 when they are malformed.
bool readRemainder(std::string_view bytes, size_t& length, size_t& at) {
  length = 0;
  at = 1;
  for (int shift = 0;; shift += 7, ++at) {
    // Length bytes sit at 1 to 4. A fourth with its top bit set is malformed at once, without
    // waiting for a fifth.
    if (at > kLengthBytesAtMost) {
      at = 0;
      return true;
    }
    if (at >= bytes.size()) return false;
    const auto digit = static_cast<uint8_t>(bytes[at]);
    // 0xC1 0x02 reads as 65, then 2 << 7 = 256 more: 321.
    length |= static_cast<size_t>(digit & 0x7F) << shift;
    if ((digit & 0x80) == 0) break;
  }
  // Steps past the last length byte to the body, so a good header leaves at between 2 and 5 and 0
  // stays free to mean malformed.
  ++at;
  return true;
}

}  // namespace

long long declaredRemainder(std::string_view bytes) {
  size_t length = 0;
  size_t at = 0;
  if (!readRemainder(bytes, length, at)) return -1;
  return at == 0 ? -2 : static_cast<long long>(length);
}

const char* typeName(uint8_t type) {
  static const char* const names[] = {"reserved type 0", "CONNECT",   "CONNACK",   "PUBLISH", "PUBACK",   "PUBREC",
                                      "PUBREL",          "PUBCOMP",   "SUBSCRIBE", "SUBACK",  "UNSUBSCRIBE",
                                      "UNSUBACK",        "PINGREQ",   "PINGRESP",  "DISCONNECT", "AUTH"};
  return type < 16 ? names[type] : "unknown type";
}

long nextPacket(std::string_view bytes, Incoming& packet) {
  size_t length = 0;
  size_t at = 0;
  if (!readRemainder(bytes, length, at)) return 0;
  if (at == 0) return -1;
  // Cannot wrap: readRemainder succeeded, so at is no larger than the size.
  if (bytes.size() - at < length) return 0;
  packet.type = static_cast<uint8_t>(bytes[0]) >> 4;
  packet.flags = static_cast<uint8_t>(bytes[0]) & 0x0F;
  // A view into the caller's buffer, valid only until those bytes are changed or removed.
  packet.body = bytes.substr(at, length);
  return static_cast<long>(at + length);
}

int connackCode(std::string_view body) { return body.size() == 2 ? static_cast<uint8_t>(body[1]) : -1; }

// The wider return type keeps -1 apart from every 16-bit ID.
long pubackId(std::string_view body) { return body.size() == 2 ? wordAt(body, 0) : -1; }

const char* connackText(int code) {
  switch (code) {
    case 0: return "Connection Accepted.";
    case 1: return "Connection Refused: unacceptable protocol version.";
    case 2: return "Connection Refused: identifier rejected.";
    case 3: return "Connection Refused: broker unavailable.";
    case kBadUserNameOrPassword: return "Connection Refused: bad user name or password.";
    case kNotAuthorised: return "Connection Refused: not authorised.";
    // Also takes the -1 that connackCode gives for a body of the wrong size.
    default: return "Connection Refused: unknown reason.";
  }
}

}  // namespace mqtt::packets

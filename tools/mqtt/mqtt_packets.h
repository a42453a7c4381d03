// The MQTT 3.1.1 packets of a QoS 1 publisher: CONNECT, PUBLISH, PINGREQ
// and DISCONNECT written, CONNACK, PUBACK and PINGRESP read. Bytes only: no
// socket, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mqtt::packets {

// The packet types, as the high four bits of a packet's first byte.
enum Type : uint8_t {
  kConnect = 1,
  kConnack = 2,
  kPublish = 3,
  kPuback = 4,
  kSubscribe = 8,
  kSuback = 9,
  kPingreq = 12,
  kPingresp = 13,
  kDisconnect = 14,
};

// The longest remaining length MQTT can express (four bytes of seven bits).
inline constexpr size_t kLongestRemainder = 268435455;
// The longest string MQTT can carry (a client ID, user, password, topic).
inline constexpr size_t kLongestString = 0xFFFF;
// The longest packet a publisher takes from a broker: CONNACK and PUBACK
// carry two bytes after their fixed header, PINGRESP none.
inline constexpr size_t kLongestIncomingRemainder = 2;
// A fixed header takes at most five bytes: the type and four of length.
inline constexpr size_t kLongestFixedHeader = 5;
// CONNACK's return codes that no retry can mend.
inline constexpr uint8_t kIdentifierRejected = 2;
inline constexpr uint8_t kBadUserNameOrPassword = 4;
inline constexpr uint8_t kNotAuthorised = 5;

struct ConnectFields {
  std::string_view clientId;
  uint16_t keepaliveSeconds = 0;
  std::string_view willTopic;  // empty: no will; the will is retained, QoS 1
  std::string_view willPayload;
  std::string_view user;  // empty: anonymous
  std::string_view password;  // sent only with a user
};

// Whether MQTT can carry text as a string.
inline bool fitsString(std::string_view text) { return text.size() <= kLongestString; }
// A CONNECT with a clean session; its strings must fit (fitsString).
std::string connect(const ConnectFields& fields);
// A QoS 1 PUBLISH appended to packet; false, with nothing appended, when the
// topic or the payload is too long for MQTT.
bool appendPublish(std::string& packet, std::string_view topic, std::string_view payload, bool retain,
                   uint16_t packetId);
// Marks a PUBLISH as sent before (DUP), for sending it again on a new connection.
void markDuplicate(std::string& publishPacket);
std::string_view pingRequest();
std::string_view disconnect();

struct Incoming {
  uint8_t type = 0;
  uint8_t flags = 0;  // the low four bits of the first byte
  std::string_view body;  // the variable header and payload
};
// The packet at the front of bytes: its whole size with packet filled in, 0
// while its bytes have not all arrived, -1 when its length is malformed.
long nextPacket(std::string_view bytes, Incoming& packet);
// The remaining length a fixed header at the front of bytes declares, once
// its length bytes are all there: the length, -1 while they are not, -2
// when they are malformed.
long long declaredRemainder(std::string_view bytes);
// The name of a packet type, for a reason in words ("PUBLISH").
const char* typeName(uint8_t type);

// A CONNACK's return code, or -1 when the body is not a CONNACK's.
int connackCode(std::string_view body);
// A PUBACK's packet identifier, or -1 when the body is not a PUBACK's.
long pubackId(std::string_view body);
// What a CONNACK's return code means, in words.
const char* connackText(int code);

}  // namespace mqtt::packets

// The stream's MQTT client: its packets byte for byte, and its behaviour
// against a scripted broker on a loopback socket where a real broker cannot
// be made to misbehave: acknowledgements out of order or twice, a
// connection lost with messages unacknowledged, the CONNACK codes, and a
// table of brokers that go silent, flood, or send what a publisher never
// takes: each noticed within bounds, said, and no message lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/tcp_socket.h"
#include "mqtt/mqtt_channel.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_packets.h"

namespace {

using namespace std::chrono_literals;
namespace packets = mqtt::packets;

// The upper bound for waits that are expected to succeed. They return as soon as their condition
// holds, so a passing test doesn't spend it. Checks that nothing arrives use 300 ms instead,
// because those run out in full.
constexpr auto kGenerous = 20s;

// Takes ints so that values above 127, such as 0x80, can be listed without a narrowing error.
// Building by push_back keeps zero bytes, which a C string literal would end at.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// --- packets ---

struct LengthCase {
  // The remaining length is 5 more than this: 122 gives 127, the largest that fits in one byte,
  // and 123 gives 128, which needs two.
  size_t payloadSize;
  std::string lengthBytes;  // the remaining length as MQTT writes it
};

// Checks the writer and the reader against each other, and the length bytes against fixed values,
// so that a mistake shared by both sides still shows.
class PublishLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PublishLength, IsWrittenInAsFewBytesAsItNeedsAndReadBack) {
  const std::string topic = "t";  // 2 + 1 bytes of topic and 2 of packet ID
  // Counts what follows the length field: topic length (2), topic (1), packet ID (2) and payload.
  // The first byte and the length field itself are not part of it.
  const size_t remainder = 5 + GetParam().payloadSize;
  const std::string payload(GetParam().payloadSize, 'x');
  std::string packet;
  ASSERT_TRUE(packets::appendPublish(packet, topic, payload, false, 0x1234));
  EXPECT_EQ(packet.substr(1, GetParam().lengthBytes.size()), GetParam().lengthBytes);
  ASSERT_EQ(packet.size(), 1 + GetParam().lengthBytes.size() + remainder);

  packets::Incoming incoming;
  // nextPacket returns the number of bytes the packet takes up, 0 while it is incomplete and -1
  // when it is malformed.
  ASSERT_EQ(packets::nextPacket(packet, incoming), static_cast<long>(packet.size()));
  EXPECT_EQ(incoming.type, packets::kPublish);
  EXPECT_EQ(incoming.flags, 0x02);  // QoS 1, no DUP, no retain
  EXPECT_EQ(incoming.body.substr(0, 5), bytes({0, 1, 't', 0x12, 0x34}));
  // One byte short, the packet is not there yet.
  EXPECT_EQ(packets::nextPacket(std::string_view(packet).substr(0, packet.size() - 1), incoming), 0);
}

// Each pair sits on both sides of a step: 127 and 128, 16383 and 16384, 2097151 and 2097152. A
// byte holds seven bits, lowest first, and its high bit says that another follows, so 128 is 0x80
// (0, more to come) and then 0x01 (1 times 128).
INSTANTIATE_TEST_SUITE_P(Boundaries, PublishLength,
                         ::testing::Values(LengthCase{122, bytes({127})}, LengthCase{123, bytes({0x80, 0x01})},
                                           LengthCase{16378, bytes({0xFF, 0x7F})},
                                           LengthCase{16379, bytes({0x80, 0x80, 0x01})},
                                           LengthCase{2097146, bytes({0xFF, 0xFF, 0x7F})},
                                           LengthCase{2097147, bytes({0x80, 0x80, 0x80, 0x01})}));

TEST(MqttPackets, ALengthOfFiveBytesIsMalformed) {
  packets::Incoming incoming;
  // A fourth length byte with its high bit set would call for a fifth, which MQTT doesn't allow.
  // After only three such bytes, as in the next check, a fourth could still end the length, so the
  // answer there is to wait.
  EXPECT_EQ(packets::nextPacket(bytes({0x40, 0x80, 0x80, 0x80, 0x80, 0x01}), incoming), -1);
  EXPECT_EQ(packets::nextPacket(bytes({0x40, 0x80, 0x80, 0x80}), incoming), 0);  // not all there yet
  EXPECT_EQ(packets::nextPacket("", incoming), 0);
}

TEST(MqttPackets, PublishMarksRetainAndDuplicate) {
  std::string packet;
  ASSERT_TRUE(packets::appendPublish(packet, "a/b", "on", true, 7));
  // The high half is the type, 3 for PUBLISH; the low half is QoS 1 (0x02) plus retain (0x01).
  // Marking the packet a duplicate adds 0x08, which makes 0x3B.
  EXPECT_EQ(static_cast<uint8_t>(packet[0]), 0x33);
  packets::markDuplicate(packet);
  EXPECT_EQ(static_cast<uint8_t>(packet[0]), 0x3B);
  // The remaining length 9 is 2 + 3 for the topic, 2 for the ID and 2 for the payload. Marking
  // changes the first byte and leaves the others as they were.
  EXPECT_EQ(packet, bytes({0x3B, 9, 0, 3, 'a', '/', 'b', 0, 7, 'o', 'n'}));
}

TEST(MqttPackets, ATopicTooLongForMqttIsRefusedAndNothingAppended) {
  std::string packet = "kept";
  // The topic's length is written in two bytes, so 65535 is the longest and 65536 would wrap to 0.
  // The buffer starts non-empty to show that a refusal leaves earlier content alone.
  EXPECT_FALSE(packets::appendPublish(packet, std::string(65536, 't'), "x", false, 1));
  EXPECT_EQ(packet, "kept");
}

struct ConnectCase {
  const char* name;
  // In order: client ID, keepalive in seconds, will topic, will payload, user name, password. An
  // empty will topic, user name or password leaves out its part of the packet and its flag.
  packets::ConnectFields fields;
  std::string expected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class ConnectPacket : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectPacket, CarriesTheWillAndCredentialsWithTheirFlags) {
  EXPECT_EQ(packets::connect(GetParam().fields), GetParam().expected);
}

// The start shared by the expected CONNECT bodies: the protocol name with its two-byte length,
// then level 4, which is MQTT 3.1.1. The flags byte comes next.
const std::string kConnectHeader = bytes({0, 4, 'M', 'Q', 'T', 'T', 4});

// The flags byte adds up as follows: 0x02 clean session, 0x04 will, 0x08 will at QoS 1, 0x20 will
// retained, 0x40 password, 0x80 user name. So 0x2E is a retained QoS 1 will and 0xC2 a user with
// password. The anonymous length 14 is 7 of header, 1 of flags, 2 of keepalive and 4 of client ID.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectPacket,
    ::testing::Values(
        ConnectCase{"Anonymous", {"id", 30, "", "", "", ""},
                    bytes({0x10, 14}) + kConnectHeader + bytes({0x02, 0, 30, 0, 2, 'i', 'd'})},
        ConnectCase{"WillRetainedQos1", {"id", 30, "w", "off", "", ""},
                    bytes({0x10, 22}) + kConnectHeader + bytes({0x2E, 0, 30, 0, 2, 'i', 'd', 0, 1, 'w', 0, 3}) +
                        "off"},
        ConnectCase{"UserAndPassword", {"id", 60, "", "", "u", "pw"},
                    bytes({0x10, 21}) + kConnectHeader +
                        bytes({0xC2, 0, 60, 0, 2, 'i', 'd', 0, 1, 'u', 0, 2, 'p', 'w'})},
        ConnectCase{"UserWithoutPassword", {"id", 60, "", "", "u", ""},
                    bytes({0x10, 17}) + kConnectHeader + bytes({0x82, 0, 60, 0, 2, 'i', 'd', 0, 1, 'u'})}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

// --- the client against a scripted broker ---

// What the client told: "connected", "refused:final", "refused:retry",
// "published:ID", "lost", ...
class RecordedEvents : public mqtt::ClientEvents {
public:
  void connected() override { add("connected"); }
  // The reason text is dropped here, so waitForReason can't match on a refusal; wait for the event
  // name instead.
  void refused(const char*, bool final) override { add(final ? "refused:final" : "refused:retry"); }
  void untrusted(const char*) override { add("untrusted"); }
  void unreachable(const char* reason) override { add("unreachable", reason); }
  void disconnected(bool expected, const char* reason) override {
    add(expected ? "disconnected" : "lost", reason);
  }
  void published(int messageId) override { add("published:" + std::to_string(messageId)); }
  void ignored(const char* what) override { add("ignored", what); }

  // Waits for an event whose reason holds text; the reasons said so far when none did.
  bool waitForReason(const std::string& text, std::string& said) {
    // The reasons are gathered under the same lock as the search, so the text handed back is the
    // state the result was judged on. A stored reason starts with its event name, so the text may
    // match that too.
    std::unique_lock<std::mutex> lock(mutex_);
    const bool found = changed_.wait_for(lock, kGenerous, [&] {
      return std::any_of(reasons_.begin(), reasons_.end(),
                         [&](const std::string& reason) { return reason.find(text) != std::string::npos; });
    });
    said.clear();
    for (const std::string& reason : reasons_) said += reason + "\n";
    return found;
  }

  // Events stay recorded, so this returns at once for one that has already happened. It can't wait
  // for a second "connected" or "lost"; after a reconnect the tests follow the packets at the
  // broker instead.
  bool waitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return countLocked(event) > 0; });
  }
  size_t count(const std::string& event) {
    std::lock_guard<std::mutex> hold(mutex_);
    return countLocked(event);
  }

private:
  // The lock is released before the notification, so that a woken waiter doesn't run straight into
  // a held mutex. Without a reason only the event is recorded.
  void add(const std::string& event, const char* reason = nullptr) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      events_.push_back(event);
      if (reason) reasons_.push_back(event + ": " + reason);
    }
    changed_.notify_all();
  }
  // The caller must hold mutex_. The mutex isn't recursive, so taking it again here would deadlock
  // waitFor and count.
  size_t countLocked(const std::string& event) const {
    return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
  }

  // Guards both lists below, which the client's callbacks fill while the test's thread searches
  // them.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::string> reasons_;
};

struct ReceivedPacket {
  uint8_t type = 0;
  uint8_t flags = 0;
  std::string body;
};

// A broker that accepts one connection at a time and does what the test says.
class ScriptedBroker {
public:
  ScriptedBroker() {
    std::string error;
    // Port 0 lets the system pick a free port, which comes back in port_ for the fixture's
    // settings. A constructor can't use the ASSERT macros, since they return a value-less result
    // from the function, hence ADD_FAILURE.
    if (tcpsocket::listen("127.0.0.1", 0, listening_, port_, error) != 0) ADD_FAILURE() << error;
  }
  ~ScriptedBroker() {
    dropConnection();
    tcpsocket::close(listening_);
  }
  int port() const { return port_; }

  bool acceptConnection() {
    // Any earlier connection is closed first, so a test can call this again for the client's next
    // attempt.
    dropConnection();
    bool ready = false;
    if (tcpsocket::waitReadable(std::span(&listening_, 1), std::span(&ready, 1),
                                static_cast<int>(std::chrono::milliseconds(kGenerous).count())) != 1)
      return false;
    connection_ = tcpsocket::accept(listening_);
    // A packet half read from the previous connection would otherwise be taken as the start of
    // this one's stream.
    received_.clear();
    return connection_ != tcpsocket::kNoSocket;
  }
  void dropConnection() {
    // With no connection there is nothing to close, so the destructor and acceptConnection may
    // call this in either state.
    if (connection_ == tcpsocket::kNoSocket) return;
    tcpsocket::close(connection_);
    connection_ = tcpsocket::kNoSocket;
  }
  void send(const std::string& packet) {
    tcpsocket::sendAll(connection_, reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
  }
  // The next packet from the client, or nothing within the time given.
  std::optional<ReceivedPacket> next(std::chrono::milliseconds within = kGenerous) {
    // The deadline is fixed once, so a packet arriving in small pieces can't stretch the wait
    // beyond the time given.
    const auto giveUp = std::chrono::steady_clock::now() + within;
    for (;;) {
      packets::Incoming incoming;
      // The buffer is tried before the socket, because one read may have brought several packets.
      // Waiting first would stall on a packet that is already here.
      const long size = packets::nextPacket(received_, incoming);
      if (size > 0) {
        // The body is copied before the erase removes the bytes it was parsed from.
        ReceivedPacket packet{incoming.type, incoming.flags, std::string(incoming.body)};
        received_.erase(0, static_cast<size_t>(size));
        return packet;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
      bool ready = false;
      if (left.count() <= 0 ||
          tcpsocket::waitReadable(std::span(&connection_, 1), std::span(&ready, 1), static_cast<int>(left.count())) != 1)
        return std::nullopt;
      uint8_t chunk[4096];
      const long got = tcpsocket::receive(connection_, chunk, sizeof chunk);
      // A closed connection and a read error both come back as nothing, just as a timeout does.
      // Callers use this to see that the client has gone.
      if (got <= 0) return std::nullopt;
      received_.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
    }
  }
  // The next packet, which must be of this type.
  ReceivedPacket expect(uint8_t type) {
    // Failures here are recorded without ending the test. When no packet came, the caller gets one
    // of type 0 with an empty body.
    std::optional<ReceivedPacket> packet = next();
    if (!packet) {
      ADD_FAILURE() << "no packet came; expected type " << int{type};
      return {};
    }
    EXPECT_EQ(packet->type, type);
    return *packet;
  }

private:
  tcpsocket::Socket listening_ = tcpsocket::kNoSocket;
  tcpsocket::Socket connection_ = tcpsocket::kNoSocket;
  uint16_t port_ = 0;
  // Bytes read from the connection but not yet returned by next(); it may end in the middle of a
  // packet.
  std::string received_;
};

// The third byte is the session-present flag, here 0, and the fourth the return code, where 0
// means accepted.
std::string connack(int code) { return bytes({0x20, 2, 0, code}); }
// The ID goes high byte first: 4242 is 0x1092 and becomes 0x10, 0x92.
std::string puback(int id) { return bytes({0x40, 2, id >> 8, id & 0xFF}); }
// The ID stands right after the topic, so for topic "t" it is in bytes 3 and 4 and the payload
// starts at 5. The casts to uint8_t matter where char is signed: a byte such as 0x92 would
// otherwise turn negative and spoil the result.
int publishIdOf(const ReceivedPacket& packet) {
  const size_t topicLength = static_cast<uint8_t>(packet.body[0]) << 8 | static_cast<uint8_t>(packet.body[1]);
  return static_cast<uint8_t>(packet.body[2 + topicLength]) << 8 | static_cast<uint8_t>(packet.body[3 + topicLength]);
}
std::string publishPayloadOf(const ReceivedPacket& packet) {
  const size_t topicLength = static_cast<uint8_t>(packet.body[0]) << 8 | static_cast<uint8_t>(packet.body[1]);
  return packet.body.substr(4 + topicLength);
}

// Pairs one client with one scripted broker. SetUp builds a client from the default settings but
// doesn't start it; a test that needs other settings changes them and calls makeClient again
// before starting.
class MqttClient : public ::testing::Test {
protected:
  void SetUp() override {
    settings.clientId = "scripted";
    settings.host = "127.0.0.1";
    settings.port = broker.port();
    settings.willTopic = "w";
    settings.willPayload = "offline";
    makeClient();
  }
  void makeClient() {
    std::string error;
    client = mqtt::Client::create(settings, events, error);
    // A fatal assertion leaves only this function, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The same goes for connect().
    ASSERT_TRUE(client) << error;
  }
  // Starts the client and has the broker accept it.
  void connect() {
    client->start();
    ASSERT_TRUE(broker.acceptConnection());
    broker.expect(packets::kConnect);
    broker.send(connack(0));
    ASSERT_TRUE(events.waitFor("connected"));
  }
  // The client goes first, while the broker and the events it was created with still exist.
  void TearDown() override { client.reset(); }

  // Returns the ID the client assigned, which the tests compare with the ID in the packet and in
  // "published:ID". It also works without a connection; the message then waits.
  int publish(const std::string& payload) {
    int id = 0;
    EXPECT_EQ(client->publish("t", payload, false, &id), 0);
    client->flush();
    return id;
  }

  mqtt::ClientSettings settings;
  ScriptedBroker broker;
  RecordedEvents events;
  std::unique_ptr<mqtt::Client> client;
};

TEST_F(MqttClient, SendsWhatWasPublishedBeforeTheBrokerAnsweredOnlyAfterCONNACK) {
  const int first = publish("early");
  client->start();
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  // This wait has to run out in full to prove that nothing came, so it is kept short.
  EXPECT_FALSE(broker.next(300ms)) << "a PUBLISH went out before CONNACK";
  broker.send(connack(0));
  ASSERT_TRUE(events.waitFor("connected"));
  const ReceivedPacket publish = broker.expect(packets::kPublish);
  EXPECT_EQ(publishIdOf(publish), first);
  EXPECT_EQ(publishPayloadOf(publish), "early");
}

TEST_F(MqttClient, AcknowledgementsOutOfOrderAndALossResendOnlyTheUnacknowledgedInOrderAsDuplicates) {
  client->start();
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  broker.send(connack(0));
  ASSERT_TRUE(events.waitFor("connected"));
  const int ids[] = {publish("one"), publish("two"), publish("three")};
  for (const int id : ids) EXPECT_EQ(publishIdOf(broker.expect(packets::kPublish)), id);
  broker.send(puback(ids[1]));
  // The acknowledgement must have been handled before the connection is dropped. Otherwise it
  // could be lost with it, and the client would rightly send "two" again.
  ASSERT_TRUE(events.waitFor("published:" + std::to_string(ids[1])));

  broker.dropConnection();
  ASSERT_TRUE(events.waitFor("lost"));
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  broker.send(connack(0));
  // "two" was acknowledged before the loss, so only its neighbours come back, in their original
  // order.
  for (const char* payload : {"one", "three"}) {
    const ReceivedPacket again = broker.expect(packets::kPublish);
    EXPECT_EQ(publishPayloadOf(again), payload);
    EXPECT_EQ(again.flags & 0x08, 0x08) << payload << " is not marked DUP";
  }
  EXPECT_FALSE(broker.next(300ms)) << "an acknowledged message was sent again";
  broker.send(puback(ids[0]) + puback(ids[2]) + puback(ids[1]));  // the last one is a late duplicate
  ASSERT_TRUE(events.waitFor("published:" + std::to_string(ids[2])));
  EXPECT_EQ(events.count("published:" + std::to_string(ids[0])), 1u);
  EXPECT_EQ(events.count("published:" + std::to_string(ids[1])), 1u);
}

TEST_F(MqttClient, ANewMessageAfterAResendFollowsTheResentOnes) {
  client->start();
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  broker.send(connack(0));
  ASSERT_TRUE(events.waitFor("connected"));
  publish("old");
  // "old" has to reach the broker before the drop, so that it counts as sent. "new" is published
  // after the loss and has never been on the wire, which is why it must not carry DUP.
  broker.expect(packets::kPublish);
  broker.dropConnection();
  ASSERT_TRUE(events.waitFor("lost"));
  publish("new");
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  broker.send(connack(0));
  EXPECT_EQ(publishPayloadOf(broker.expect(packets::kPublish)), "old");
  const ReceivedPacket fresh = broker.expect(packets::kPublish);
  EXPECT_EQ(publishPayloadOf(fresh), "new");
  EXPECT_EQ(fresh.flags & 0x08, 0) << "a message never sent is marked DUP";
}

struct RefusalCase {
  int code;
  const char* event;
  bool triesAgain;
};

// Takes the client fixture and adds the parameter interface, since a fixture derived from Test
// can't also derive from TestWithParam without inheriting Test twice.
class MqttClientRefusal : public MqttClient, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MqttClientRefusal, ARefusedCredentialIsFinalAndOtherRefusalsAreTriedAgain) {
  client->start();
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  broker.send(connack(GetParam().code));
  ASSERT_TRUE(events.waitFor(GetParam().event));
  if (GetParam().triesAgain) {
    ASSERT_TRUE(broker.acceptConnection()) << "no second attempt";
    broker.expect(packets::kConnect);
  }
  EXPECT_EQ(events.count("connected"), 0u);
}

// The identifier and credential codes give the same answer however often they are tried, so they
// are final. Code 3, server unavailable, may pass.
INSTANTIATE_TEST_SUITE_P(Codes, MqttClientRefusal,
                         ::testing::Values(RefusalCase{packets::kIdentifierRejected, "refused:final", false},
                                           RefusalCase{packets::kBadUserNameOrPassword, "refused:final", false},
                                           RefusalCase{packets::kNotAuthorised, "refused:final", false},
                                           RefusalCase{3, "refused:retry", true}));

// A broker that refuses us may reset the connection before the client's
// send: its reason waits unread behind the reset. A channel whose every send
// meets the reset carries what the broker said, then its end.
class ResetBeforeOurSend : public mqtt::Channel {
public:
  ResetBeforeOurSend(tcpsocket::Socket socket, bool alertAtTheEnd) : Channel(socket), alertAtTheEnd_(alertAtTheEnd) {}
  long write(const char*, size_t) override {
    failure_ = "connection failed: Connection reset by peer";
    return -1;
  }
  // Reading goes through to the real socket, so bytes the broker left are delivered first. Only
  // the negative result after them is turned into the TLS refusal.
  long read(char* bytes, size_t size) override {
    const long got = Channel::read(bytes, size);
    if (got < 0 && alertAtTheEnd_) {
      failure_ = "tlsv13 alert certificate required";
      // This mark is what separates a rejected certificate from an ordinary loss: the case that
      // sets it expects "untrusted" and no further attempt.
      refusedUs_ = true;
    }
    return got;
  }

private:
  bool alertAtTheEnd_;
};

struct LastWordsCase {
  const char* name;
  std::string said;    // by the broker before its reset
  bool alertAtTheEnd;  // the end is a TLS alert refusing our certificate
  const char* event;
  bool triesAgain;
};

void PrintTo(const LastWordsCase& c, std::ostream* os) { *os << c.name; }

class BrokersLastWords : public MqttClient, public ::testing::WithParamInterface<LastWordsCase> {};

TEST_P(BrokersLastWords, AreTakenWhenOurSendMeetsItsReset) {
  tcpsocket::Socket clientEnd = tcpsocket::kNoSocket;
  tcpsocket::Socket brokerEnd = tcpsocket::kNoSocket;
  // A connected pair stands in for the network. The broker's end is written and closed before the
  // client starts, so its words are already waiting when the first send fails.
  ASSERT_TRUE(tcpsocket::makeWakePair(clientEnd, brokerEnd) && tcpsocket::setNonBlocking(clientEnd));
  tcpsocket::sendAll(brokerEnd, reinterpret_cast<const uint8_t*>(GetParam().said.data()), GetParam().said.size());
  tcpsocket::close(brokerEnd);
  std::atomic<int> opened{0};
  // Without a delay the second attempt follows at once, so the test needn't sit out the usual
  // pause.
  settings.reconnectDelayFirst = 0;
  // Replaces the client's own way of connecting. The first call hands over the prepared channel;
  // later calls fail with a reason, which the client reports as "unreachable", and so a retry
  // becomes visible.
  settings.openChannel = [&](std::string& failure, bool&) -> std::unique_ptr<mqtt::Channel> {
    if (opened++ == 0) return std::make_unique<ResetBeforeOurSend>(clientEnd, GetParam().alertAtTheEnd);
    failure = "no second connection";
    return nullptr;
  };
  ASSERT_NO_FATAL_FAILURE(makeClient());
  client->start();
  ASSERT_TRUE(events.waitFor(GetParam().event));
  if (GetParam().triesAgain) {
    ASSERT_TRUE(events.waitFor("unreachable"));
  }
  // Stops the client before the counts are compared, and before the locals that openChannel
  // captured by reference go out of scope.
  client->disconnect();
  EXPECT_EQ(opened.load() > 1, GetParam().triesAgain);
  EXPECT_EQ(events.count("unreachable") > 0, GetParam().triesAgain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokersLastWords,
    ::testing::Values(LastWordsCase{"NotAuthorised", connack(packets::kNotAuthorised), false, "refused:final", false},
                      LastWordsCase{"ServerUnavailable", connack(3), false, "refused:retry", true},
                      LastWordsCase{"CertificateRequired", "", true, "untrusted", false}),
    [](const ::testing::TestParamInfo<LastWordsCase>& info) { return std::string(info.param.name); });

TEST_F(MqttClient, AStopSendsDisconnectSoThatTheBrokerDropsTheWill) {
  client->start();
  ASSERT_TRUE(broker.acceptConnection());
  broker.expect(packets::kConnect);
  broker.send(connack(0));
  ASSERT_TRUE(events.waitFor("connected"));
  // The disconnect runs on a thread of its own, so that this one can play the broker and read the
  // packet meanwhile. The join makes sure the call has returned before the event is counted.
  std::thread stopper([this] { client->disconnect(); });
  broker.expect(packets::kDisconnect);
  stopper.join();
  EXPECT_EQ(events.count("disconnected"), 1u);
}

TEST_F(MqttClient, ASecondPubackForAMessageAcknowledgedOutOfOrderIsNotCountedAgain) {
  settings.maxInflight = 3;
  ASSERT_NO_FATAL_FAILURE(makeClient());
  ASSERT_NO_FATAL_FAILURE(connect());
  const int ids[] = {publish("one"), publish("two"), publish("three")};
  for (const int id : ids) EXPECT_EQ(publishIdOf(broker.expect(packets::kPublish)), id);
  // The ID acknowledged last is the one waited for. Acknowledgements are read in order on a
  // connection, so by then the repeated one has been handled too.
  broker.send(puback(ids[1]) + puback(ids[1]) + puback(ids[0]) + puback(ids[2]));
  ASSERT_TRUE(events.waitFor("published:" + std::to_string(ids[2])));
  EXPECT_EQ(events.count("published:" + std::to_string(ids[1])), 1u);
  // The window is whole again: three more go out at once.
  const int more[] = {publish("four"), publish("five"), publish("six")};
  for (const int id : more) EXPECT_EQ(publishIdOf(broker.expect(packets::kPublish)), id);
  EXPECT_EQ(events.count("lost"), 0u);
}

// The peak memory of this process (VmHWM), in kB.
long peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The peak only ever rises, so the test compares two readings. For a line such as "VmHWM:  5124
  // kB", stol skips the blanks, stops at the unit and gives 5124.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// What a misbehaving broker does once the client is connected with
// messages in flight; the client sends, and the broker reads, from test.
struct Misbehaviour {
  const char* name;
  // Runs on the test's thread. It is given publishSome so that a case can keep the client sending
  // while the broker misbehaves.
  std::function<void(ScriptedBroker& broker, const std::function<void()>& publishSome)> act;
  const char* said;  // in the reason the client gives
  bool staysConnected = false;  // the broker's act is harmless: no loss
};

void PrintTo(const Misbehaviour& c, std::ostream* os) { *os << c.name; }

constexpr size_t kFloodBytes = 16 << 20;
// In kB, so 8 MiB: half of the 16 MiB flood. A client that stored the flood instead of consuming
// it as it came would exceed this.
constexpr long kFloodMemoryBoundKb = 8 << 10;

class MisbehavingBroker : public MqttClient, public ::testing::WithParamInterface<Misbehaviour> {};

// Each misbehaviour is noticed within the keepalive's bounds, or at once,
// and said; once the broker behaves again every message arrives.
TEST_P(MisbehavingBroker, IsNoticedAndSaidAndNoMessageIsLost) {
  // The shortest whole keepalive, so that silence is noticed after 1.5 s rather than minutes.
  settings.keepaliveSeconds = 1;
  ASSERT_NO_FATAL_FAILURE(makeClient());
  ASSERT_NO_FATAL_FAILURE(connect());
  std::set<int> published;
  const auto publishSome = [&] { published.insert(publish("read")); };
  publishSome();
  // Reading this packet puts one message in flight before the broker misbehaves. Its ID is kept
  // because, without a loss, the message won't be sent a second time.
  const int first = publishIdOf(broker.expect(packets::kPublish));
  const long peakBefore = peakMemoryKb();
  GetParam().act(broker, publishSome);
  std::string said;
  EXPECT_TRUE(events.waitForReason(GetParam().said, said)) << said;
  EXPECT_LT(peakMemoryKb() - peakBefore, kFloodMemoryBoundKb);
  if (!GetParam().staysConnected) {
    ASSERT_TRUE(events.waitFor("lost")) << said;
    ASSERT_TRUE(broker.acceptConnection());
    broker.expect(packets::kConnect);
    broker.send(connack(0));
  }
  // The broker behaves: it acknowledges whatever comes until every message is.
  std::set<int> acknowledged;
  // With the connection intact the first message was already read above and must be acknowledged
  // by hand. After a loss it arrives again in the loop below.
  if (GetParam().staysConnected) {
    broker.send(puback(first));
    acknowledged.insert(first);
  }
  while (acknowledged.size() < published.size()) {
    const std::optional<ReceivedPacket> packet = broker.next();
    ASSERT_TRUE(packet) << acknowledged.size() << " of " << published.size() << " acknowledged";
    // With so short a keepalive, PINGREQ packets may come in between; they carry no message.
    if (packet->type != packets::kPublish) continue;
    acknowledged.insert(publishIdOf(*packet));
    broker.send(puback(publishIdOf(*packet)));
  }
  EXPECT_EQ(acknowledged, published);
  for (const int id : published) EXPECT_TRUE(events.waitFor("published:" + std::to_string(id)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MisbehavingBroker,
    ::testing::Values(
        // The client keeps sending, so its own output never lapses: only
        // the broker's silence tells. A few reads a keepalive, until it gives up.
        Misbehaviour{"SilentAfterConnack",
                     [](ScriptedBroker& broker, const std::function<void()>& publishSome) {
                       // Ends when the client closes the connection, since next() then returns
                       // nothing. The limit of 200 rounds of 50 ms, at least 10 s, lies well
                       // beyond the 1.5 s at which the client should give up.
                       for (int i = 0; i < 200 && broker.next(kGenerous); ++i) {
                         std::this_thread::sleep_for(50ms);
                         publishSome();
                       }
                     },
                     "nothing came from the broker for 1.5 times the keepalive of 1 s"},
        Misbehaviour{"PingrespNeverComes",
                     [](ScriptedBroker& broker, const std::function<void()>&) { broker.expect(packets::kPingreq); },
                     "not even PINGRESP"},
        Misbehaviour{"PingrespFlood",
                     [](ScriptedBroker& broker, const std::function<void()>&) {
                       std::string flood;  // small, so that the test's own memory hardly counts
                       // 32768 packets of two bytes make a 64 KiB block, which the next loop sends
                       // 256 times to reach 16 MiB.
                       for (size_t i = 0; i < (64 << 10) / 2; ++i) flood += bytes({0xD0, 0});
                       for (size_t sent = 0; sent < kFloodBytes; sent += flood.size()) broker.send(flood);
                       // ID 32767 was never assigned, so the client reports it as ignored. Seeing
                       // that reason proves the flood before it was read, and only then is the
                       // memory compared.
                       broker.send(puback(0x7FFF));  // said once the flood is all read
                     },
                     "acknowledged message ID 32767", true},
        Misbehaviour{"RemainingLengthOf256MB",
                     [](ScriptedBroker& broker, const std::function<void()>&) {
                       // The four length bytes announce 268435455, the most MQTT can express, but
                       // only 64 KiB follow. A PUBACK body is 2 bytes long, so the client has to
                       // object from the header and not wait for the rest.
                       broker.send(bytes({0x40, 0xFF, 0xFF, 0xFF, 0x7F}) + std::string(1 << 16, 'x'));
                     },
                     "malformed PUBACK (268435455 bytes long, not 2)"},
        Misbehaviour{"Garbage",
                     [](ScriptedBroker& broker, const std::function<void()>&) {
                       broker.send(bytes({0x00, 0xFF, 0x13, 0x37}));
                     },
                     "protocol error: the broker sent a reserved type 0"},
        Misbehaviour{"Publish",
                     [](ScriptedBroker& broker, const std::function<void()>&) {
                       // Only the header is sent. The client must object to the type itself, as
                       // the announced body never comes.
                       broker.send(bytes({0x30, 0xFF, 0xFF, 0xFF, 0x7F}));
                     },
                     "PUBLISH, though this client subscribes to nothing"},
        Misbehaviour{"Suback",
                     [](ScriptedBroker& broker, const std::function<void()>&) {
                       broker.send(bytes({0x90, 3, 0, 1, 1}));
                     },
                     "SUBACK, though this client never subscribed"},
        Misbehaviour{"SecondConnack",
                     [](ScriptedBroker& broker, const std::function<void()>&) { broker.send(connack(0)); },
                     "second CONNACK"},
        Misbehaviour{"PubackForAnIdNeverSent",
                     [](ScriptedBroker& broker, const std::function<void()>&) { broker.send(puback(4242)); },
                     "acknowledged message ID 4242, which was not in flight", true},
        Misbehaviour{"CloseInTheMiddleOfAPacket",
                     [](ScriptedBroker& broker, const std::function<void()>&) {
                       // The header promises two bytes and one arrives, so the client is left with
                       // an incomplete packet when the connection ends.
                       broker.send(bytes({0x40, 2, 0}));
                       broker.dropConnection();
                     },
                     "the broker closed the connection"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

TEST_F(MqttClient, MessageIdsWrapPastTheLastWithAcknowledgementsOutOfOrder) {
  constexpr int kWindow = 256;
  // 65535 / 256 is 255, so this is 259 windows or 66304 messages, 769 more than there are IDs.
  constexpr int kMessages = (65535 / kWindow + 4) * kWindow;
  settings.maxInflight = kWindow;
  ASSERT_NO_FATAL_FAILURE(makeClient());
  ASSERT_NO_FATAL_FAILURE(connect());
  int acknowledged = 0;
  std::vector<int> lastIds;
  for (int sent = 0; sent < kMessages; sent += kWindow) {
    for (int i = 0; i < kWindow; ++i) EXPECT_EQ(client->publish("t", "r", false, nullptr), 0);
    client->flush();
    std::vector<int> ids;
    std::string acks;
    while (ids.size() < kWindow) {
      const std::optional<ReceivedPacket> packet = broker.next();
      ASSERT_TRUE(packet) << "after " << sent + ids.size() << " messages";
      ASSERT_EQ(packet->type, packets::kPublish);
      ids.push_back(publishIdOf(*packet));
    }
    // Newest first, as a broker may.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) acks += puback(*id);
    // The whole window is acknowledged in one send, with the oldest ID last, so each round ends
    // with nothing in flight before the next begins.
    broker.send(acks);
    acknowledged += kWindow;
    lastIds = ids;
  }
  for (const int id : lastIds) ASSERT_TRUE(events.waitFor("published:" + std::to_string(id)));
  // The last window starts at message 66048, counted from 0. IDs run from 1 to 65535 and skip 0,
  // so 66048 % 65535 + 1 gives 514.
  EXPECT_EQ(lastIds.front(), (kMessages - kWindow) % 65535 + 1) << "IDs did not run on past 65535 from 1";
  EXPECT_EQ(events.count("lost") + events.count("ignored"), 0u);
  EXPECT_EQ(acknowledged, kMessages);
}

}  // namespace

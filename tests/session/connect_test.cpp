// The connect sequence's result codes and the antenna settings it installs,
// against a scripted reader.
#include <gtest/gtest.h>

#include <ostream>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "scripted_peer.h"
#include "session/operations.h"
#include "test_environment.h"

namespace {

using llrp::Element;
using testpeer::MessagePtr;
using testpeer::Replies;
namespace msg = llrp::msg;
namespace par = llrp::par;

// Runs Connect and ScrubReader against a ScriptedPeer and checks the result code, the requests
// that reached the peer and the antenna values in ADD_ROSPEC. Connect opens the link, waits for
// the connection event, scrubs the reader, reads its configuration and adds the ROSpec; the code
// goes from -3 down to -7 with the step that fails. A test that needs a reader calls startPeer
// first and scripts the replies before it connects. The parameterised suites build on the same
// fixture and give each case its own loopback address.
class ConnectSequence : public ::testing::Test {
protected:
  void startPeer(const std::string& address) {
    this->address = address;
    peer = std::make_unique<testpeer::ScriptedPeer>(address);
  }

  // Uses the address kept by the fixture, so startPeer or the test itself must have set it.
  int32_t connect() { return session->Connect(address, std::nullopt, 0); }

  // The peer still answers, but with error status 401, so the step fails as a refusal and not by
  // running into a timeout.
  void failRequest(uint16_t type) {
    peer->on(type, [this](const llrp::Message& request) {
      Replies replies;
      replies.push_back(peer->statusResponse(request, 401, "refused"));
      return replies;
    });
  }

  // Keeps the order of sending, so with two ADD_ROSPEC messages index 0 is the first attempt and
  // index 1 the second.
  std::vector<MessagePtr> sentOfType(uint16_t type) {
    std::vector<MessagePtr> found;
    for (MessagePtr& message : peer->received())
      if (message->typeNumber() == type) found.push_back(std::move(message));
    return found;
  }

  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  testenv::SessionHolder session;
  std::unique_ptr<testpeer::ScriptedPeer> peer;
  std::string address;
};

TEST_F(ConnectSequence, WithoutASettingsFileInstallsAllFourAntennasAtIndex81OnChannel1) {
  startPeer(loopback::address(91));
  session->singulationSession = 2;
  session->tagPopulation = 32;
  ASSERT_EQ(connect(), 0);
  // This is the whole traffic of a good connect: three scrub requests, the configuration read and
  // the add. Nothing enables the ROSpec yet.
  EXPECT_EQ(peer->receivedTypes(),
            (std::vector<uint16_t>{msg::SET_READER_CONFIG, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC,
                                   msg::GET_READER_CONFIG, msg::ADD_ROSPEC}));
  MessagePtr add = std::move(sentOfType(msg::ADD_ROSPEC).at(0));
  const Element* aiSpec = add->child(par::ROSpec)->child(par::AISpec);
  auto ids = aiSpec->words("AntennaIDs");
  EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{1, 2, 3, 4}));
  aiSpec->child(par::InventoryParameterSpec)->forEach(par::AntennaConfiguration, [](const Element& configuration) {
    // The peer's own configuration, read one step earlier, gives powers from 61 and channel 3. The
    // first attempt must not take them over and sends the defaults.
    EXPECT_EQ(configuration.child(par::RFTransmitter)->get("TransmitPower"), 81u);
    EXPECT_EQ(configuration.child(par::RFTransmitter)->get("ChannelIndex"), 1u);
    const Element* singulation =
        configuration.child(par::C1G2InventoryCommand)->child(par::C1G2SingulationControl);
    EXPECT_EQ(singulation->get("Session"), 2u);
    EXPECT_EQ(singulation->get("TagPopulation"), 32u);
  });
}

TEST_F(ConnectSequence, TakesTheAntennaKeysOfTheSettingsFile) {
  startPeer(loopback::address(92));
  // The session already exists when the file is written, so the keys are read during Connect. Keys
  // count antennas from 1 and the arrays from 0: TransmitPower2 lands in transmitPower[1].
  // Antennas 1 and 2 have no use key and are used; 0 and 2 both switch an antenna off, which
  // leaves the IDs 1 and 2.
  settingsFile.write("[AntennaConfig]\nChannelIndex=4\nTransmitPower2=1\nUseAntenna3=0\nUseAntenna4=2\n");
  ASSERT_EQ(connect(), 0);
  // getReaderConfig on its own overwrites these settings with the reader's values. A 4 here after
  // the connect shows that the file's channel holds when the first add succeeds.
  EXPECT_EQ(session->antennaSettings.channelIndex, 4);
  EXPECT_EQ(session->antennaSettings.transmitPower[0], 81);
  EXPECT_EQ(session->antennaSettings.transmitPower[1], 1);
  MessagePtr add = std::move(sentOfType(msg::ADD_ROSPEC).at(0));
  const Element* aiSpec = add->child(par::ROSpec)->child(par::AISpec);
  auto ids = aiSpec->words("AntennaIDs");
  EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{1, 2}));
}

TEST_F(ConnectSequence, AnOpenLinkGivesMinus3AndSendsNothing) {
  startPeer(loopback::address(93));
  ASSERT_EQ(connect(), 0);
  size_t sent = peer->receivedCount();
  // The same code as for a reader that cannot be reached, so -3 alone does not tell whether a link
  // exists; connectionType() does.
  EXPECT_EQ(connect(), -3);
  EXPECT_EQ(peer->receivedCount(), sent);
}

TEST_F(ConnectSequence, NoReaderGivesMinus3) {
  // Set by hand, because startPeer would put a listener on the address.
  address = loopback::address(94);  // nothing listens there
  EXPECT_EQ(connect(), -3);
  EXPECT_EQ(session->connection->connectionType(), 0);
}

TEST_F(ConnectSequence, AFirstMessageOtherThanASuccessfulConnectionEventGivesMinus4) {
  startPeer(loopback::address(95));
  std::vector<MessagePtr> greeting;
  // The message is of the right kind, but its status 2 reports a failed attempt, so connect stops
  // before it sends its first request.
  greeting.push_back(peer->connectionEvent(2));
  peer->greetWith(std::move(greeting));
  EXPECT_EQ(connect(), -4);
  EXPECT_EQ(peer->receivedCount(), 0u);
}

// The wait is 10000 ms, and no longer: a successful connection event that
// comes later than that after the link opened finds the connect already
// failed. 12 s is halfway between the wait and a wait of 13 s.
struct LateEvent {
  int host;  // the reader listens on loopback::address(host)
  std::chrono::seconds after;
};

void PrintTo(const LateEvent& c, std::ostream* os) { *os << c.after.count() << " s"; }

class ConnectLateEvent : public ConnectSequence, public ::testing::WithParamInterface<LateEvent> {};

TEST_P(ConnectLateEvent, NoConnectionEventWithinTenSecondsGivesMinus4) {
  startPeer(loopback::address(GetParam().host));
  peer->greetWith({});
  // Set up before connect(), which blocks this thread until its wait is over; the event has to
  // come from elsewhere.
  testenv::Schedule lateEvent(GetParam().after, [this] {
    if (peer->waitForClient()) peer->send(*peer->connectionEvent());
    return false;
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connect(), -4);
  // The lower bound, 500 ms under the wait, rules out a -4 that came early for some other reason.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9500));
}

INSTANTIATE_TEST_SUITE_P(After, ConnectLateEvent,
                         ::testing::Values(LateEvent{96, std::chrono::seconds(15)},
                                           LateEvent{220, std::chrono::seconds(12)}));

// A greeting: the messages the reader sends as the link opens.
struct FirstMessage {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  // A function and not a ready list, since the messages are made by the peer, which exists only
  // once the test runs, while the parameters are built beforehand.
  std::vector<MessagePtr> (*greeting)(const testpeer::ScriptedPeer& peer);
};

void PrintTo(const FirstMessage& c, std::ostream* os) { *os << c.name; }

class ConnectFirstMessage : public ConnectSequence, public ::testing::WithParamInterface<FirstMessage> {};

TEST_P(ConnectFirstMessage, OtherThanASuccessfulConnectionAttemptEventGivesMinus4AndSendsNothing) {
  startPeer(loopback::address(GetParam().host));
  peer->greetWith(GetParam().greeting(*peer));
  EXPECT_EQ(connect(), -4);
  EXPECT_EQ(peer->receivedCount(), 0u);
}

// A well-formed notification of the expected message type, so that only the absent
// ConnectionAttemptEvent can make connect fail.
std::vector<MessagePtr> greetWithAnAntennaEvent(const testpeer::ScriptedPeer& peer) {
  std::vector<MessagePtr> greeting;
  greeting.push_back(peer.make(msg::READER_EVENT_NOTIFICATION));
  Element& data = greeting.back()->add(par::ReaderEventNotificationData);
  data.add(par::UTCTimestamp).set("Microseconds", 1);
  data.add(par::AntennaEvent).set("EventType", 1).set("AntennaID", 1);
  return greeting;
}

// The successful event does arrive, as the second message. Connect judges the first one and does
// not read on until an event turns up.
std::vector<MessagePtr> greetWithAKeepaliveFirst(const testpeer::ScriptedPeer& peer) {
  std::vector<MessagePtr> greeting;
  greeting.push_back(peer.make(msg::KEEPALIVE));
  greeting.push_back(peer.connectionEvent());
  return greeting;
}

INSTANTIATE_TEST_SUITE_P(Greetings, ConnectFirstMessage,
                         ::testing::Values(FirstMessage{"NotificationWithoutAConnectionAttemptEvent", 103,
                                                        greetWithAnAntennaEvent},
                                           FirstMessage{"AnotherMessageBeforeTheEvent", 104, greetWithAKeepaliveFirst}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  int host;  // the reader listens on loopback::address(host)
  uint16_t failing;
  int32_t result;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << "failing type " << c.failing; }

class ConnectFailure : public ConnectSequence, public ::testing::WithParamInterface<FailureCase> {};

// After a failure the caller still has a link and must close it before another try, as connecting
// over an open link gives -3. The three scrub requests share the code -5; only ScrubReader's own
// result tells them apart.
TEST_P(ConnectFailure, GivesItsResultCodeAndLeavesTheLinkOpen) {
  startPeer(loopback::address(GetParam().host));
  failRequest(GetParam().failing);
  EXPECT_EQ(connect(), GetParam().result);
  EXPECT_NE(session->connection->connectionType(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectFailure,
                         ::testing::Values(FailureCase{97, msg::SET_READER_CONFIG, -5},
                                           FailureCase{98, msg::DELETE_ROSPEC, -5},
                                           FailureCase{99, msg::DELETE_ACCESSSPEC, -5},
                                           FailureCase{100, msg::GET_READER_CONFIG, -6},
                                           FailureCase{101, msg::ADD_ROSPEC, -7}));

// ScrubReader's result names the step that failed, and the steps after it
// are not sent.
struct ScrubCase {
  int host;  // the reader listens on loopback::address(host)
  uint16_t failing;  // 0: none
  int32_t result;
  std::vector<uint16_t> sent;
};

void PrintTo(const ScrubCase& c, std::ostream* os) { *os << "failing type " << c.failing; }

class ScrubReader : public ConnectSequence, public ::testing::WithParamInterface<ScrubCase> {};

TEST_P(ScrubReader, GivesTheResultOfItsFailingStep) {
  startPeer(loopback::address(GetParam().host));
  ASSERT_EQ(session->connection->openTcp(address), 0);
  // ScrubReader is called without Connect, so the test does the earlier steps itself: it opens the
  // link and takes in the connection event before the first request goes out.
  ASSERT_EQ(session->CheckConnectionEvent(), 0);
  if (GetParam().failing != 0) failRequest(GetParam().failing);
  EXPECT_EQ(session->ScrubReader(), GetParam().result);
  EXPECT_EQ(peer->receivedTypes(), GetParam().sent);
}

// With DELETE_ROSPEC refused, for example, the result is -2 and the peer has seen two requests;
// DELETE_ACCESSSPEC never leaves. The last row refuses nothing and gives 0 after all three.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScrubReader,
    ::testing::Values(
        ScrubCase{106, msg::SET_READER_CONFIG, -1, {msg::SET_READER_CONFIG}},
        ScrubCase{107, msg::DELETE_ROSPEC, -2, {msg::SET_READER_CONFIG, msg::DELETE_ROSPEC}},
        ScrubCase{108, msg::DELETE_ACCESSSPEC, -3,
                  {msg::SET_READER_CONFIG, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC}},
        ScrubCase{109, 0, 0, {msg::SET_READER_CONFIG, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC}}));

TEST_F(ConnectSequence, AFailedReadOfTheConfigurationBeforeTheSecondAttemptGivesMinus6) {
  startPeer(loopback::address(110));
  failRequest(msg::ADD_ROSPEC);
  int reads = 0;
  peer->on(msg::GET_READER_CONFIG, [&](const llrp::Message& request) {
    Replies replies;
    // The first read succeeds, so connect gets as far as the refused ADD_ROSPEC. The read that
    // prepares the second attempt is refused, and its -6 takes the place of the -7 for a failed
    // add.
    replies.push_back(++reads == 1 ? peer->readerConfigResponse(request) : peer->statusResponse(request, 401));
    return replies;
  });
  EXPECT_EQ(connect(), -6);
  std::vector<uint16_t> types = peer->receivedTypes();
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(std::vector<uint16_t>(types.end() - 2, types.end()),
            (std::vector<uint16_t>{msg::ADD_ROSPEC, msg::GET_READER_CONFIG}))
      << "no second ADD_ROSPEC";
}

TEST_F(ConnectSequence, ASecondAttemptUsesTheReadersOwnPowersAndChannel) {
  startPeer(loopback::address(102));
  int attempts = 0;
  peer->on(msg::ADD_ROSPEC, [&](const llrp::Message& request) {
    Replies replies;
    // Refuses the first add and accepts the second; a connect that needed both attempts still
    // returns 0.
    replies.push_back(peer->statusResponse(request, ++attempts == 1 ? 401 : 0));
    return replies;
  });
  ASSERT_EQ(connect(), 0);
  std::vector<MessagePtr> adds = sentOfType(msg::ADD_ROSPEC);
  ASSERT_EQ(adds.size(), 2u);
  const Element* inventory = adds[1]->child(par::ROSpec)->child(par::AISpec)->child(par::InventoryParameterSpec);
  int k = 1;
  inventory->forEach(par::AntennaConfiguration, [&](const Element& configuration) {
    // k runs from 1, so the expected powers are 61, 62, 63 and 64, as the reader reported them, in
    // place of the 81 and channel 1 of the first attempt.
    EXPECT_EQ(configuration.child(par::RFTransmitter)->get("TransmitPower"), static_cast<uint64_t>(60 + k));
    EXPECT_EQ(configuration.child(par::RFTransmitter)->get("ChannelIndex"), 3u);
    ++k;
  });
  // Each configuration read appends its four antennas: two reads leave eight entries.
  EXPECT_EQ(session->readerConfig.antennaConfigs.size(), 8u);
  EXPECT_EQ(session->readerConfig.antennaProperties.size(), 8u);
}

}  // namespace

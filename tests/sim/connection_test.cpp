// The simulator's TCP side: the connection event, one client at a time,
// CLOSE_CONNECTION, the cutting of the byte stream, and the record of what
// the client sent.
#include <gtest/gtest.h>

#include "sim_client_support.h"

namespace simtest {
namespace {

class ConnectionTest : public SimulatorFixture {};

TEST_F(ConnectionTest, AcceptedClientGetsASuccessfulConnectionAttemptEventWithATimestamp) {
  startSimulator();
  // startSimulator has already connected the fixture's client and kept the first message it
  // received here, so the test has nothing to send.
  const std::unique_ptr<llrp::Message>& event = connectionEvent;
  ASSERT_EQ(event->typeNumber(), msg::READER_EVENT_NOTIFICATION);
  const llrp::Element* data = event->child(par::ReaderEventNotificationData);
  ASSERT_TRUE(data);
  const llrp::Element* timestamp = data->child(par::UTCTimestamp);
  ASSERT_TRUE(timestamp);
  // A lower bound shows that the value is wall-clock time in microseconds: a time since start, or
  // one in seconds or milliseconds, would be far smaller.
  EXPECT_GT(timestamp->get("Microseconds"), 1'600'000'000'000'000ull);
  const llrp::Element* attempt = data->child(par::ConnectionAttemptEvent);
  ASSERT_TRUE(attempt);
  EXPECT_EQ(attempt->get("Status"), 0u);
}

TEST_F(ConnectionTest, SecondClientIsRefusedWithClientConnectionExistsAndClosed) {
  startSimulator();
  LlrpClient second(registry());
  // The fixture's client still holds its connection here. The TCP connection is accepted all the
  // same, because the refusal is told in an LLRP event before the server closes.
  ASSERT_TRUE(second.connect("127.0.0.1", simulator->boundPort()));
  auto event = second.receive();
  ASSERT_TRUE(event);
  const llrp::Element* attempt = event->child(par::ReaderEventNotificationData)->child(par::ConnectionAttemptEvent);
  ASSERT_TRUE(attempt);
  EXPECT_EQ(attempt->get("Status"), 2u);  // Failed_A_Client_Initiated_Connection_Already_Exists
  EXPECT_TRUE(second.waitForClose());
  // The first client is still served.
  expectSuccess(*makeSpecCommand(registry(), msg::DELETE_ROSPEC, 0));
}

TEST_F(ConnectionTest, CloseConnectionIsAnsweredThenAnnouncedThenClosed) {
  startSimulator();
  // The three steps must arrive in this order on one connection: the response, then the close
  // event, then the end of the stream.
  auto response = transact(*makeMessage(registry(), msg::CLOSE_CONNECTION, 12));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->typeNumber(), msg::CLOSE_CONNECTION_RESPONSE);
  EXPECT_EQ(statusCode(*response), 0);
  auto event = client->receive();
  ASSERT_TRUE(event);
  ASSERT_EQ(event->typeNumber(), msg::READER_EVENT_NOTIFICATION);
  EXPECT_TRUE(event->child(par::ReaderEventNotificationData)->child(par::ConnectionCloseEvent));
  EXPECT_TRUE(client->waitForClose());
}

TEST_F(ConnectionTest, NextClientIsServedAfterTheFirstLeaves) {
  startSimulator();
  client->close();
  std::unique_ptr<LlrpClient> next;
  // The server may notice the first client's departure late and refuse the next one. Each refused
  // try is dropped and repeated after 20 ms, so the retries sleep for up to 100 * 20 ms = 2 s
  // before the test gives up.
  for (int attempt = 0; attempt < 100 && !next; ++attempt) {
    next = std::make_unique<LlrpClient>(registry());
    ASSERT_TRUE(next->connect("127.0.0.1", simulator->boundPort()));
    auto event = next->receive();
    ASSERT_TRUE(event);
    // Refused and accepted clients both get an event, so receive succeeds either way and only
    // Status tells them apart.
    if (event->child(par::ReaderEventNotificationData)->child(par::ConnectionAttemptEvent)->get("Status") != 0) {
      next.reset();  // the server had not yet seen the first one go
      std::this_thread::sleep_for(20ms);
    }
  }
  // next is null here only if every try was refused, since each refused client is reset.
  ASSERT_TRUE(next);
  auto response = next->transact(*makeSpecCommand(registry(), msg::DELETE_ACCESSSPEC, 0, 103));
  ASSERT_TRUE(response);
  EXPECT_EQ(statusCode(*response), 0);
}

TEST_F(ConnectionTest, MessageArrivingInPiecesIsAssembled) {
  startSimulator();
  auto request = makeMessage(registry(), msg::GET_READER_CONFIG, 83);
  request->set("RequestedData", 1);
  const std::vector<uint8_t> bytes = llrp::encodeToBytes(*request);
  // Pieces of three bytes cut even the 10-byte header. The length field in bytes 2 to 5 is split
  // between the first and second piece, so the reader cannot know the message size from the first
  // one.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    ASSERT_TRUE(client->sendBytes(std::span(bytes).subspan(i, std::min<size_t>(3, bytes.size() - i))));
    // The pause makes it likely that the pieces arrive separately instead of being joined on the
    // way.
    std::this_thread::sleep_for(2ms);
  }
  auto response = client->receiveType(msg::GET_READER_CONFIG_RESPONSE);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->messageId(), 83u);
}

TEST_F(ConnectionTest, TwoMessagesInOneSegmentAreBothAnswered) {
  startSimulator();
  std::vector<uint8_t> bytes = llrp::encodeToBytes(*makeSpecCommand(registry(), msg::DELETE_ROSPEC, 0, 7));
  const std::vector<uint8_t> second = llrp::encodeToBytes(*makeSpecCommand(registry(), msg::DELETE_ACCESSSPEC, 0, 8));
  bytes.insert(bytes.end(), second.begin(), second.end());
  // Both messages go out in one call, so the server has to find the second one behind the first in
  // the same data. The ids 7 and 8 tie each answer to its request.
  ASSERT_TRUE(client->sendBytes(bytes));
  auto first = client->receiveType(msg::DELETE_ROSPEC_RESPONSE);
  auto next = client->receiveType(msg::DELETE_ACCESSSPEC_RESPONSE);
  ASSERT_TRUE(first && next);
  EXPECT_EQ(first->messageId(), 7u);
  EXPECT_EQ(next->messageId(), 8u);
}

struct ImpossibleLength {
  const char* name;
  // Goes into the header's length field, which counts the whole message including its 10-byte
  // header, so no value below 10 can be right.
  uint32_t length;
};

class ImpossibleLengthTest : public SimulatorFixture, public testing::WithParamInterface<ImpossibleLength> {};

TEST_P(ImpossibleLengthTest, ClosesTheConnection) {
  startSimulator();
  const uint32_t length = GetParam().length;
  // The first two bytes hold version 1 and message type 21, then come the length, high byte first,
  // and message id 1. Only the length is at fault.
  const uint8_t header[10] = {0x04, 0x15, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                              uint8_t(length), 0, 0, 0, 1};
  ASSERT_TRUE(client->sendBytes(header));
  // With an impossible length the start of the next message cannot be found, so the connection
  // ends, unlike the errors that leave the stream readable.
  EXPECT_TRUE(client->waitForClose());
}

INSTANTIATE_TEST_SUITE_P(Lengths, ImpossibleLengthTest,
                         testing::Values(ImpossibleLength{"ShorterThanTheHeader", 9}, ImpossibleLength{"Zero", 0},
                                         ImpossibleLength{"FourGigabytes", 0xFFFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, RecordsEveryMessageReceivedWithTypeIdAndContent) {
  startSimulator();
  auto request = makeMessage(registry(), msg::GET_READER_CONFIG, 83);
  request->set("AntennaID", 2).set("RequestedData", 3);
  // send does not wait for an answer, so the test must wait for the record below. TCP keeps the
  // order, so once the second message is recorded the first one is too.
  ASSERT_TRUE(client->send(*request));
  ASSERT_TRUE(client->send(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, 1, 202)));
  ASSERT_TRUE(simulator->received().waitForType(msg::ENABLE_ROSPEC, kWait));
  const std::vector<sim::ReceivedMessage> all = simulator->received().all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].type, msg::GET_READER_CONFIG);
  EXPECT_EQ(all[0].messageId, 83u);
  // The decoded message is a pointer that may be null, so it is asserted before its fields are
  // read.
  ASSERT_TRUE(all[0].message);
  EXPECT_EQ(all[0].message->get("AntennaID"), 2u);
  EXPECT_EQ(all[0].message->get("RequestedData"), 3u);
  EXPECT_EQ(all[1].type, msg::ENABLE_ROSPEC);
  EXPECT_EQ(all[1].messageId, 202u);
  const std::vector<sim::ReceivedMessage> enables = simulator->received().ofType(msg::ENABLE_ROSPEC);
  ASSERT_EQ(enables.size(), 1u);
  EXPECT_EQ(enables[0].message->get("ROSpecID"), 1u);
}

}  // namespace
}  // namespace simtest

// The TCP transport and the link message layer over it, against a scripted
// peer on a real loopback socket: assembling the byte stream into messages,
// matching responses, keeping everything else queued, and every failure with
// its result code. Each test uses its own loopback host.
#include <gtest/gtest.h>

#include <string>

#include "common/loopback_block.h"
#include "link/reader_connection.h"
#include "link/tcp_link.h"
#include "llrp/type_numbers.h"
#include "llrp_bytes.h"
#include "scripted_peer.h"

namespace {

using llrpbytes::Bytes;
namespace msg = llrp::msg;

// The DELETE_ROSPEC request with ROSpecID 0 that the tests send, as it must
// appear on the wire for message ID 102.
const Bytes kDeleteRoSpec102 = {0x04, 0x15, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x66, 0x00, 0x00, 0x00, 0x00};

// gtest builds a new fixture for each test, so queued messages, partial bytes and error state do
// not pass from one test to the next. Tests that loop over cases open their own CReaderConnection
// for the same reason.
class TcpLinkTest : public ::testing::Test {
protected:
  // Opens the connection to peer and accepts it on the peer's side.
  void connectTo(ScriptedPeer& peer) {
    // An ASSERT here leaves only this helper, and the calling test goes on. openTcp can succeed
    // before accept runs because the kernel completes the handshake for a listening socket, so one
    // thread can play both sides.
    ASSERT_TRUE(peer.listening()) << peer.address();
    ASSERT_EQ(connection.openTcp(peer.address()), 0);
    ASSERT_TRUE(peer.accept());
  }

  std::unique_ptr<llrp::Message> deleteRoSpec(uint32_t messageId) {
    std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::DELETE_ROSPEC, messageId);
    request->set("ROSpecID", 0);
    return request;
  }

  // Expects message to be of the given type and ID.
  static void expectMessage(const std::unique_ptr<llrp::Message>& message, uint16_t type, uint32_t id) {
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->typeNumber(), type);
    EXPECT_EQ(message->messageId(), id);
  }

  // Refers to the link's own record, so read it straight after the call it should describe: a
  // later receive changes it, as from 105 to 0 in the first test.
  const llrp::ErrorDetails& receiveError() { return connection.tcpLink().receiveError(); }

  // Must stay declared before connection, which is built from the raw pointer: members are
  // destroyed in reverse order, so the registry outlives the connection.
  std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  CReaderConnection connection{registry.get()};
};

TEST_F(TcpLinkTest, MessageInPiecesIsAssembledAcrossTimeouts) {
  ScriptedPeer peer(loopback::address(1));
  connectTo(peer);
  const Bytes response = llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 77);

  // Four bytes end inside the length field, which takes bytes 2 to 5 of the 10-byte header. The
  // timeout must keep them, or the next piece would be read as the start of a header.
  peer.send(llrpbytes::slice(response, 0, 4));
  EXPECT_EQ(connection.receiveMessage(0), nullptr);
  EXPECT_EQ(receiveError().resultCode, 105);
  peer.send(llrpbytes::slice(response, 4, 14));  // the rest of the header and part of the body
  EXPECT_EQ(connection.receiveMessage(0), nullptr);
  EXPECT_EQ(receiveError().resultCode, 105);
  peer.send(llrpbytes::slice(response, 14, response.size()));

  expectMessage(connection.receiveMessage(1000), msg::DELETE_ROSPEC_RESPONSE, 77);
  EXPECT_EQ(receiveError().resultCode, 0);
}

TEST_F(TcpLinkTest, TwoMessagesInOneSegmentAreTakenOnePerRead) {
  ScriptedPeer peer(loopback::address(2));
  connectTo(peer);
  peer.send(llrpbytes::concat({llrpbytes::message(msg::KEEPALIVE, 1), llrpbytes::message(msg::RO_ACCESS_REPORT, 2)}));

  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 1);
  // The second message is still unread stream data here, not a queued message.
  EXPECT_EQ(connection.tcpLink().queuedMessageCount(), 0u);
  expectMessage(connection.receiveMessage(1000), msg::RO_ACCESS_REPORT, 2);
}

TEST_F(TcpLinkTest, MessagesThatDoNotMatchTheRequestStayQueuedInArrivalOrder) {
  ScriptedPeer peer(loopback::address(3));
  connectTo(peer);
  // The answers are sent before the request, so transact finds them waiting and no second thread
  // is needed.
  peer.send(llrpbytes::concat({
      llrpbytes::message(msg::RO_ACCESS_REPORT, 1),
      llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 7),  // right type, another ID
      llrpbytes::message(msg::KEEPALIVE, 2),
      llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 102),
      llrpbytes::message(msg::KEEPALIVE, 3),
  }));

  // transact passes over report 1, response 7 and keepalive 2 and queues them, then stops at 102.
  // The reads below therefore get three messages from the queue and keepalive 3 from the stream.
  expectMessage(connection.transact(*deleteRoSpec(102)), msg::DELETE_ROSPEC_RESPONSE, 102);
  EXPECT_EQ(peer.receive(kDeleteRoSpec102.size()), kDeleteRoSpec102);

  expectMessage(connection.receiveMessage(1000), msg::RO_ACCESS_REPORT, 1);
  expectMessage(connection.receiveMessage(1000), msg::DELETE_ROSPEC_RESPONSE, 7);
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 2);
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 3);
}

TEST_F(TcpLinkTest, ResponseIsTheFirstMessageOfTheResponseTypeOrErrorMessageWithTheId) {
  struct Case {
    const char* name;
    uint32_t requestId;
    Bytes arriving;
    uint16_t expectedType;
    uint32_t expectedId;
  };
  // In the first case the error message with ID 101 must be passed over although its type fits.
  // Request ID 0 drops the ID check but not the type check: keepalive 3 is skipped and response 55
  // is taken.
  const Case cases[] = {
      {"error message with the request's ID",
       102,
       llrpbytes::concat({llrpbytes::withStatus(msg::ERROR_MESSAGE, 101), llrpbytes::withStatus(msg::ERROR_MESSAGE, 102)}),
       msg::ERROR_MESSAGE,
       102},
      {"ID 0 takes a response with any ID",
       0,
       llrpbytes::concat({llrpbytes::message(msg::KEEPALIVE, 3), llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 55)}),
       msg::DELETE_ROSPEC_RESPONSE,
       55},
      {"ID 0 takes an error message with any ID",
       0,
       llrpbytes::withStatus(msg::ERROR_MESSAGE, 9),
       msg::ERROR_MESSAGE,
       9},
  };
  ScriptedPeer peer(loopback::address(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages passed over stay queued, so a shared connection would carry them into the next
    // case.
    CReaderConnection fresh(registry.get());
    ASSERT_EQ(fresh.openTcp(peer.address()), 0);
    ASSERT_TRUE(peer.accept());
    peer.send(c.arriving);
    expectMessage(fresh.transact(*deleteRoSpec(c.requestId)), c.expectedType, c.expectedId);
  }
}

TEST_F(TcpLinkTest, ImpossibleLengthIsAFramingErrorOnEveryLaterRead) {
  // 9 is one less than the header alone, 0 would never advance the stream, and 40000 is refused
  // although the 32-bit field can hold it.
  const uint32_t lengths[] = {9, 0, 40000};
  ScriptedPeer peer(loopback::address(5));
  for (const uint32_t length : lengths) {
    SCOPED_TRACE(length);
    CReaderConnection fresh(registry.get());
    ASSERT_EQ(fresh.openTcp(peer.address()), 0);
    ASSERT_TRUE(peer.accept());
    peer.send(llrpbytes::message(msg::KEEPALIVE, 1, {}, length));
    EXPECT_EQ(fresh.receiveMessage(1000), nullptr);
    EXPECT_EQ(fresh.tcpLink().receiveError().resultCode, 106);
    EXPECT_STREQ(fresh.tcpLink().receiveError().whatText, "framing error in message stream");

    // A sound message does not help: after an impossible length nothing tells where the next
    // message starts, so the error has to stick, for transact as well.
    peer.send(llrpbytes::message(msg::KEEPALIVE, 2));
    EXPECT_EQ(fresh.receiveMessage(1000), nullptr);
    EXPECT_EQ(fresh.tcpLink().receiveError().resultCode, 106);
    EXPECT_EQ(fresh.transact(*deleteRoSpec(3)), nullptr);
    EXPECT_EQ(fresh.transactError()->resultCode, 106);
  }
}

TEST_F(TcpLinkTest, ReopeningClearsAFramingError) {
  ScriptedPeer peer(loopback::address(6));
  connectTo(peer);
  peer.send(llrpbytes::message(msg::KEEPALIVE, 1, {}, 9));
  EXPECT_EQ(connection.receiveMessage(1000), nullptr);
  EXPECT_EQ(receiveError().resultCode, 106);

  // The error belongs to the old byte stream. A new connection starts at a message boundary, so
  // the same object can be used again.
  connection.close();
  connectTo(peer);
  peer.send(llrpbytes::message(msg::KEEPALIVE, 2));
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 2);
}

TEST_F(TcpLinkTest, ClosingDiscardsAPartlyReceivedMessage) {
  ScriptedPeer peer(loopback::address(7));
  connectTo(peer);
  // Were these five bytes kept, the next connection's first byte, 04, would complete the length
  // field as 4, below the header size, and give a framing error.
  peer.send(llrpbytes::slice(llrpbytes::message(msg::KEEPALIVE, 1), 0, 5));
  EXPECT_EQ(connection.receiveMessage(0), nullptr);

  connection.close();
  connectTo(peer);
  peer.send(llrpbytes::message(msg::KEEPALIVE, 2));
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 2);
}

TEST_F(TcpLinkTest, MessagesQueuedBeforeACloseComeFirstAfterReopening) {
  ScriptedPeer peer(loopback::address(8));
  connectTo(peer);
  peer.send(llrpbytes::concat({llrpbytes::message(msg::RO_ACCESS_REPORT, 1),
                               llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 102)}));
  ASSERT_NE(connection.transact(*deleteRoSpec(102)), nullptr);

  connection.close();
  connectTo(peer);
  peer.send(llrpbytes::message(msg::KEEPALIVE, 2));
  // Whole messages outlive the connection they came by, unlike partial bytes, and the queue is
  // emptied before the new stream is read.
  expectMessage(connection.receiveMessage(1000), msg::RO_ACCESS_REPORT, 1);
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 2);
}

TEST_F(TcpLinkTest, MessageThatFailsToDecodeIsReportedAndTheNextOneIsRead) {
  ScriptedPeer peer(loopback::address(9));
  connectTo(peer);
  constexpr uint16_t kNoSuchMessageType = 999;
  peer.send(llrpbytes::concat({llrpbytes::message(kNoSuchMessageType, 1), llrpbytes::message(msg::KEEPALIVE, 2)}));

  // The header's length is sound, so the link can drop this one message and find the next at its
  // boundary. Unlike a framing error, a decode error does not stick.
  EXPECT_EQ(connection.receiveMessage(1000), nullptr);
  EXPECT_EQ(receiveError().resultCode, llrp::kErrUnknownMessageType);
  EXPECT_STREQ(receiveError().whatText, "unknown message type");
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 2);
}

TEST_F(TcpLinkTest, PeerClosingGivesEndOfFileNowAndLater) {
  ScriptedPeer peer(loopback::address(10));
  connectTo(peer);
  peer.closeConnection();
  // The second pass checks that end-of-file is reported again and does not turn into a timeout.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(connection.receiveMessage(1000), nullptr);
    EXPECT_EQ(receiveError().resultCode, 104);
    EXPECT_STREQ(receiveError().whatText, "recv end-of-file");
  }
}

TEST_F(TcpLinkTest, ReceiveWithZeroWaitPollsOnceAndTimesOut) {
  ScriptedPeer peer(loopback::address(11));
  connectTo(peer);
  EXPECT_EQ(connection.receiveMessage(0), nullptr);
  EXPECT_EQ(receiveError().resultCode, 105);
  EXPECT_STREQ(receiveError().whatText, "timeout");
}

TEST_F(TcpLinkTest, TransactWithNoAnswerTimesOutAfterOneFiveSecondWait) {
  ScriptedPeer peer(loopback::address(12));
  connectTo(peer);
  EXPECT_EQ(connection.transact(*deleteRoSpec(102)), nullptr);
  const llrp::ErrorDetails* error = connection.transactError();
  ASSERT_NE(error, nullptr);
  // Compares addresses: transactError points to the link's receive error here, but to its send
  // error when the request cannot be encoded.
  EXPECT_EQ(error, &connection.tcpLink().receiveError());
  EXPECT_EQ(error->resultCode, 105);
  EXPECT_STREQ(error->whatText, "timeout");
  // The request did go out, so a null result from transact does not mean that the peer got
  // nothing.
  EXPECT_EQ(peer.receive(kDeleteRoSpec102.size()), kDeleteRoSpec102);
}

TEST_F(TcpLinkTest, RequestTheEncoderCannotFitIsNotSent) {
  ScriptedPeer peer(loopback::address(13));
  connectTo(peer);
  std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::GET_READER_CONFIG, 5);
  request->add(llrp::par::Custom).setBytes("Data", Bytes(40000, 0xAB));

  EXPECT_EQ(connection.transact(*request), nullptr);
  const llrp::ErrorDetails* error = connection.transactError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error, &connection.tcpLink().sendError());
  EXPECT_EQ(error->resultCode, llrp::kErrOverrunAtField);

  // Closing first gives receiveUntilClosed its end. An empty result then shows that not even part
  // of the message was written.
  connection.close();
  EXPECT_TRUE(peer.receiveUntilClosed().empty());
}

TEST_F(TcpLinkTest, RequestWithoutResponseTypeFailsBeforeAnythingIsWritten) {
  ScriptedPeer peer(loopback::address(14));
  connectTo(peer);
  std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::KEEPALIVE_ACK, 5);

  EXPECT_EQ(connection.transact(*request), nullptr);
  const llrp::ErrorDetails* error = connection.transactError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->resultCode, 108);
  EXPECT_STREQ(error->whatText, "send message has no response type");

  connection.close();
  EXPECT_TRUE(peer.receiveUntilClosed().empty());
}

TEST_F(TcpLinkTest, LargeMessageIsSentWhole) {
  ScriptedPeer peer(loopback::address(15));
  connectTo(peer);
  std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::GET_READER_CONFIG, 5);
  request->add(llrp::par::Custom).setBytes("Data", Bytes(30000, 0xAB));
  const Bytes encoded = llrp::encodeToBytes(*request);
  ASSERT_GT(encoded.size(), 30000u);

  // Sent ahead of the request, so that transact can return before the peer reads anything.
  peer.send(llrpbytes::withStatus(msg::GET_READER_CONFIG_RESPONSE, 5));
  EXPECT_NE(connection.transact(*request), nullptr);
  // Comparing with the full encoding catches a partial write, which a stream socket may make for a
  // buffer of this size.
  EXPECT_EQ(peer.receive(encoded.size()), encoded);
}

}  // namespace

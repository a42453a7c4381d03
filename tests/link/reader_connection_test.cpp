// The connection front over TCP: opening and closing by type, one transport at
// a time, nothing done or recorded while no transport is open, and a receive
// that waits for a transact's turn to end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/loopback_block.h"
#include "link/reader_connection.h"
#include "link/tcp_link.h"
#include "llrp/type_numbers.h"
#include "llrp_bytes.h"
#include "open_handles.h"
#include "scripted_peer.h"

namespace {

namespace msg = llrp::msg;

class ReaderConnectionTest : public ::testing::Test {
protected:
  std::unique_ptr<llrp::Message> deleteRoSpec(uint32_t messageId) {
    std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::DELETE_ROSPEC, messageId);
    request->set("ROSpecID", 0);
    return request;
  }

  std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  CReaderConnection connection{registry.get()};
};

TEST_F(ReaderConnectionTest, CloseWithNothingOpenReturnsZero) {
  EXPECT_EQ(connection.close(), 0);
  EXPECT_EQ(connection.connectionType(), 0);
}

TEST_F(ReaderConnectionTest, TcpOpenAndCloseSetTheConnectionType) {
  ScriptedPeer peer(loopback::address(101));
  ASSERT_EQ(connection.openTcp(peer.address()), 0);
  EXPECT_EQ(connection.connectionType(), 1);
  EXPECT_EQ(connection.close(), 0);
  EXPECT_EQ(connection.connectionType(), 0);
  EXPECT_FALSE(connection.tcpLink().isOpen());
  EXPECT_EQ(connection.close(), 0);
}

TEST_F(ReaderConnectionTest, OpenWhileOpenFailsAndKeepsTheConnection) {
  ScriptedPeer peer(loopback::address(102));
  ASSERT_EQ(connection.openTcp(peer.address()), 0);
  ASSERT_TRUE(peer.accept());

  EXPECT_EQ(connection.openTcp(peer.address()), -1);
  EXPECT_EQ(connection.openSerial("/dev/null", 115200), -1);
  EXPECT_EQ(connection.connectionType(), 1);
  peer.send(llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 102));
  EXPECT_NE(connection.transact(*deleteRoSpec(102)), nullptr);
}

TEST_F(ReaderConnectionTest, RefusedConnectionGivesMinusFourAndLeavesNoSocket) {
  const std::string nobodyListens = loopback::address(103);  // first: it may open the block's lock file
  const size_t handlesBefore = openHandleCount();
  EXPECT_EQ(connection.openTcp(nobodyListens), -4);
  EXPECT_EQ(connection.connectionType(), 0);
  EXPECT_FALSE(connection.tcpLink().isOpen());
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(ReaderConnectionTest, HostWithoutAnIpv4AddressGivesMinusOne) {
  for (const char* host : {"", "::1"}) {
    EXPECT_EQ(connection.openTcp(host), -1) << host;
    EXPECT_EQ(connection.connectionType(), 0);
  }
}

TEST_F(ReaderConnectionTest, AfterCloseNothingIsExchangedOrRecorded) {
  ScriptedPeer peer(loopback::address(105));
  ASSERT_EQ(connection.openTcp(peer.address()), 0);
  ASSERT_TRUE(peer.accept());
  EXPECT_EQ(connection.receiveMessage(0), nullptr);  // leaves 105 in the receive record
  connection.close();

  EXPECT_EQ(connection.transact(*deleteRoSpec(102)), nullptr);
  EXPECT_EQ(connection.receiveMessage(0), nullptr);
  EXPECT_EQ(connection.transactError(), nullptr);
  EXPECT_EQ(connection.tcpLink().sendError().resultCode, 0);
  EXPECT_EQ(connection.tcpLink().receiveError().resultCode, 105);
  EXPECT_TRUE(peer.receiveUntilClosed().empty());
}

// A receive waits for its turn like any exchange: while a transact waits for
// its response, a receive on another thread neither reads the socket nor
// takes what the transact queued; it gets the message after the transact.
TEST_F(ReaderConnectionTest, AReceiveDuringATransactWaitsUntilTheTransactIsDone) {
  ScriptedPeer peer(loopback::address(220));
  ASSERT_EQ(connection.openTcp(peer.address()), 0);
  ASSERT_TRUE(peer.accept());
  std::unique_ptr<llrp::Message> response;
  std::atomic<bool> transacted{false};
  std::thread transacting([&] {
    response = connection.transact(*deleteRoSpec(102));
    transacted = true;
  });
  ASSERT_EQ(peer.receive(14).size(), 14u);  // the transact holds the link now

  std::atomic<bool> receiving{false};
  std::atomic<bool> received{false};
  std::unique_ptr<llrp::Message> event;
  std::thread receiver([&] {
    receiving = true;
    event = connection.receiveMessage(20000);
    received = true;
  });
  while (!receiving) std::this_thread::yield();
  ASSERT_TRUE(peer.send(llrpbytes::message(msg::KEEPALIVE, 7)));
  // Nothing may end the receive before the response is sent: give it room to.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!received && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool receivedBeforeTheResponse = received;
  ASSERT_TRUE(peer.send(llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 102)));
  // Two threads inside the transport at once may leave either waiting for
  // good: past a bound the test fails, and the closed connection frees them.
  const auto doneBound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(transacted && received) && std::chrono::steady_clock::now() < doneBound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool bothDone = transacted && received;
  if (!bothDone) peer.closeConnection();
  transacting.join();
  receiver.join();

  ASSERT_TRUE(bothDone) << "the transact or the receive never ended";
  EXPECT_FALSE(receivedBeforeTheResponse);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->typeNumber(), msg::DELETE_ROSPEC_RESPONSE);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->typeNumber(), msg::KEEPALIVE);
}

}  // namespace

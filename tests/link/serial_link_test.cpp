// The serial transport on a real pseudo-terminal, the test playing the reader
// on the master side: frames and link commands byte for byte, the receiver's
// hunt through noise and bad frames, several messages per frame, and what is
// never written or read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "event_log_in_folder.h"
#include "link/reader_connection.h"
#include "link/serial_link.h"
#include "llrp/type_numbers.h"
#include "llrp_bytes.h"
#include "pseudo_terminal.h"

namespace {

using llrpbytes::Bytes;
namespace msg = llrp::msg;

const Bytes kLinkConnect = {0x02, 0x80, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x7C};
const Bytes kLinkDisconnect = {0x02, 0x80, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x7B};

// A frame around payload, with the check byte that makes the bytes after the
// start byte add up to 0.
Bytes frame(uint8_t type, const Bytes& payload) {
  Bytes bytes = {0x02, type, static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes.push_back(static_cast<uint8_t>(-sum));
  return bytes;
}

Bytes dataFrame(const Bytes& payload) { return frame(0x81, payload); }

class SerialLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(reader.ready());
    ASSERT_EQ(connection.openSerial(reader.slavePath(), 115200), 0);
    ASSERT_EQ(reader.receive(kLinkConnect.size()), kLinkConnect);
  }

  CSerialLink& link() { return connection.serialLink(); }

  // GET_READER_CONFIG padded with a Custom parameter to exactly totalLength bytes.
  std::unique_ptr<llrp::Message> requestOfLength(size_t totalLength) {
    constexpr size_t kFixedPart = 17 + 12;  // the message with its fields, the Custom header and fields
    std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::GET_READER_CONFIG, 7);
    request->add(llrp::par::Custom).setBytes("Data", Bytes(totalLength - kFixedPart, 0x5A));
    return request;
  }

  static void expectMessage(const std::unique_ptr<llrp::Message>& message, uint16_t type, uint32_t id) {
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->typeNumber(), type);
    EXPECT_EQ(message->messageId(), id);
  }

  EventLogInFolder log;
  PseudoTerminal reader;
  std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  CReaderConnection connection{registry.get()};
};

TEST_F(SerialLinkTest, MessageGoesOutAsOneFrameByteForByte) {
  std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::DELETE_ROSPEC, 102);
  request->set("ROSpecID", 0);
  EXPECT_EQ(link().sendMessage(*request), 0);
  const Bytes expected = {0x02, 0x81, 0x00, 0x0E, 0x04, 0x15, 0x00, 0x00, 0x00, 0x0E,
                          0x00, 0x00, 0x00, 0x66, 0x00, 0x00, 0x00, 0x00, 0xE4};
  EXPECT_EQ(reader.receive(expected.size()), expected);
}

TEST_F(SerialLinkTest, ThreeHundredByteMessageIsAThreeHundredFiveByteFrame) {
  std::unique_ptr<llrp::Message> request = requestOfLength(300);
  const Bytes encoded = llrp::encodeToBytes(*request);
  ASSERT_EQ(encoded.size(), 300u);
  EXPECT_EQ(link().sendMessage(*request), 0);
  EXPECT_EQ(reader.receive(305), dataFrame(encoded));
}

TEST_F(SerialLinkTest, MessageTooLargeForTheSendBufferIsNotWritten) {
  // The largest message that fits: the frame fills the whole buffer. The
  // reader drains the line meanwhile, as the write waits for room.
  Bytes largest;
  std::thread drain([&] { largest = reader.receive(32768); });
  EXPECT_EQ(link().sendMessage(*requestOfLength(32763)), 0);
  drain.join();
  EXPECT_EQ(largest.size(), 32768u);

  std::unique_ptr<llrp::Message> request = requestOfLength(32764);
  EXPECT_EQ(connection.transact(*request), nullptr);
  EXPECT_EQ(connection.transactError(), &link().sendError());
  EXPECT_EQ(link().sendError().resultCode, llrp::kErrOverrunAtField);
  // The next bytes on the line are the link-disconnect command.
  EXPECT_EQ(connection.close(), 0);
  EXPECT_EQ(reader.receive(kLinkDisconnect.size()), kLinkDisconnect);
}

TEST_F(SerialLinkTest, CloseWritesLinkDisconnectOnceAndThenFails) {
  EXPECT_EQ(connection.close(), 0);
  EXPECT_EQ(reader.receive(kLinkDisconnect.size()), kLinkDisconnect);
  EXPECT_FALSE(link().isOpen());
  EXPECT_EQ(link().close(), -1);
  EXPECT_EQ(connection.close(), 0);
}

TEST_F(SerialLinkTest, ALinkDisconnectThatCannotBeWrittenFailsTheCloseAndStillClosesThePort) {
  reader.closeMaster();  // the adapter is pulled
  EXPECT_EQ(connection.close(), -1);
  EXPECT_FALSE(link().isOpen());
  EXPECT_EQ(connection.connectionType(), 0);
  // The failed write, the link's own line, then the port's purge as it closes.
  const std::vector<std::string> texts = {"GetLastError() = 5\r\n", "SendLLRPDisconnCommand error\r\n",
                                          "ClearCommError() : error = 0\r\n"};
  EXPECT_EQ(log.texts(), texts);
  // Nothing is left to close or to log.
  EXPECT_EQ(link().close(), -1);
  EXPECT_EQ(log.texts(), texts);
}

// receiveMessage on a silent line ends at its time limit: whole calendar
// seconds, now + (timeoutMs + 1999) / 1000, passed once the clock is past it.
struct ReceiveLimitCase {
  int timeoutMs;
  std::time_t limitSeconds;
};

TEST_F(SerialLinkTest, ReceiveOnASilentLineEndsWithATimeoutOnlyOnceItsLimitHasPassed) {
  for (const ReceiveLimitCase c : {ReceiveLimitCase{1, 2}, ReceiveLimitCase{2001, 4}}) {
    SCOPED_TRACE(c.timeoutMs);
    const std::time_t start = std::time(nullptr);
    EXPECT_EQ(connection.receiveMessage(c.timeoutMs), nullptr);
    EXPECT_GT(std::time(nullptr), start + c.limitSeconds);
    EXPECT_EQ(link().receiveError().resultCode, 105);
    EXPECT_STREQ(link().receiveError().whatText, "timeout");
  }
  // The line still works: a frame sent now is the next message.
  reader.send(dataFrame(llrpbytes::message(msg::KEEPALIVE, 6)));
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 6);
}

TEST_F(SerialLinkTest, GoodFrameIsFoundAfterWhatTheReceiverDrops) {
  const Bytes response = llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 102);
  const Bytes good = dataFrame(response);
  struct Case {
    const char* name;
    Bytes before;  // the good frame follows these bytes
    bool logsFccError;
  };
  const Case cases[] = {
      {"line noise before the start byte", {0x00, 0x55, 0xFF, 0x81, 0x7C}, false},
      // Dropped after the header; the hunt goes on through the rest, which
      // holds a start byte of its own.
      {"link-command frame", {0x02, 0x80, 0x00, 0x03, 0x02, 0x01, 0x7A, 0x00}, false},
      {"length 0", {0x02, 0x81, 0x00, 0x00, 0x7F}, false},
      {"length past the receive buffer", {0x02, 0x81, 0x80, 0x00, 0x55}, false},
      // Last, since the log keeps its line for the cases after it.
      {"check byte mismatch",
       [&] {
         Bytes bad = good;
         bad.back() ^= 0x01;
         return bad;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.send(llrpbytes::concat({c.before, good}));
    expectMessage(connection.receiveMessage(1000), msg::DELETE_ROSPEC_RESPONSE, 102);
    const std::vector<std::string> texts = log.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "checkFcc error\r\n"), c.logsFccError ? 1 : 0);
  }
}

TEST_F(SerialLinkTest, TwoMessagesInOneFrameAreQueuedInOrder) {
  const Bytes twoMessages = {0x02, 0x81, 0x00, 0x1C, 0x04, 0x15, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x66,
                             0x00, 0x00, 0x00, 0x00, 0x04, 0x29, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x67,
                             0x00, 0x00, 0x00, 0x00, 0x34};
  reader.send(twoMessages);
  EXPECT_EQ(link().readFrame(std::time(nullptr) + 5), 0);
  EXPECT_EQ(link().queuedMessageCount(), 2u);
  expectMessage(connection.receiveMessage(0), msg::DELETE_ROSPEC, 102);
  expectMessage(connection.receiveMessage(0), msg::DELETE_ACCESSSPEC, 103);
}

TEST_F(SerialLinkTest, FailingSecondMessageLeavesTheFirstQueued) {
  const Bytes first = llrpbytes::message(msg::KEEPALIVE, 1);
  struct Case {
    const char* name;
    Bytes second;
    int resultCode;  // the decoder's own
  };
  const Case cases[] = {
      {"unknown message type", llrpbytes::message(999, 2), llrp::kErrUnknownMessageType},
      {"length past the payload", llrpbytes::message(msg::KEEPALIVE, 2, {}, 40), llrp::kErrMessageTruncated},
      {"length under a header", llrpbytes::message(msg::KEEPALIVE, 2, {}, 4), llrp::kErrBadMessageLength},
      {"fewer bytes than a header", {0x04, 0x3E, 0x00, 0x00, 0x00}, llrp::kErrMessageTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.send(dataFrame(llrpbytes::concat({first, c.second})));
    EXPECT_EQ(link().readFrame(std::time(nullptr) + 5), c.resultCode);
    EXPECT_EQ(link().receiveError().resultCode, c.resultCode);
    EXPECT_NE(link().receiveError().whatText, nullptr);
    expectMessage(connection.receiveMessage(0), msg::KEEPALIVE, 1);
    EXPECT_EQ(link().queuedMessageCount(), 0u);
  }
}

TEST_F(SerialLinkTest, ReceiveWithZeroWaitOnlyEmptiesTheQueue) {
  reader.send(dataFrame(llrpbytes::message(msg::KEEPALIVE, 4)));
  EXPECT_EQ(connection.receiveMessage(0), nullptr);
  EXPECT_EQ(link().receiveError().resultCode, 0);
  // The frame was left on the line for the next read.
  expectMessage(connection.receiveMessage(1000), msg::KEEPALIVE, 4);
}

TEST_F(SerialLinkTest, SilenceInsideAFrameIsWaitedThrough) {
  const Bytes whole = dataFrame(llrpbytes::message(msg::KEEPALIVE, 5));
  std::thread slowReader([&] {
    reader.send(llrpbytes::slice(whole, 0, 7));
    // Longer than one port read waits for a byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    reader.send(llrpbytes::slice(whole, 7, whole.size()));
  });
  expectMessage(connection.receiveMessage(5000), msg::KEEPALIVE, 5);
  slowReader.join();
}

TEST(SerialLinkOpen, MissingDeviceGivesItsErrorCodeAndLogsIt) {
  EventLogInFolder log;
  std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  CReaderConnection connection(registry.get());
  EXPECT_EQ(connection.openSerial(log.folder().file("no-such-device"), 115200), ENOENT);
  EXPECT_EQ(connection.connectionType(), 0);
  EXPECT_EQ(log.texts(), std::vector<std::string>{"InitSerial error\r\n"});
}

}  // namespace

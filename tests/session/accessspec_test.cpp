// The AccessSpecs as sent to a scripted reader, and the OpSpecID sequence.
#include <gtest/gtest.h>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "scripted_peer.h"
#include "session/accessspec.h"
#include "test_environment.h"

namespace {

using llrp::Element;
using testpeer::MessagePtr;
using testpeer::Replies;
namespace msg = llrp::msg;
namespace par = llrp::par;

// Checks the ADD_ACCESSSPEC messages that addReadAccessSpec and addWriteAccessSpec put on the
// wire. The fixture links a session to a ScriptedPeer, the add function sends its request, and the
// test reads it back from what the peer received. A test of the fixture calls connectTo first,
// since peer is null until then. The OpSpecID counter belongs to the session, so reads and writes
// draw from one sequence.
class AccessSpecs : public ::testing::Test {
protected:
  // Opens the link with openTcp instead of Connect, so none of the connect requests are recorded
  // and receivedMessage(0) is the first add.
  void connectTo(const std::string& address) {
    peer = std::make_unique<testpeer::ScriptedPeer>(address);
    peer->greetWith({});
    ASSERT_EQ(session->connection->openTcp(address), 0);
    ASSERT_TRUE(peer->waitForClient());
  }

  static TagReadRequest readRequest() {
    TagReadRequest request;
    request.targetHex = "3000" + std::string("300011223344556677889900");
    request.maskHex = "f800" + std::string(24, 'f');
    request.accessPassword = 0;
    request.memoryBank = 0;
    request.wordPointer = 0x10002;  // low 16 bits are sent
    request.wordCount = 4;
    return request;
  }

  // Expects each received message to hold an AccessSpec with a read or a write, so it fits only
  // tests that send nothing else.
  std::vector<uint64_t> opSpecIds() {
    std::vector<uint64_t> ids;
    for (const MessagePtr& message : peer->received()) {
      const Element* command = message->child(par::AccessSpec)->child(par::AccessCommand);
      const Element* op = command->child(par::C1G2Read) ? command->child(par::C1G2Read) : command->child(par::C1G2Write);
      ids.push_back(op->get("OpSpecID"));
    }
    return ids;
  }

  // Declared first and so destroyed last: the capture is in place for the session's whole life.
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  std::unique_ptr<testpeer::ScriptedPeer> peer;
};

TEST_F(AccessSpecs, AReadAccessSpecCarriesEveryField) {
  connectTo(loopback::address(151));
  ASSERT_EQ(addReadAccessSpec(session.get(), readRequest()), 0);
  EXPECT_TRUE(log.contains("addReadAccessSpec start\r\n"));
  MessagePtr add = peer->receivedMessage(0);
  EXPECT_EQ(add->typeNumber(), msg::ADD_ACCESSSPEC);
  EXPECT_EQ(add->messageId(), 220u);
  const Element* spec = add->child(par::AccessSpec);
  EXPECT_EQ(spec->get("AccessSpecID"), 1u);
  EXPECT_EQ(spec->get("AntennaID"), 0u);
  EXPECT_EQ(spec->get("ProtocolID"), 1u);
  // The spec is added disabled; enabling it takes an ENABLE_ACCESSSPEC of its own.
  EXPECT_EQ(spec->get("CurrentState"), 0u);
  EXPECT_EQ(spec->get("ROSpecID"), 1u);
  const Element* stop = spec->child(par::AccessSpecStopTrigger);
  EXPECT_EQ(stop->get("AccessSpecStopTrigger"), 1u);
  // With the operation count as stop trigger, a count of 1 ends the AccessSpec after a single
  // access.
  EXPECT_EQ(stop->get("OperationCountValue"), 1u);
  const Element* target = spec->child(par::AccessCommand)->child(par::C1G2TagSpec)->child(par::C1G2TargetTag);
  EXPECT_EQ(target->get("MB"), 1u);
  EXPECT_EQ(target->get("Match"), 1u);
  // The EPC bank starts with a 16-bit CRC; matching begins behind it, at the word that carries the
  // length bits.
  EXPECT_EQ(target->get("Pointer"), 16u);
  // 28 hexadecimal digits of four bits: 4 for the length word and 24 for the EPC.
  EXPECT_EQ(target->bitCount("TagMask"), 112);
  EXPECT_EQ(target->bitCount("TagData"), 112);
  EXPECT_EQ(target->bytes("TagData")[0], 0x30);
  EXPECT_EQ(target->bytes("TagMask")[0], 0xF8);
  const Element* read = spec->child(par::AccessCommand)->child(par::C1G2Read);
  EXPECT_EQ(read->get("OpSpecID"), 3u);
  EXPECT_EQ(read->get("AccessPassword"), 0u);
  EXPECT_EQ(read->get("MB"), 0u);
  EXPECT_EQ(read->get("WordPointer"), 2u);
  EXPECT_EQ(read->get("WordCount"), 4u);
  EXPECT_EQ(spec->child(par::AccessReportSpec)->get("AccessReportTrigger"), 1u);
}

TEST_F(AccessSpecs, OpSpecIdsRunThreeFiveSevenAcrossReadsAndWritesAndAdvanceOnFailure) {
  connectTo(loopback::address(152));
  TagWriteRequest write;
  write.targetHex = "3000300011223344556677889900";
  write.maskHex = "f800ffffffffffffffffffffffff";
  write.memoryBank = 3;
  write.accessPassword = 0x12345678;
  // Nine digits give the two words ABCD and 1234; the last 5 fills no group and is not sent.
  write.dataHex = "ABCD12345";
  ASSERT_EQ(addReadAccessSpec(session.get(), readRequest()), 0);
  ASSERT_EQ(addWriteAccessSpec(session.get(), write), 0);
  // Set after two successful adds, so only the third is refused.
  peer->on(msg::ADD_ACCESSSPEC, [&](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request, 401, ""));
    return replies;
  });
  // The refused add has still used up ID 7, so no later spec can repeat it.
  EXPECT_EQ(addReadAccessSpec(session.get(), readRequest()), -1);
  EXPECT_EQ(opSpecIds(), (std::vector<uint64_t>{3, 5, 7}));
  EXPECT_EQ(session->opSpecCounter, 7u);

  MessagePtr writeSpec = peer->receivedMessage(1);
  const Element* written = writeSpec->child(par::AccessSpec)->child(par::AccessCommand)->child(par::C1G2Write);
  EXPECT_EQ(written->get("AccessPassword"), 0x12345678u);
  EXPECT_EQ(written->get("MB"), 3u);
  auto words = written->words("WriteData");
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()), (std::vector<uint32_t>{0xABCD, 0x1234}));
}

TEST(OpSpecCounter, WrapsFromTheLargestValueToOne) {
  testenv::SessionHolder session;
  // Adding 2 gives 0xFFFFFFFF, whose low 16 bits are 0xFFFF. The next step overflows 32 bits to 1,
  // which keeps the IDs odd and never 0.
  session->opSpecCounter = 0xFFFFFFFDu;
  EXPECT_EQ(nextOpSpecId(*session), 0xFFFF);
  EXPECT_EQ(nextOpSpecId(*session), 1);
  EXPECT_EQ(nextOpSpecId(*session), 3);
}

}  // namespace

// The reader stops answering ENABLE_ROSPEC, DISABLE_ROSPEC or ADD_ACCESSSPEC:
// each exchange gives up after the response wait, the failure is logged, the
// worker never hangs, the next operation works once the reader answers, and
// an unanswered add leaves no AccessSpec behind.
#include "campaign_fixture.h"
#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "session/access_run.h"
#include "session/accessspec.h"
#include "session/operations.h"

namespace campaign {
namespace {

namespace msg = llrp::msg;

sim::Faults dropping(uint16_t type) {
  sim::Faults faults;
  sim::MessageFault drop;
  drop.kind = sim::MessageFault::Kind::Drop;
  drop.messageType = type;
  faults.perMessage.push_back(drop);
  return faults;
}

TEST_F(FaultCampaign, AnUnansweredEnableLeavesTheInventoryStartableOnceTheReaderAnswers) {
  startSimulator(loopback::address(11));
  ASSERT_EQ(connect(5), 0);
  simulator->setFaults(dropping(msg::ENABLE_ROSPEC));
  startInventory();
  ASSERT_TRUE(testenv::eventually([&] { return logContains("enableROSpec error\r\n"); }, kResponseWait + kSlack));
  EXPECT_EQ((*session)->roSpecEnabled, 0);
  EXPECT_EQ((*session)->StartInventory(), -2);  // still running as far as the state goes
  testenv::requestStop(**session);

  simulator->setFaults({});
  startInventory();
  EXPECT_TRUE(testenv::eventually([&] { return (*session)->roSpecEnabled == 1; }, kResponseWait + kSlack))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(stopInventory());
  expectAFreshSessionWorks();
}

TEST_F(FaultCampaign, AnUnansweredDisableStillEndsTheStopWithinTheWindowsWait) {
  startSimulator(loopback::address(12));
  ASSERT_EQ(connect(0), 0);
  startInventory();
  ASSERT_TRUE(testenv::eventually([&] { return (*session)->roSpecEnabled == 1; }));
  simulator->setFaults(dropping(msg::DISABLE_ROSPEC));
  EXPECT_TRUE(stopInventory());
  EXPECT_TRUE(logContains("disableROSpec error\r\n"));
  // The reader disabled the ROSpec all the same and sent its reports: they were taken in.
  EXPECT_EQ((*session)->CopyTagRecords().size(), 1u);
  simulator->setFaults({});
  startInventory();
  EXPECT_TRUE(testenv::eventually([&] { return (*session)->roSpecEnabled == 1; }));
  EXPECT_TRUE(stopInventory());
  EXPECT_EQ((*session)->CopyTagRecords().size(), 1u);
}

TEST_F(FaultCampaign, AnUnansweredAddAccessSpecEndsTheReadInNGAndTheNextReadSucceeds) {
  startSimulator(loopback::address(13));
  ASSERT_EQ(connect(0), 0);
  ASSERT_TRUE(readTag().has_value());
  simulator->setFaults(dropping(msg::ADD_ACCESSSPEC));
  const size_t enables = simulator->received().ofType(msg::ENABLE_ROSPEC).size();
  EXPECT_FALSE(readTag().has_value());
  EXPECT_TRUE(logContains("ERROR: ADD_ACCESSSPEC transact failed, timeout\r\n")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(simulator->received().ofType(msg::ENABLE_ROSPEC).size(), enables);  // no inventory was started
  simulator->setFaults({});
  const std::optional<ReadResult> words = readTag();
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(words->readData.size(), 6u);
}

// An add that the reader applied but never answered may have left an
// AccessSpec: the end of the run deletes it all the same, and the reader
// holds none afterwards.
TEST_F(FaultCampaign, AnUnansweredAddThatTheReaderAppliedIsDeletedAtTheEndOfTheRun) {
  startSimulator(loopback::address(220));
  ASSERT_EQ(connect(0), 0);
  CReaderSession& s = **session;
  simulator->setFaults(dropping(msg::ADD_ACCESSSPEC));
  TagAccessInputs inputs;
  inputs.epcText = kTagEpcText;
  inputs.passwordText = "00000000";
  inputs.memoryBank = 1;
  inputs.wordPointerText = "2";
  inputs.wordCountText = "6";
  TagReadRequest request;
  ParseTagAccessInputs(inputs, request);
  EXPECT_STREQ(installAccessSpec(s, request), "addReadAccessSpec");
  EXPECT_EQ(finishAccessRun(s), AccessRunEnd::kClean);

  simulator->setFaults({});
  std::unique_ptr<llrp::Message> query = llrp::Message::create(*s.typeRegistry, msg::GET_ACCESSSPECS, 900);
  std::unique_ptr<llrp::Message> held = transactRequest(&s, *query, "getAccessSpecs");
  ASSERT_NE(held, nullptr);
  size_t accessSpecs = 0;
  held->forEach(llrp::par::AccessSpec, [&](const llrp::Element&) { ++accessSpecs; });
  EXPECT_EQ(accessSpecs, 0u);
}

}  // namespace
}  // namespace campaign

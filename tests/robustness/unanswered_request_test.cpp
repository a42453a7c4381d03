// The reader stops answering ENABLE_ROSPEC, DISABLE_ROSPEC or ADD_ACCESSSPEC:
// each exchange gives up after the response wait, the failure is logged, the
// worker never hangs, and the next operation works once the reader answers.
#include "campaign_fixture.h"
#include "common/loopback_block.h"
#include "llrp/type_numbers.h"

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

}  // namespace
}  // namespace campaign

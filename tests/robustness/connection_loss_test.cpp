// The reader closes the connection during an inventory, during a stop and
// during a tag read: the stop still completes within the window's wait, the
// read ends in NG, and a fresh session connects and inventories again.
#include <thread>

#include "campaign_fixture.h"
#include "common/loopback_block.h"
#include "llrp/type_numbers.h"

namespace campaign {
namespace {

namespace msg = llrp::msg;

constexpr auto kDeadLinkWatch = 2s;
// One pass per receive wait of 1000 ms, with room for one more at each end.
constexpr size_t kMostPassesWhileWatching = 4;

TEST_F(FaultCampaign, TheReaderClosingDuringAnInventoryLeavesAStoppableSession) {
  startSimulator(loopback::address(1));
  ASSERT_EQ(connect(5), 0);
  sim::Faults faults;
  faults.closeDuringInventory = true;
  simulator->setFaults(faults);
  startInventory();
  ASSERT_TRUE(testenv::eventually([&] { return logContains("awaitAndPrintReport error\r\n"); }));
  // Each pass of the worker still takes a whole receive wait on the dead link,
  // so a few seconds add a few lines, not thousands.
  const size_t linesBefore = log.lines().size();
  std::this_thread::sleep_for(kDeadLinkWatch);
  EXPECT_LE(log.lines().size() - linesBefore, kMostPassesWhileWatching);
  EXPECT_TRUE(stopInventory());
  EXPECT_EQ(testenv::inventoryStateOf(**session), kIdle);
  expectAFreshSessionWorks();
}

TEST_F(FaultCampaign, TheReaderClosingOnTheStopsDisableLeavesTheWorkerIdle) {
  startSimulator(loopback::address(2));
  ASSERT_EQ(connect(0), 0);
  startInventory();
  ASSERT_TRUE(simulator->received().waitForType(msg::ENABLE_ROSPEC, kSlack));
  ASSERT_TRUE(testenv::eventually([&] { return (*session)->roSpecEnabled == 1; }));
  sim::Faults faults;
  faults.closeAfter = static_cast<uint32_t>(simulator->received().count()) + 1;  // the DISABLE_ROSPEC
  simulator->setFaults(faults);
  EXPECT_TRUE(stopInventory());
  EXPECT_TRUE(logContains("disableROSpec error\r\n"));
  EXPECT_EQ((*session)->roSpecEnabled, 0);
  expectAFreshSessionWorks();
}

TEST_F(FaultCampaign, TheReaderClosingDuringATagReadEndsInNGAndAFreshSessionReadsAgain) {
  startSimulator(loopback::address(3));
  ASSERT_EQ(connect(0), 0);
  ASSERT_TRUE(readTag().has_value());  // an inventory and a read, so that the reader is as the dialog finds it
  // The read sends DELETE_ACCESSSPEC, ADD_ACCESSSPEC, ENABLE_ACCESSSPEC and
  // ENABLE_ROSPEC: the reader closes on the last, without answering.
  constexpr uint32_t kEnableROSpecOfTheRead = 4;
  sim::Faults faults;
  faults.closeAfter = static_cast<uint32_t>(simulator->received().count()) + kEnableROSpecOfTheRead;
  simulator->setFaults(faults);
  EXPECT_FALSE(readTag().has_value());
  EXPECT_TRUE(logContains("enableROSpec error\r\n"));
  expectAFreshSessionWorks();
  const std::optional<ReadResult> words = readTag();
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(words->readData, (std::vector<uint16_t>{0x3000, 0x1111, 0x2222, 0x3333, 0x4444, 0x0001}));
}

}  // namespace
}  // namespace campaign

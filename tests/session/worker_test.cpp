// The inventory worker against a scripted reader: the state words and flags
// at each step, the stop steps, the drain, the access-mode stop, a failed
// enable and the destruction paths.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "scripted_peer.h"
#include "session/operations.h"
#include "test_environment.h"

namespace {

using llrp::Element;
using testenv::eventually;
using testenv::inventoryStateOf;
using testpeer::MessagePtr;
using testpeer::Replies;
namespace msg = llrp::msg;
namespace par = llrp::par;

class Worker : public ::testing::Test {
protected:
  void connectTo(const std::string& address, uint16_t reportN) {
    peer = std::make_unique<testpeer::ScriptedPeer>(address);
    session->reportN = reportN;
    ASSERT_EQ(session->Connect(address, std::nullopt, 0), 0);
    ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  }

  MessagePtr reportOf(std::initializer_list<uint8_t> lastEpcBytes) const {
    MessagePtr report = peer->make(msg::RO_ACCESS_REPORT);
    for (uint8_t last : lastEpcBytes) {
      Element& data = report->add(par::TagReportData);
      data.add(par::EPC_96).setBytes("EPC", std::vector<uint8_t>{0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last});
      data.add(par::AntennaID).set("AntennaID", 1);
      data.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-55));
    }
    return report;
  }

  // Answers a request with success followed by the given messages.
  void answerWith(uint16_t type, std::function<Replies(const llrp::Message&)> extra) {
    peer->on(type, [this, extra](const llrp::Message& request) {
      Replies replies;
      replies.push_back(peer->statusResponse(request));
      for (MessagePtr& message : extra(request)) replies.push_back(std::move(message));
      return replies;
    });
  }

  size_t countOf(uint16_t type) {
    std::vector<uint16_t> types = peer->receivedTypes();
    return static_cast<size_t>(std::count(types.begin(), types.end(), type));
  }

  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  testenv::SessionHolder session;
  std::unique_ptr<testpeer::ScriptedPeer> peer;
};

TEST_F(Worker, StatesAndFlagsFollowAPlainInventoryWithReportsWhileRunning) {
  connectTo(loopback::address(61), 5);
  answerWith(msg::ENABLE_ROSPEC, [this](const llrp::Message&) {
    Replies replies;
    replies.push_back(reportOf({1, 2}));
    replies.push_back(reportOf({3}));
    return replies;
  });
  EXPECT_EQ(session->workerIdle, 0);
  EXPECT_EQ(session->roSpecEnabled, 0);
  EXPECT_FALSE(session->wakeEvent->isSet());

  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
  EXPECT_EQ(inventoryStateOf(*session), kRunning);
  EXPECT_EQ(session->workerIdle, 0);
  EXPECT_TRUE(session->wakeEvent->isSet());
  EXPECT_EQ(session->StartInventory(), -2);
  EXPECT_TRUE(eventually([&] { return session->CopyTagRecords().size() == 3; }));  // while running

  testenv::requestStop(*session);
  session->roSpecEnabled = 0;
  ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  EXPECT_EQ(inventoryStateOf(*session), kIdle);
  EXPECT_EQ(session->roSpecEnabled, 0);
  EXPECT_FALSE(session->wakeEvent->isSet());
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 1u);
  EXPECT_EQ(countOf(msg::DELETE_ACCESSSPEC), 1u);  // the connect's only

  // Stopping and starting again clears nothing: the caller clears.
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return countOf(msg::ENABLE_ROSPEC) == 2; }));
  EXPECT_EQ(session->CopyTagRecords().size(), 3u);
  testenv::requestStop(*session);
  EXPECT_TRUE(eventually([&] { return countOf(msg::DISABLE_ROSPEC) == 2 && session->workerIdle == 1; }));
}

TEST_F(Worker, WithReportNZeroTheStopTakesInTheReportsSentWhenTheROSpecEnds) {
  connectTo(loopback::address(62), 0);
  answerWith(msg::DISABLE_ROSPEC, [this](const llrp::Message&) {
    Replies replies;
    replies.push_back(reportOf({1, 2, 1}));
    replies.push_back(reportOf({4}));
    return replies;
  });
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
  EXPECT_TRUE(session->CopyTagRecords().empty());
  testenv::requestStop(*session);
  ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  std::vector<TagRecord> records = session->CopyTagRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].readCount, 2);
  EXPECT_TRUE(log.contains("awaitAndPrintReport error\r\n"));
}

TEST_F(Worker, AnAccessRunStopDeletesTheAccessSpecsResetsTheModeAndDrainsNothing) {
  connectTo(loopback::address(63), 0);
  answerWith(msg::DISABLE_ROSPEC, [this](const llrp::Message&) {
    Replies replies;
    replies.push_back(reportOf({9}));
    return replies;
  });
  session->accessMode = kTagMemoryRead;
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
  testenv::requestStop(*session);
  ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  EXPECT_EQ(session->accessMode, kPlainInventory);
  std::vector<uint16_t> types = peer->receivedTypes();
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[types.size() - 2], msg::DISABLE_ROSPEC);
  EXPECT_EQ(types.back(), msg::DELETE_ACCESSSPEC);
  MessagePtr left = session->connection->receiveMessage(1000);  // the report was not drained
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->typeNumber(), msg::RO_ACCESS_REPORT);
}

TEST_F(Worker, AFailedEnableLeavesTheStateRunningUntilAStopAndTheNextStartEnablesAgain) {
  connectTo(loopback::address(64), 0);
  int enables = 0;
  peer->on(msg::ENABLE_ROSPEC, [&](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request, ++enables == 1 ? 401 : 0));
    return replies;
  });
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return log.contains("enableROSpec error\r\n"); }));
  EXPECT_TRUE(eventually([&] { return !session->wakeEvent->isSet(); }));
  EXPECT_EQ(inventoryStateOf(*session), kRunning);
  EXPECT_EQ(session->workerIdle, 0);
  EXPECT_EQ(session->roSpecEnabled, 0);
  EXPECT_EQ(session->StartInventory(), -2);

  testenv::requestStop(*session);
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
  EXPECT_EQ(countOf(msg::ENABLE_ROSPEC), 2u);
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 0u);  // the stop of the failed start ran no stop steps
  testenv::requestStop(*session);
  EXPECT_TRUE(eventually([&] { return session->workerIdle == 1; }));
}

TEST_F(Worker, DestroyingWhileRunningEndsTheWorkerWithoutDisabling) {
  connectTo(loopback::address(65), 0);
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
  session.destroy();
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 0u);
}

TEST_F(Worker, DestroyingWhileIdleRunsTheStopStepsOnceMore) {
  connectTo(loopback::address(66), 0);
  session.destroy();
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 1u);
}

TEST_F(Worker, TheDestructionIsNotHeldUpByThePausesAfterAccessResults) {
  connectTo(loopback::address(67), 0);
  answerWith(msg::ENABLE_ROSPEC, [this](const llrp::Message&) {
    Replies replies;
    MessagePtr report = reportOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    for (Element* data : report->children()) data->add(par::C1G2ReadOpSpecResult).set("Result", 0);
    replies.push_back(std::move(report));
    return replies;
  });
  session->accessMode = kTagMemoryRead;
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> hold(session->tagListLock);
    return !session->readResults.empty();
  }));
  testenv::setInventoryState(*session, kNoWorker);
  auto start = std::chrono::steady_clock::now();
  session.destroy();
  // Ten results would pause the worker for ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(log.contains("WARNING: inventory thread did not end within 5000 ms, waiting for it\r\n"));
}

}  // namespace

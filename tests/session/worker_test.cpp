// The inventory worker against a scripted reader: the state words and flags
// at each step, the stop steps, the drain, the access-mode stop, a failed
// enable, starts and stops that meet the worker mid-pass, and the
// destruction paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>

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

  // Holds the answer to a request until the condition holds (or a generous
  // time has passed), so that the worker is known to wait inside that
  // request meanwhile; `entered` is set as the request arrives.
  void holdAnswer(uint16_t type, std::function<bool()> release, std::atomic<bool>& entered) {
    peer->on(type, [this, release, &entered](const llrp::Message& request) {
      entered = true;
      eventually(release);
      Replies replies;
      replies.push_back(peer->statusResponse(request));
      return replies;
    });
  }

  // Starts an inventory and waits until the worker has enabled the ROSpec.
  void startRunning() {
    ASSERT_EQ(session->StartInventory(), 0);
    ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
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

TEST_F(Worker, AStopRequestedAsFourIsTurnedIntoOneAtTheNextWakeAndRunsTheStopSteps) {
  connectTo(loopback::address(68), 5);
  startRunning();
  testenv::setInventoryState(*session, kStopRequested);
  ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  EXPECT_EQ(inventoryStateOf(*session), kIdle);
  EXPECT_EQ(session->roSpecEnabled, 0);
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 1u);
  EXPECT_TRUE(eventually([&] { return !session->wakeEvent->isSet(); }));
}

// The worker reads the state again after enabling and taking a report: a
// stop written meanwhile is handled in that same pass. A destruction that
// follows the stop at once shows it, as the worker ends after that pass.
TEST_F(Worker, AStopWrittenWhileTheWorkerEnablesIsHandledInTheSamePass) {
  connectTo(loopback::address(69), 5);
  std::atomic<bool> enabling{false};
  CReaderSession* s = session.get();
  holdAnswer(msg::ENABLE_ROSPEC, [s] { return s->quitRequested != 0; }, enabling);
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return enabling.load(); }));
  testenv::requestStop(*session);
  session.destroy();
  EXPECT_EQ(countOf(msg::ENABLE_ROSPEC), 1u);
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 1u);
}

// A start requested while the stop steps run (the state is 1 again) sets the
// state to 2 and signals the wake event before the worker goes back to
// sleep: the worker must not reset the event then, or the start is lost.
TEST_F(Worker, AStartRequestedDuringTheStopStepsIsTakenWhenTheyEnd) {
  connectTo(loopback::address(70), 5);
  startRunning();
  std::atomic<bool> disabling{false};
  CReaderSession* s = session.get();
  holdAnswer(msg::DISABLE_ROSPEC, [s] { return inventoryStateOf(*s) == kStartRequested; }, disabling);
  testenv::requestStop(*session);
  ASSERT_TRUE(eventually([&] { return disabling.load(); }));
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return countOf(msg::ENABLE_ROSPEC) == 2; }));
  EXPECT_TRUE(eventually([&] { return session->roSpecEnabled == 1 && inventoryStateOf(*session) == kRunning; }));
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 1u);
  peer->on(msg::DISABLE_ROSPEC, [this](const llrp::Message& request) { return peer->cooperativeReply(request); });
  testenv::requestStop(*session);
  EXPECT_TRUE(eventually([&] { return session->workerIdle == 1; }));
}

class AccessRunStop : public Worker, public ::testing::WithParamInterface<int32_t> {};

TEST_P(AccessRunStop, SetsTheModeBackToZeroEvenWhenDeletingTheAccessSpecsFails) {
  connectTo(loopback::address(71 + GetParam()), 0);
  peer->on(msg::DELETE_ACCESSSPEC, [this](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request, 401, "refused"));
    return replies;
  });
  session->accessMode = GetParam();
  startRunning();
  testenv::requestStop(*session);
  ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  EXPECT_EQ(session->accessMode, kPlainInventory);
  EXPECT_TRUE(log.contains("ERROR: deleteAllAccessSpecs failed, refused\r\n"));
  EXPECT_TRUE(log.contains("deleteAllAccessSpecs error\r\n"));
  EXPECT_EQ(countOf(msg::DELETE_ACCESSSPEC), 2u);  // the connect's and the stop's
}

INSTANTIATE_TEST_SUITE_P(Modes, AccessRunStop, ::testing::Values(kTagMemoryRead, kTagMemoryWrite));

// The worker alone, with no end of the run after it: an access run whose
// enable the reader refuses deletes its AccessSpecs at once and goes back to
// plain inventory, so that the next plain inventory performs no access.
class AccessRunRefusedEnable : public Worker, public ::testing::WithParamInterface<int32_t> {};

TEST_P(AccessRunRefusedEnable, TheWorkerDeletesTheAccessSpecsItselfAndEndsTheAccessMode) {
  connectTo(loopback::address(223 + GetParam()), 0);
  peer->on(msg::ENABLE_ROSPEC, [this](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request, 401, "refused"));
    return replies;
  });
  const size_t deletesBefore = countOf(msg::DELETE_ACCESSSPEC);
  session->accessMode = GetParam();
  session->accessSpecsMayRemain = 1;
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->CurrentStartResult().outcome == kStartFailed; }));
  ASSERT_TRUE(eventually([&] { return session->WorkerAtRest(); }));
  EXPECT_EQ(countOf(msg::DELETE_ACCESSSPEC), deletesBefore + 1);
  EXPECT_EQ(session->accessMode, kPlainInventory);
  EXPECT_EQ(session->accessSpecsMayRemain, 0);
  testenv::requestStop(*session);
}

INSTANTIATE_TEST_SUITE_P(Modes, AccessRunRefusedEnable, ::testing::Values(kTagMemoryRead, kTagMemoryWrite));

// A start that a stop takes back before the worker woke for it is answered
// as failed, never left pending: its caller would wait for nothing. The
// worker seldom wakes before the stop; when it does, the start succeeds.
TEST_F(Worker, AStartTakenBackBeforeTheWorkerWokeIsAnsweredAsFailed) {
  connectTo(loopback::address(222), 0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(session->StartInventory(), 0);
    testenv::requestStop(*session);
    ASSERT_TRUE(eventually([&] { return session->CurrentStartResult().outcome != kStartPending; }));
    const StartResult result = session->CurrentStartResult();
    if (result.outcome == kStartFailed) {
      EXPECT_EQ(result.failure.operation, "StartInventory");
      EXPECT_EQ(result.failure.reason, "stopped before the inventory started");
    }
    ASSERT_TRUE(eventually([&] { return session->WorkerAtRest(); }));
  }
}

struct DrainCase {
  uint16_t reportN;
  bool drained;
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << "reportN " << c.reportN; }

class StopAfterAPlainInventory : public Worker, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(StopAfterAPlainInventory, TakesInTheReportsSentAtTheEndOnlyWithReportNZero) {
  connectTo(loopback::address(74 + GetParam().reportN), GetParam().reportN);
  answerWith(msg::DISABLE_ROSPEC, [this](const llrp::Message&) {
    Replies replies;
    replies.push_back(reportOf({7}));
    return replies;
  });
  startRunning();
  testenv::requestStop(*session);
  ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  EXPECT_EQ(session->CopyTagRecords().size(), GetParam().drained ? 1u : 0u);
  MessagePtr left = session->connection->receiveMessage(GetParam().drained ? 0 : 10000);
  if (GetParam().drained) {
    EXPECT_EQ(left, nullptr);
  } else {
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->typeNumber(), msg::RO_ACCESS_REPORT);
  }
}

INSTANTIATE_TEST_SUITE_P(ReportN, StopAfterAPlainInventory,
                         ::testing::Values(DrainCase{0, true}, DrainCase{1, false}));

// A reader that never stops sending cannot hold up the session's destruction:
// the drain takes no more than one report, and a report wait that reader
// events keep going ends at the next one. The reader goes on sending until
// the destruction has returned, or for a minute at most.
class DestructionWhileTheReaderKeepsSending : public Worker {
protected:
  // Sends what `next` makes every 20 ms once a request of type `trigger` came.
  void keepSendingAfter(uint16_t trigger, std::function<MessagePtr()> next) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    sending = std::make_unique<testenv::Schedule>(
        std::chrono::milliseconds(0),
        [this, trigger, next, giveUp] {
          if (std::chrono::steady_clock::now() > giveUp) {
            stoppedOnItsOwn = true;
            return false;
          }
          if (countOf(trigger) > 0) peer->send(*next());
          return true;
        },
        std::chrono::milliseconds(20));
  }

  std::unique_ptr<testenv::Schedule> sending;
  std::atomic<bool> stoppedOnItsOwn{false};
};

TEST_F(DestructionWhileTheReaderKeepsSending, TakesOneReportInTheDrainOfTheLastStopSteps) {
  connectTo(loopback::address(77), 0);
  keepSendingAfter(msg::DISABLE_ROSPEC, [this] { return reportOf({1}); });
  session.destroy();  // the worker, idle, runs the stop steps once more
  EXPECT_FALSE(stoppedOnItsOwn);
  sending->stop();
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 1u);
}

TEST_F(DestructionWhileTheReaderKeepsSending, EndsTheReportWaitAtTheNextReaderEvent) {
  connectTo(loopback::address(78), 5);
  keepSendingAfter(msg::ENABLE_ROSPEC, [this] {
    MessagePtr event = peer->make(msg::READER_EVENT_NOTIFICATION);
    Element& data = event->add(par::ReaderEventNotificationData);
    data.add(par::UTCTimestamp).set("Microseconds", 1);
    data.add(par::AntennaEvent).set("EventType", 1).set("AntennaID", 1);
    return event;
  });
  startRunning();
  ASSERT_TRUE(eventually([&] { return log.contains("NOTICE: Antenna 1 is connected\r\n"); }));
  session.destroy();  // in state 3: the worker ends after its report wait
  EXPECT_FALSE(stoppedOnItsOwn);
  sending->stop();
  EXPECT_EQ(countOf(msg::DISABLE_ROSPEC), 0u);
}

}  // namespace

// A start the reader refuses or never answers is a failed start, however
// early it comes; the worker and the window's thread never share the link at
// once, so every request reaches the reader exactly once and each caller gets
// its own response; and an access run that cannot start leaves no AccessSpec
// behind.
#include <atomic>
#include <thread>

#include "common/loopback_block.h"
#include "campaign_fixture.h"
#include "llrp/type_numbers.h"
#include "session/access_run.h"
#include "session/accessspec.h"
#include "session/operations.h"
#include "session/stop_protocol.h"

namespace campaign {
namespace {

namespace msg = llrp::msg;

sim::MessageFault faultOn(uint16_t type, sim::MessageFault::Kind kind) {
  sim::MessageFault fault;
  fault.kind = kind;
  fault.messageType = type;
  return fault;
}

sim::Faults refusing(uint16_t type) {
  sim::Faults faults;
  sim::MessageFault fault = faultOn(type, sim::MessageFault::Kind::Status);
  fault.statusCode = 100;  // M_ParameterError
  faults.perMessage.push_back(fault);
  return faults;
}

sim::Faults withFault(sim::MessageFault fault) {
  sim::Faults faults;
  faults.perMessage.push_back(fault);
  return faults;
}

// The types the reader received from the index on, in order.
std::vector<uint16_t> typesSince(const sim::Simulator& reader, size_t first) {
  std::vector<uint16_t> types;
  std::vector<sim::ReceivedMessage> all = reader.received().all();
  for (size_t i = first; i < all.size(); ++i) types.push_back(all[i].type);
  return types;
}

// The worker's answer, waited for as long as an unanswered exchange can take.
StartResult answerTo(CReaderSession& session) {
  StartResult result;
  testenv::eventually([&] {
    result = session.CurrentStartResult();
    return result.outcome != kStartPending;
  }, kResponseWait + kSlack);
  return result;
}

struct RefusedStartCase {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  sim::Faults faults;
  const char* reason;
  bool afterASuccessfulRun;
};

void PrintTo(const RefusedStartCase& c, std::ostream* out) { *out << c.name; }

class RefusedStart : public FaultCampaign, public ::testing::WithParamInterface<RefusedStartCase> {};

TEST_P(RefusedStart, IsAFailedStartWithTheReadersReasonAndLeavesTheWorkerAtRest) {
  startSimulator(loopback::address(GetParam().host));
  ASSERT_EQ(connect(1), 0);
  CReaderSession& s = **session;
  if (GetParam().afterASuccessfulRun) expectAnInventoryFindsTheTag();
  simulator->setFaults(GetParam().faults);

  startInventory();
  const StartResult result = answerTo(s);
  EXPECT_EQ(result.outcome, kStartFailed);
  EXPECT_EQ(result.failure.operation, "enableROSpec");
  EXPECT_NE(result.failure.reason.find(GetParam().reason), std::string::npos) << result.failure.reason;
  EXPECT_TRUE(testenv::eventually([&] { return s.WorkerAtRest(); }));
  EXPECT_EQ(s.roSpecEnabled, 0);

  // The window goes back to its stopped state; the next start is answered anew.
  requestInventoryStop(s);
  startInventory();
  EXPECT_EQ(answerTo(s).outcome, kStartFailed);
  requestInventoryStop(s);
  simulator->setFaults({});
  expectAnInventoryFindsTheTag();
}

INSTANTIATE_TEST_SUITE_P(
    FaultCampaign, RefusedStart,
    ::testing::Values(
        RefusedStartCase{"RefusedFirstStart", 200, refusing(msg::ENABLE_ROSPEC), "M_ParameterError (100)", false},
        RefusedStartCase{"RefusedLaterStart", 201, refusing(msg::ENABLE_ROSPEC), "M_ParameterError (100)", true},
        RefusedStartCase{"UnansweredFirstStart", 202, withFault(faultOn(msg::ENABLE_ROSPEC, sim::MessageFault::Kind::Drop)),
                         "timeout", false},
        RefusedStartCase{"ErrorMessageLaterStart", 203,
                         withFault(faultOn(msg::ENABLE_ROSPEC, sim::MessageFault::Kind::ErrorMessage)),
                         "ERROR_MESSAGE", true}),
    [](const ::testing::TestParamInfo<RefusedStartCase>& info) { return std::string(info.param.name); });

TEST_F(FaultCampaign, ALateEnableAndATagAccessFromTheWindowsThreadEachGetTheirOwnResponses) {
  startSimulator(loopback::address(205));
  ASSERT_EQ(connect(1), 0);
  CReaderSession& s = **session;
  expectAnInventoryFindsTheTag();
  sim::MessageFault late = faultOn(msg::ENABLE_ROSPEC, sim::MessageFault::Kind::Delay);
  late.delayMs = 3000;
  simulator->setFaults(withFault(late));

  // The window's start wait (2 s) runs out while the worker is still inside
  // the enable; the window then goes on to use the link itself.
  const size_t first = simulator->received().count();
  startInventory();
  ASSERT_TRUE(simulator->received().waitForCount(first + 1, kResponseWait));
  TagReadRequest request;
  TagAccessInputs inputs;
  inputs.epcText = kTagEpcText;
  inputs.passwordText = "0";
  inputs.wordPointerText = "2";
  inputs.wordCountText = "6";
  ParseTagAccessInputs(inputs, request);
  EXPECT_EQ(deleteAllAccessSpecs(&s), 0);
  EXPECT_EQ(addReadAccessSpec(&s, request), 0);
  EXPECT_EQ(deleteAllAccessSpecs(&s), 0);
  requestInventoryStop(s);
  EXPECT_TRUE(testenv::eventually([&] { return s.WorkerAtRest(); }, kStopWait + kSlack));

  EXPECT_EQ(answerTo(s).outcome, kStartSucceeded);
  EXPECT_EQ(typesSince(*simulator, first),
            (std::vector<uint16_t>{msg::ENABLE_ROSPEC, msg::DELETE_ACCESSSPEC, msg::ADD_ACCESSSPEC,
                                   msg::DELETE_ACCESSSPEC, msg::DISABLE_ROSPEC}));
  EXPECT_FALSE(logText().find("Ignored unexpected message") != std::string::npos) << logText();
  EXPECT_FALSE(logText().find("transact failed") != std::string::npos) << logText();
}

TEST_F(FaultCampaign, AReaderStreamingEventsNeitherHoldsOffAStopNorMixesIntoTheTeardown) {
  startSimulator(loopback::address(206));
  ASSERT_EQ(connect(0), 0);  // N 0: the reports come when the ROSpec ends
  CReaderSession& s = **session;
  std::atomic<bool> streaming{true};
  std::thread events([&] {
    while (streaming) {
      simulator->sendReaderException("busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  startInventory();
  EXPECT_EQ(answerTo(s).outcome, kStartSucceeded);
  ASSERT_TRUE(testenv::eventually([&] { return logContains("NOTICE: ReaderException 'busy'\r\n"); }));
  const size_t beforeStop = simulator->received().count();
  EXPECT_TRUE(stopInventory());
  EXPECT_TRUE(testenv::eventually([&] { return s.WorkerAtRest(); }, kStopWait + kSlack));
  // The reports of the ended ROSpec were taken in between the events.
  EXPECT_EQ(s.CopyTagRecords().size(), 1u);

  testenv::setInventoryState(s, kNoWorker);
  EXPECT_EQ(deleteAllROSpecs(&s), 0);
  EXPECT_EQ(deleteAllAccessSpecs(&s), 0);
  EXPECT_EQ(closeConnection(&s), 0);
  streaming = false;
  events.join();

  EXPECT_EQ(typesSince(*simulator, beforeStop),
            (std::vector<uint16_t>{msg::DISABLE_ROSPEC, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC,
                                   msg::CLOSE_CONNECTION}));
  EXPECT_FALSE(logText().find("Ignored unexpected message") != std::string::npos) << logText();
  EXPECT_FALSE(logText().find("transact failed") != std::string::npos) << logText();
}

TEST_F(FaultCampaign, AWriteWhoseStartFailsLeavesNoAccessSpecAndTheTagUnchanged) {
  startSimulator(loopback::address(207));
  ASSERT_EQ(connect(1), 0);
  CReaderSession& s = **session;
  expectAnInventoryFindsTheTag();
  const std::vector<sim::Tag> before = simulator->tags();
  simulator->setFaults(refusing(msg::ENABLE_ROSPEC));

  TagAccessInputs inputs;
  inputs.epcText = kTagEpcText;
  inputs.passwordText = "0";
  inputs.memoryBank = 3;
  inputs.wordPointerText = "0";
  inputs.dataText = "BEEF";
  TagWriteRequest request;
  ParseTagAccessInputs(inputs, request);
  DrainReceivedMessages(&s);
  s.ClearWriteResults();
  ASSERT_EQ(installAccessSpec(s, request), nullptr);
  s.accessMode = kTagMemoryWrite;
  ASSERT_EQ(s.StartInventory(), 0);
  EXPECT_EQ(answerTo(s).outcome, kStartFailed);
  EXPECT_FALSE(waitForFirstWriteResult(s, [&] { return s.CurrentStartResult().outcome == kStartFailed; }));
  requestInventoryStop(s);
  EXPECT_EQ(finishAccessRun(s), AccessRunEnd::kClean);
  EXPECT_EQ(s.accessMode, kPlainInventory);

  // The next plain inventory lists the tag and performs no write.
  simulator->setFaults({});
  expectAnInventoryFindsTheTag();
  {
    std::lock_guard<std::mutex> hold(s.tagListLock);
    EXPECT_TRUE(s.writeResults.empty());
  }
  EXPECT_EQ(simulator->tags().front().bank(3), before.front().bank(3));
}

}  // namespace
}  // namespace campaign

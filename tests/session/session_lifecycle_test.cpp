// The process-wide session: creation with its worker, the failures of its
// construction, destruction, and a fresh session afterwards.
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <system_error>
#include <utility>

#include "session/message_box_hook.h"
#include "test_environment.h"

namespace {

using testenv::eventually;
using testenv::inventoryStateOf;

// Follows the single process-wide session from creation to destruction, including a construction
// in which one part fails. SessionHolder makes the session, optionally from altered SessionParts,
// and destroys it, so that each test starts from a fresh one. The inventory state is the thread
// that ties the tests together: the worker reports itself idle through it, StartInventory()
// accepts or refuses by it, and destruction lets the worker run its stop steps or skip them by it.
// Several tests therefore set the state by hand to reach a case directly.
TEST(SessionLifecycle, AFreshSessionStartsWithItsInitialValuesAndAnIdleWorker) {
  testenv::SessionHolder session;
  EXPECT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  EXPECT_NE(session->typeRegistry, nullptr);
  EXPECT_NE(session->connection, nullptr);
  EXPECT_EQ(session->connection->connectionType(), 0);
  EXPECT_EQ(session->opSpecCounter, 1u);
  // Not the same as the state kIdle checked above: workerIdle is a flag of its own and is still 0
  // in a session that has not run an inventory.
  EXPECT_EQ(session->workerIdle, 0);
  EXPECT_EQ(session->roSpecEnabled, 0);
  EXPECT_EQ(session->accessMode, kPlainInventory);
  for (int k = 0; k < kAntennaCount; ++k) {
    EXPECT_EQ(session->antennaSettings.useAntenna[k], 1);
    EXPECT_EQ(session->antennaSettings.transmitPower[k], 0);
  }
  EXPECT_EQ(session->antennaSettings.channelIndex, 0);
  EXPECT_EQ(session->singulationSession, 0);
  EXPECT_EQ(session->tagPopulation, 0);
  EXPECT_EQ(session->reportN, 0);
  EXPECT_EQ(session->quitRequested, 0);
  EXPECT_EQ(session->readerConfig.roReportTrigger, 0u);
  EXPECT_EQ(session->readerConfig.readerReportN, 0);
  EXPECT_TRUE(session->readerConfig.antennaConfigs.empty());
  EXPECT_TRUE(session->readerConfig.antennaProperties.empty());
  EXPECT_TRUE(session->CopyTagRecords().empty());
  // An unset event shows that nobody has asked the worker for anything yet.
  EXPECT_FALSE(session->wakeEvent->isSet());
}

// Works on the bare instance functions first, since the point is when the instance changes.
// Comparing addresses would prove nothing, as a new session may get the old one's memory, so
// changed values are used as the mark.
TEST(SessionLifecycle, GetInstanceReturnsTheSameSessionUntilItIsDestroyed) {
  CReaderSession* first = CReaderSession::GetInstance();
  EXPECT_EQ(CReaderSession::GetInstance(), first);
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*first) == kIdle; }));
  // 99 and 5 differ from the initial 1 and 0, so they would show up below if the old session were
  // handed out again.
  first->opSpecCounter = 99;
  first->reportN = 5;
  // With this state the worker ends without its stop steps, which would otherwise try to reach a
  // reader that was never connected.
  testenv::setInventoryState(*first, kNoWorker);
  CReaderSession::DestroyInstance();

  testenv::SessionHolder second;
  EXPECT_EQ(second->opSpecCounter, 1u);
  EXPECT_EQ(second->reportN, 0);
  EXPECT_TRUE(eventually([&] { return inventoryStateOf(*second) == kIdle; }));
  // Its own worker takes the start (and, without a link, stays running after the failed enable).
  EXPECT_EQ(second->StartInventory(), 0);
  EXPECT_TRUE(eventually([&] { return inventoryStateOf(*second) == kRunning; }));
}

// A program that starts an inventory right after connecting must not find
// the worker not yet running (its start would be refused and lost): the
// session is handed out once its worker is idle, however slowly the thread
// comes up.
TEST(SessionLifecycle, ANewSessionsWorkerIsIdleTheMomentItIsHandedOut) {
  // Repeated because a late worker is a matter of timing that a single round could miss.
  for (int round = 0; round < 20; ++round) {
    testenv::SessionHolder session;
    // Read once on purpose: waiting with eventually() would hide the very delay this test is
    // looking for.
    ASSERT_EQ(inventoryStateOf(*session), kIdle) << "round " << round;
  }
}

// Pairs a state with the result of a start in it: -1 when there is no worker, -2 when the worker
// is there but not idle.
struct RefusedStart {
  int32_t state;
  int32_t result;
};

void PrintTo(const RefusedStart& c, std::ostream* os) { *os << "state " << c.state; }

class StartInventoryRefuses : public ::testing::TestWithParam<RefusedStart> {};

// The real worker stays idle while the state is only set from outside. A refused start must leave
// that state alone and must not set the event, or the worker would wake for a start that was
// turned down.
TEST_P(StartInventoryRefuses, WithoutAWorkerAndWhileNotIdleAndChangesNothing) {
  testenv::SessionHolder session;
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  testenv::setInventoryState(*session, GetParam().state);
  EXPECT_EQ(session->StartInventory(), GetParam().result);
  EXPECT_EQ(inventoryStateOf(*session), GetParam().state);
  EXPECT_FALSE(session->wakeEvent->isSet());
}

INSTANTIATE_TEST_SUITE_P(States, StartInventoryRefuses,
                         ::testing::Values(RefusedStart{kNoWorker, -1}, RefusedStart{kStartRequested, -2},
                                           RefusedStart{kRunning, -2}, RefusedStart{kStopRequested, -2}));

// A part that cannot be made: the operator's message boxes and log lines,
// and a session that still exists without that part.
struct ConstructionFailure {
  // Serves both as the suffix of the test's name and as the description printed on failure.
  const char* name;
  // Replaces one of the functions that make the session's parts. A plain function pointer is
  // enough because the lambdas below capture nothing.
  void (*spoil)(SessionParts& parts);
  // Compared as a whole with what was shown, so order counts and an extra box fails the test.
  std::vector<std::pair<std::string, std::string>> boxes;  // text, caption
  std::vector<std::string> logLines;
  bool hasConnection;
  bool hasWorker;
};

void PrintTo(const ConstructionFailure& c, std::ostream* os) { *os << c.name; }

// Collects the message boxes instead of showing them. The hook is set in the constructor, before
// the test body makes a session, because the boxes appear during construction.
class SessionConstruction : public ::testing::TestWithParam<ConstructionFailure> {
protected:
  SessionConstruction() {
    session::setMessageBoxHook([this](const std::string& text, const std::string& caption) {
      boxes.emplace_back(text, caption);
    });
  }
  // The hook refers to this fixture, so it is taken out before the fixture is gone; a later box
  // would otherwise write into a destroyed vector.
  ~SessionConstruction() override { session::setMessageBoxHook({}); }

  testenv::EventLogCapture log;
  std::vector<std::pair<std::string, std::string>> boxes;
};

TEST_P(SessionConstruction, ShowsItsBoxesLogsItsLinesAndGoesOnWithoutThePart) {
  SessionParts parts;
  // The part must be spoiled before SessionHolder is made, which is when the functions are called.
  GetParam().spoil(parts);
  testenv::SessionHolder session(parts);
  ASSERT_NE(session.get(), nullptr);
  EXPECT_EQ(boxes, GetParam().boxes);
  // Read while the session still exists, so the lines that its destruction may log are not among
  // them.
  EXPECT_EQ(log.lines(), GetParam().logLines);
  EXPECT_EQ(session->connection != nullptr, GetParam().hasConnection);
  if (!GetParam().hasConnection) {
    // Without a connection object the call must fail with -1 instead of using the null pointer.
    EXPECT_EQ(session->Connect("reader.invalid", std::nullopt, 0), -1);
  }
  if (GetParam().hasWorker) {
    EXPECT_EQ(inventoryStateOf(*session), kIdle);
  } else {
    // A worker that could not be made looks the same as state kNoWorker, and a start is refused
    // with the same -1 as there.
    EXPECT_EQ(inventoryStateOf(*session), kNoWorker);
    EXPECT_EQ(session->StartInventory(), -1);
  }
}

// Failures carry over to the parts that build on the failed one: without the type registry there
// is no connection either, hence two boxes, and without the wake event there is no worker, hence a
// box and a log line. A failed thread gives just the log line. The worker does not depend on the
// connection and runs without it.
INSTANTIATE_TEST_SUITE_P(
    Parts, SessionConstruction,
    ::testing::Values(
        ConstructionFailure{"TypeRegistry",
                            [](SessionParts& parts) { parts.typeRegistry = [] { return nullptr; }; },
                            {{"タイプレジストリ", "ERROR"}, {"セッションクラス", "ERROR"}},
                            {},
                            false,
                            true},
        ConstructionFailure{"Connection",
                            [](SessionParts& parts) {
                              // The return type is spelled out because a lambda that only throws
                              // would be deduced to return void and would not fit the function it
                              // replaces.
                              parts.connection = [](llrp::TypeRegistry*) -> std::unique_ptr<CReaderConnection> {
                                throw std::bad_alloc();
                              };
                            },
                            {{"セッションクラス", "ERROR"}},
                            {},
                            false,
                            true},
        ConstructionFailure{"WakeEvent",
                            [](SessionParts& parts) {
                              parts.wakeEvent = []() -> std::unique_ptr<ManualResetEvent> { throw std::bad_alloc(); };
                            },
                            {{"CreateEvent", "ERROR"}},
                            {"Error: Can not create inventory thread\r\n"},
                            true,
                            false},
        ConstructionFailure{"WorkerThread",
                            [](SessionParts& parts) {
                              // Throws what the constructor of std::thread throws when the system
                              // cannot start another thread.
                              parts.workerThread = [](std::function<void()>) -> std::thread {
                                throw std::system_error(
                                    std::make_error_code(std::errc::resource_unavailable_try_again));
                              };
                            },
                            {},
                            {"Error: Can not create inventory thread\r\n"},
                            true,
                            false}),
    [](const auto& info) { return std::string(info.param.name); });

// The session was never connected, so the DISABLE_ROSPEC of the stop steps has nowhere to go and
// its failure is logged. Those two lines are the evidence that destruction from kIdle does run the
// steps.
TEST(SessionLifecycle, DestroyingWhileIdleRunsTheStopStepsOnceMoreAndLogsTheirFailures) {
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  // Destroyed explicitly rather than at the end of the scope, so that the log can be checked
  // afterwards.
  session.destroy();
  EXPECT_TRUE(log.contains("ERROR: DISABLE_ROSPEC transact failed, no reason given\r\n"));
  EXPECT_TRUE(log.contains("disableROSpec error\r\n"));
}

// The counterpart of the test above: the same unconnected session, but with kNoWorker set first.
// An empty log shows that no stop step was tried, as it would have failed and left a line.
TEST(SessionLifecycle, DestroyingWithStateZeroEndsTheWorkerWithoutAnyStep) {
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  testenv::setInventoryState(*session, kNoWorker);
  session.destroy();
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace

// The fault campaign's fixture: simulator, session, and the application's
// start, stop, read and reconnect steps.
#include "campaign_fixture.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "session/accessspec.h"
#include "session/operations.h"

namespace campaign {
namespace {

// Set on all four path loss entries of the tag, so no entry differs from the others.
constexpr double kNearPathLossDb = 10.0;
constexpr auto kPollStep = std::chrono::milliseconds(100);
// Passed as reportN by the fresh connect: expectAnInventoryFindsTheTag looks for the tag before it
// stops the inventory, while with N 0 the reports come only when the ROSpec ends.
constexpr uint16_t kReportEveryTag = 1;

}  // namespace

std::vector<sim::Tag> tagsInView() {
  // The first list spells kTagEpcText word for word. readTag selects the tag by that text and the
  // inventory check compares with it, so change both together.
  sim::Tag tag({0x3000, 0x1111, 0x2222, 0x3333, 0x4444, 0x0001}, {0xE280, 0x1100, 0x0000, 0x0001},
               std::vector<uint16_t>(32));
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  return {tag};
}

FaultCampaign::FaultCampaign() : session(std::make_unique<testenv::SessionHolder>()) {}

// The session goes first, while the simulator still runs, so its teardown has a reader to talk to.
// A test that never started a simulator leaves the pointer null.
FaultCampaign::~FaultCampaign() {
  session.reset();
  if (simulator) simulator->stop();
}

void FaultCampaign::startSimulator(const std::string& bindAddress, sim::Faults faults, double reportRate) {
  address = bindAddress;
  sim::SimulatorOptions options;
  options.bindAddress = bindAddress;
  // A positive rate, such as the storm's 5000, leaves the list empty, so the tag in view does not
  // mix with the storm tags. The default 0 puts that one tag in view.
  options.tags = reportRate > 0 ? std::vector<sim::Tag>{} : tagsInView();
  options.faults = std::move(faults);
  options.reportRate = reportRate;
  simulator = std::make_unique<sim::Simulator>(std::move(options));
  ASSERT_EQ(simulator->start(), 0) << simulator->error();
}

int32_t FaultCampaign::connect(uint16_t reportN) {
  CReaderSession& s = **session;
  s.singulationSession = 2;
  s.tagPopulation = 32;
  s.reportN = reportN;
  const int32_t result = s.Connect(address, std::nullopt, 0);
  if (result == 0) {
    // Only a successful connect waits for the idle state. A failure goes straight back to the
    // caller, since some tests expect one.
    EXPECT_TRUE(testenv::eventually([&] { return testenv::inventoryStateOf(s) == kIdle; }));
  }
  return result;
}

void FaultCampaign::startInventory() {
  CReaderSession& s = **session;
  s.ClearTagRecords();
  DrainReceivedMessages(&s);
  ASSERT_EQ(s.StartInventory(), 0);
}

bool FaultCampaign::stopInventory() {
  CReaderSession& s = **session;
  testenv::requestStop(s);
  s.roSpecEnabled = 0;
  return testenv::eventually([&] { return s.workerIdle == 1; }, kStopWait + kSlack);
}

std::optional<ReadResult> FaultCampaign::readTag() {
  CReaderSession& s = **session;
  TagAccessInputs inputs;
  inputs.epcText = kTagEpcText;
  inputs.passwordText = "00000000";
  inputs.memoryBank = 1;
  // Six words from pointer 2 of bank 1 are the EPC itself, 0x3000 to 0x0001 for the tag in view.
  inputs.wordPointerText = "2";
  inputs.wordCountText = "6";
  TagReadRequest request;
  ParseTagAccessInputs(inputs, request);
  // The tag memory dialog opens from the list of an inventory that has stopped.
  if (s.workerIdle == 0) {
    startInventory();
    // The stop sets roSpecEnabled back to 0, so it has to wait until the start has set it to 1.
    EXPECT_TRUE(testenv::eventually([&] { return s.roSpecEnabled == 1; }));
    EXPECT_TRUE(stopInventory());
  }

  DrainReceivedMessages(&s);
  // Emptied before the run, so that the front entry taken below belongs to this read and not to an
  // earlier one.
  s.ClearReadResults();
  // The first step that fails skips the rest and ends in NG before any run is started.
  if (deleteAllAccessSpecs(&s) != 0 || addReadAccessSpec(&s, request) != 0 || enableAccessSpec(&s) != 0)
    return std::nullopt;
  s.accessMode = kTagMemoryRead;
  s.StartInventory();

  std::optional<ReadResult> result;
  const auto deadline = std::chrono::steady_clock::now() + kResultWait;
  while (!result && std::chrono::steady_clock::now() <= deadline) {
    {
      // The lock is held only for the look and the copy, not through the sleep below.
      std::lock_guard<std::mutex> hold(s.tagListLock);
      if (!s.readResults.empty()) result = s.readResults.front();
    }
    if (!result) std::this_thread::sleep_for(kPollStep);
  }
  testenv::requestStop(s);
  // The dialog's final wait has no limit of its own; a hang shows as a failure here.
  EXPECT_TRUE(testenv::eventually([&] { return s.workerIdle != 0; }, kStopWait + kSlack));
  // A result with a nonzero code counts as NG, just like no result within kResultWait.
  if (result && result->resultCode != 0) return std::nullopt;
  return result;
}

void FaultCampaign::expectAFreshSessionWorks() {
  session.reset();  // stores 0 in inventoryState first, as the connection dialog does
  // Healed only after the old session is gone, so its teardown still meets the faults, but before
  // the new connect, which must not.
  simulator->setFaults({});
  // The reader serves one client at a time: it refuses a new one until it has seen the old one go.
  ASSERT_TRUE(testenv::eventually([&] { return !simulator->clientConnected(); }));
  session = std::make_unique<testenv::SessionHolder>();
  ASSERT_EQ(connect(kReportEveryTag), 0);
  expectAnInventoryFindsTheTag();
}

void FaultCampaign::expectAnInventoryFindsTheTag() {
  startInventory();
  EXPECT_TRUE(testenv::eventually([&] {
    for (const TagRecord& record : (*session)->CopyTagRecords())
      if (record.epcText == kTagEpcText) return true;
    return false;
  }));
  EXPECT_TRUE(stopInventory());
}

std::string FaultCampaign::logText() const {
  // Binary mode keeps each "\r\n" as it stands in the file. A file that cannot be opened gives an
  // empty string.
  std::ifstream file("log.txt", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace campaign

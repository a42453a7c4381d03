// The session against the LLRP reader simulator on loopback: the connect
// sequence leaves ROSpec 1 installed as built, and inventories collect the
// tags in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "session/access_run.h"
#include "session/operations.h"
#include "session/stop_protocol.h"
#include "sim/simulator.h"
#include "test_environment.h"

namespace {

using llrp::Element;
using testenv::eventually;
using testenv::inventoryStateOf;
namespace msg = llrp::msg;
namespace par = llrp::par;

// Runs a real session against a simulated reader listening on a loopback address, and checks both
// what the session ends up holding and which messages the reader received. Each test starts the
// simulator first, because connect() uses the address stored there, then connects and drives
// inventories through the session. The session's worker runs on its own thread, so the tests poll
// for state changes instead of expecting them as soon as a call returns. The last, parameterised
// test makes the reader refuse deletes, to leave a write's AccessSpec behind for the next start.
constexpr double kNearPathLossDb = 10.0;

sim::Tag tagWithEpc(uint16_t last) {
  // Only the last EPC word varies: tagWithEpc(2) is later found as the text "3000 1111 2222 3333
  // 4444 0002".
  sim::Tag tag({0x3000, 0x1111, 0x2222, 0x3333, 0x4444, last}, {0xE280, 0x1100, 0x0000, 0x0001}, std::vector<uint16_t>(32));
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  return tag;
}

// Field values and sub-parameters, recursively.
void expectSameElement(const Element& actual, const Element& expected) {
  // Fatal, because the loop below indexes both elements by the fields of the expected type. It
  // ends only this call: in the recursion the caller goes on to the next child.
  ASSERT_EQ(actual.name(), expected.name());
  const auto& fields = expected.type().fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Unnamed fields are not compared, so a difference in one passes unnoticed.
    if (fields[i].name.empty()) continue;
    SCOPED_TRACE(expected.name() + "." + fields[i].name);
    EXPECT_EQ(actual.field(i).number, expected.field(i).number);
    // Copied into vectors so that contents are compared, and printed on a mismatch.
    EXPECT_EQ(std::vector<uint8_t>(actual.field(i).bytes.begin(), actual.field(i).bytes.end()),
              std::vector<uint8_t>(expected.field(i).bytes.begin(), expected.field(i).bytes.end()));
    EXPECT_EQ(std::vector<uint32_t>(actual.field(i).words.begin(), actual.field(i).words.end()),
              std::vector<uint32_t>(expected.field(i).words.begin(), expected.field(i).words.end()));
  }
  // The counts must agree before the loop indexes both lists; children are then compared in order,
  // so a swapped pair fails.
  ASSERT_EQ(actual.children().size(), expected.children().size()) << expected.name();
  for (size_t i = 0; i < expected.children().size(); ++i) expectSameElement(*actual.children()[i], *expected.children()[i]);
}

class SimulatorSession : public ::testing::Test {
protected:
  // A failed assertion here leaves only this helper; the test body itself goes on.
  void startSimulator(const std::string& address, std::vector<sim::Tag> tags) {
    this->address = address;
    sim::SimulatorOptions options;
    options.bindAddress = address;
    options.tags = std::move(tags);
    simulator = std::make_unique<sim::Simulator>(std::move(options));
    ASSERT_EQ(simulator->start(), 0) << simulator->error();
  }

  // The settings go in before Connect, since the ROSpec installed while connecting is built from
  // them. A return of 0 is not yet the end: an inventory may be started once the state has reached
  // kIdle.
  void connect(uint16_t reportN) {
    session->singulationSession = 2;
    session->tagPopulation = 32;
    session->reportN = reportN;
    ASSERT_EQ(session->Connect(address, std::nullopt, 0), 0);
    ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  }

  // Returns once the worker reports itself idle, after its stop steps, so records taken in during
  // the stop are already there for the caller to copy.
  void stopInventory() {
    testenv::requestStop(*session);
    session->roSpecEnabled = 0;
    ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  }

  // Members are destroyed in reverse order: the session goes first, while the simulator, the
  // settings path and the log it uses still exist.
  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  std::unique_ptr<sim::Simulator> simulator;
  testenv::SessionHolder session;
  std::string address;
};

TEST_F(SimulatorSession, ConnectLeavesROSpec1DisabledExactlyAsBuiltWithTheDefaults) {
  startSimulator(loopback::address(181), {tagWithEpc(1)});
  connect(0);
  auto request = llrp::Message::create(*session->typeRegistry, msg::GET_ROSPECS, 900);
  std::unique_ptr<llrp::Message> response = transactRequest(session.get(), *request);
  ASSERT_NE(response, nullptr);
  // These pointers lead into the response, which has to outlive them.
  std::vector<const Element*> roSpecs;
  response->forEach(par::ROSpec, [&](const Element& spec) { roSpecs.push_back(&spec); });
  ASSERT_EQ(roSpecs.size(), 1u);
  const Element& installed = *roSpecs[0];
  EXPECT_EQ(installed.get("ROSpecID"), 1u);
  EXPECT_EQ(installed.get("CurrentState"), 0u);
  // The expected message is a temporary that lives until this call ends, long enough for the
  // pointer to its child.
  expectSameElement(installed, *buildAddROSpec(*session)->child(par::ROSpec));

  const Element* aiSpec = installed.child(par::AISpec);
  auto ids = aiSpec->words("AntennaIDs");
  EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{1, 2, 3, 4}));
  // Serves as count and as expected AntennaID: the configurations must come as 1, 2, 3, 4, and the
  // check after the loop catches a missing one.
  int configurations = 0;
  aiSpec->child(par::InventoryParameterSpec)->forEach(par::AntennaConfiguration, [&](const Element& configuration) {
    ++configurations;
    EXPECT_EQ(configuration.get("AntennaID"), static_cast<uint64_t>(configurations));
    EXPECT_EQ(configuration.child(par::RFTransmitter)->get("TransmitPower"), 81u);
    EXPECT_EQ(configuration.child(par::RFTransmitter)->get("ChannelIndex"), 1u);
    const Element* singulation = configuration.child(par::C1G2InventoryCommand)->child(par::C1G2SingulationControl);
    // 2 and 32 are the values connect() put into the session.
    EXPECT_EQ(singulation->get("Session"), 2u);
    EXPECT_EQ(singulation->get("TagPopulation"), 32u);
  });
  EXPECT_EQ(configurations, 4);
}

TEST_F(SimulatorSession, AnInventoryWithReportNZeroHasEveryTagInViewAfterTheStop) {
  startSimulator(loopback::address(182), {tagWithEpc(1), tagWithEpc(2), tagWithEpc(3)});
  connect(0);
  ASSERT_EQ(session->StartInventory(), 0);
  ASSERT_TRUE(eventually([&] { return session->roSpecEnabled == 1; }));
  // With N 0 nothing is reported while the ROSpec runs: each wait of the worker ends empty.
  ASSERT_TRUE(eventually([&] { return log.contains("awaitAndPrintReport error\r\n"); }));
  EXPECT_TRUE(session->CopyTagRecords().empty());
  stopInventory();
  std::vector<TagRecord> records = session->CopyTagRecords();
  // Records are merged by EPC, so three records mean three different tags.
  ASSERT_EQ(records.size(), 3u);
  std::set<std::string> epcs;
  for (const TagRecord& record : records) {
    epcs.insert(record.epcText);
    EXPECT_GE(record.antennaId, 1);
    EXPECT_LE(record.antennaId, 4);
    EXPECT_LT(record.peakRssi, 0);
  }
  EXPECT_TRUE(epcs.count("3000 1111 2222 3333 4444 0002"));
}

TEST_F(SimulatorSession, AnInventoryWithReportNFiveGrowsWhileItRuns) {
  startSimulator(loopback::address(183), {tagWithEpc(1), tagWithEpc(2)});
  connect(5);
  ASSERT_EQ(session->StartInventory(), 0);
  EXPECT_TRUE(eventually([&] { return session->CopyTagRecords().size() == 2; }));
  // Each further merge of an EPC adds one to its readCount, so passing 5 shows that reads keep
  // arriving after the tag was first seen.
  EXPECT_TRUE(eventually([&] { return session->CopyTagRecords().at(0).readCount > 5; }));
  EXPECT_EQ(inventoryStateOf(*session), kRunning);
  stopInventory();
  EXPECT_EQ(inventoryStateOf(*session), kIdle);
  EXPECT_EQ(simulator->received().ofType(msg::DISABLE_ROSPEC).size(), 1u);
}

// With 2 refusals the plain start gets its delete through; with 3 one refusal is left for that
// start, and it fails.
struct LeftAccessSpec {
  const char* name;
  int host;                 // the reader listens on loopback::address(host)
  uint32_t refusedDeletes;  // DELETE_ACCESSSPECs refused after the write's ADD_ACCESSSPEC
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LeftAccessSpec& c, std::ostream* os) { *os << c.name; }

class SimulatorSessionAfterAWrite : public SimulatorSession, public ::testing::WithParamInterface<LeftAccessSpec> {};

// A write whose AccessSpec never met its tag, and which the reader would not
// delete: the next plain start deletes it first, or does not start.
TEST_P(SimulatorSessionAfterAWrite, APlainStartDeletesALeftAccessSpecFirstOrFailsWithTheDeletesReason) {
  const LeftAccessSpec& c = GetParam();
  startSimulator(loopback::address(c.host), {tagWithEpc(1)});
  connect(1);
  // Kept to bring the same tag back later and to compare its memory at the end. Until then the
  // field is empty, so the write cannot find its target.
  const std::vector<sim::Tag> tags = simulator->tags();
  simulator->setTags({});
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(simulator->registry(),
                              "refuse-after:ADD_ACCESSSPEC:DELETE_ACCESSSPEC:" + std::to_string(c.refusedDeletes),
                              faults, error))
      << error;
  simulator->setFaults(faults);

  TagAccessInputs inputs;
  // This is the EPC of tagWithEpc(1): if the AccessSpec survived, it would match once the tag is
  // back, and DEAD would show in the final bank comparison.
  inputs.epcText = "3000 1111 2222 3333 4444 0001";
  inputs.passwordText = "0";
  inputs.memoryBank = 3;
  inputs.wordPointerText = "0";
  inputs.dataText = "DEAD";
  TagWriteRequest request;
  ParseTagAccessInputs(inputs, request);
  ASSERT_EQ(installAccessSpec(*session, request), nullptr);
  // Set before the start, so that the worker treats this run as an access run.
  session->accessMode = kTagMemoryWrite;
  ASSERT_EQ(session->StartInventory(), 0);
  EXPECT_EQ(waitForStartResult(*session, 100).outcome, kStartSucceeded);
  requestInventoryStop(*session);
  // The second half depends on this result: an AccessSpec must really be left on the reader.
  EXPECT_EQ(finishAccessRun(*session), AccessRunEnd::kAccessSpecsLeft);

  simulator->setTags(tags);
  // Marks where the plain start's messages begin, so it is taken before StartInventory.
  const size_t first = simulator->received().count();
  session->ClearTagRecords();
  ASSERT_EQ(session->StartInventory(), 0);
  const StartResult started = waitForStartResult(*session, 100);
  if (c.refusedDeletes > 2) {
    EXPECT_EQ(started.outcome, kStartFailed);
    EXPECT_EQ(started.failure.operation, "deleteAllAccessSpecs");
    EXPECT_EQ(started.failure.reason, "the reader answered R_DeviceError (401): Simulated fault");
    EXPECT_TRUE(log.contains("deleteAllAccessSpecs error\r\n"));
    // A failed start still needs a stop. No ROSpec was enabled, so the wait is for WorkerAtRest()
    // and not for the end of stop steps.
    requestInventoryStop(*session);
    ASSERT_TRUE(eventually([&] { return session->WorkerAtRest(); }));
  } else {
    EXPECT_EQ(started.outcome, kStartSucceeded);
    ASSERT_TRUE(eventually([&] { return session->CopyTagRecords().size() == 1; }));
    stopInventory();
  }
  std::vector<uint16_t> types;
  for (const sim::ReceivedMessage& message : simulator->received().all()) types.push_back(message.type);
  // Drops the connect and the write, leaving only what the plain start caused.
  types.erase(types.begin(), types.begin() + static_cast<long>(first));
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), msg::DELETE_ACCESSSPEC);
  const bool enabled = std::find(types.begin(), types.end(), msg::ENABLE_ROSPEC) != types.end();
  EXPECT_EQ(enabled, c.refusedDeletes <= 2) << "no inventory while the AccessSpec may remain";
  // In both cases every bank must equal the saved copy, which proves that the old write never took
  // place.
  for (uint8_t bank = 0; bank <= 3; ++bank)
    EXPECT_EQ(simulator->tags().at(0).bank(bank), tags.at(0).bank(bank)) << "bank " << int(bank);
}

// Each case has its own loopback host. The names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Deletes, SimulatorSessionAfterAWrite,
                         ::testing::Values(LeftAccessSpec{"DeletedByTheStart", 240, 2},
                                           LeftAccessSpec{"StartRefusedWithoutTheDelete", 241, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

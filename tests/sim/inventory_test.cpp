// Inventories over the socket: when reports come (ROReportTrigger and N),
// what a TagReportData holds (TagReportContentSelector, aggregation, peak
// RSSI, seen count), which antennas see which tags at which power, stop
// triggers, and reading a ROSpec back.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim/tag_population.h"
#include "sim_client_support.h"

namespace simtest {
namespace {

// Runs ROSpecs against simulated tags and checks the reports that come back. A typical test starts
// the simulator, adds and enables a ROSpec, lets it run for some keepalive periods, then disables
// it and collects what it reports. Keepalives serve as the clock, and waiting for them also reads
// the socket, so reports that come too early end up in the client's queue, where queuedOfType
// finds them. Seen holds bare pointers into the reports, so the fixture keeps those messages in
// kept_ until the test ends.
class InventoryTest : public SimulatorFixture {
protected:
  // Every TagReportData of the reports, as (EPC, antenna) -> its element.
  using Seen = std::multimap<std::pair<std::string, uint64_t>, const llrp::Element*>;
  // A multimap, so that a tag reported twice on one antenna shows up as two entries. The pointers
  // are valid only as long as the given reports live.
  static Seen seenIn(const std::vector<std::unique_ptr<llrp::Message>>& reports) {
    Seen seen;
    for (const auto& report : reports)
      for (const llrp::Element* data : childrenOf(*report, par::TagReportData)) {
        // With AntennaID switched off in the selector, the entry is filed under antenna 0.
        const llrp::Element* antenna = data->child(par::AntennaID);
        seen.emplace(std::make_pair(epcHex(*data), antenna ? antenna->get("AntennaID") : 0), data);
      }
    return seen;
  }

  // The TagReportData of reports, kept alive with the fixture.
  Seen collect(std::vector<std::unique_ptr<llrp::Message>> reports) {
    Seen seen = seenIn(reports);
    // Moving the unique_ptr does not move the message it owns, so the pointers already in seen
    // stay valid, even when kept_ grows.
    for (auto& report : reports) kept_.push_back(std::move(report));
    return seen;
  }

  // DISABLE_ROSPEC, then the TagReportData of the reports that the end of the ROSpec brings.
  Seen disableAndCollect() {
    // ROSpec ID 0 disables all ROSpecs, so this works whatever ID the test used.
    expectSuccess(*makeSpecCommand(registry(), msg::DISABLE_ROSPEC, 0));
    // receiveType hands out queued reports first, then reads the socket. The loop ends when a wait
    // of 500 ms brings no further report, so on an open connection a call takes at least that
    // long.
    std::vector<std::unique_ptr<llrp::Message>> reports;
    while (auto report = client->receiveType(msg::RO_ACCESS_REPORT, 500ms)) reports.push_back(std::move(report));
    return collect(std::move(reports));
  }

  // Owns the collected reports; clearing it would leave the pointers of every collected Seen
  // dangling.
  std::vector<std::unique_ptr<llrp::Message>> kept_;

  // The EPCs of standardTags in the uppercase hex that epcHex produces; the two lists must be
  // changed together.
  static constexpr const char* kTag1 = "3034123456789ABC00000001";
  static constexpr const char* kTag2 = "3034123456789ABC00000002";
  static constexpr const char* kTag3 = "3034123456789ABC00000003";
};

TEST_F(InventoryTest, WithNZeroReportsComeOnlyWhenTheROSpecIsDisabled) {
  startSimulator();
  enableKeepalives(100);
  ROSpecParams params;
  // With N at 0 no number of tags sets off a report, which leaves the end of the ROSpec as the
  // trigger.
  params.n = 0;
  addAndEnable(params);
  waitForKeepalives(3);  // several inventory rounds have run meanwhile
  // Only messages already read are counted, which is why the keepalive wait has to come first.
  EXPECT_EQ(queuedOfType(msg::RO_ACCESS_REPORT), 0u);

  const Seen seen = disableAndCollect();
  // One TagReportData per tag and antenna, however often it was read.
  const std::set<std::pair<std::string, uint64_t>> expected = {{kTag1, 1}, {kTag2, 2}, {kTag3, 1}, {kTag3, 3}};
  std::set<std::pair<std::string, uint64_t>> keys;
  // The set drops duplicates, so comparing it proves the right pairs only; the size check below
  // catches a pair that was reported twice.
  for (const auto& [key, data] : seen) keys.insert(key);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(InventoryTest, WithNFiveReportsOfFiveTagReportDataComeWhileRunning) {
  sim::SimulatorOptions options;
  // The standard tags give only four pairs of tag and antenna, too few to fill a report of five.
  options.tags = sim::makeRandomTags(20, 7);
  startSimulator(std::move(options));
  ROSpecParams params;
  params.n = 5;
  addAndEnable(params);
  for (int i = 0; i < 3; ++i) {
    auto report = client->receiveType(msg::RO_ACCESS_REPORT);
    ASSERT_TRUE(report);
    // Each report holds exactly N entries, with no shorter one in between.
    EXPECT_EQ(childrenOf(*report, par::TagReportData).size(), 5u);
  }
}

TEST_F(InventoryTest, RepeatedReadsAreReportedOnceWithPeakRssiAndSeenCount) {
  startSimulator();
  enableKeepalives(100);
  ROSpecParams params;
  params.antennaIds = {1};
  // The default selector leaves out the seen count and the last timestamp, so both are switched on
  // here.
  params.selector.tagSeenCount = true;
  params.selector.lastSeenTimestamp = true;
  addAndEnable(params);
  waitForKeepalives(3);
  const Seen seen = disableAndCollect();
  ASSERT_EQ(seen.size(), 2u);  // tags 1 and 3 on antenna 1
  for (const auto& [key, data] : seen) {
    ASSERT_TRUE(data->child(par::TagSeenCount) && data->child(par::PeakRSSI) && data->child(par::LastSeenTimestampUTC));
    // The wait spans about 300 ms, long enough for at least three reads of each tag to be gathered
    // into its single entry.
    EXPECT_GE(data->child(par::TagSeenCount)->get("TagCount"), 3u) << key.first;
    EXPECT_GT(data->child(par::LastSeenTimestampUTC)->get("Microseconds"),
              data->child(par::FirstSeenTimestampUTC)->get("Microseconds"));
    // Path loss 0 at 30 dBm: -40 dBm, give or take the jitter.
    EXPECT_NEAR(double(data->child(par::PeakRSSI)->getSigned("PeakRSSI")), -40.0, 2.0);
  }
}

// The name becomes the gtest name of the case, so it may hold no spaces or punctuation.
struct SelectorCase {
  const char* name;
  sim::ContentSelector selector;
};

// A flag added to ContentSelector belongs here and in the expected table below, or the Everything
// case no longer covers everything.
sim::ContentSelector allEnabled() {
  sim::ContentSelector s;
  s.roSpecId = s.specIndex = s.inventoryParameterSpecId = s.antennaId = s.channelIndex = s.peakRssi = true;
  s.firstSeenTimestamp = s.lastSeenTimestamp = s.tagSeenCount = s.accessSpecId = true;
  return s;
}

class ContentSelectorTest : public InventoryTest, public testing::WithParamInterface<SelectorCase> {};

TEST_P(ContentSelectorTest, TagReportDataHoldsExactlyWhatIsEnabled) {
  startSimulator();
  ROSpecParams params;
  // With N at 1 a report goes out for each single entry, so exactly one TagReportData is expected.
  params.n = 1;
  params.selector = GetParam().selector;
  addAndEnable(params);
  auto report = client->receiveType(msg::RO_ACCESS_REPORT);
  ASSERT_TRUE(report);
  const auto data = childrenOf(*report, par::TagReportData);
  ASSERT_EQ(data.size(), 1u);
  const sim::ContentSelector& s = GetParam().selector;
  // Pairs each parameter type with whether the selector asks for it; the EPC comes regardless of
  // the selector.
  const std::pair<uint16_t, bool> expected[] = {
      {par::EPC_96, true},
      {par::ROSpecID, s.roSpecId},
      {par::SpecIndex, s.specIndex},
      {par::InventoryParameterSpecID, s.inventoryParameterSpecId},
      {par::AntennaID, s.antennaId},
      {par::ChannelIndex, s.channelIndex},
      {par::PeakRSSI, s.peakRssi},
      {par::FirstSeenTimestampUTC, s.firstSeenTimestamp},
      {par::LastSeenTimestampUTC, s.lastSeenTimestamp},
      {par::TagSeenCount, s.tagSeenCount},
      {par::AccessSpecID, s.accessSpecId},
  };
  size_t present = 0;
  for (const auto& [type, wanted] : expected) {
    EXPECT_EQ(data[0]->child(type) != nullptr, wanted) << "parameter " << type;
    // A wanted parameter adds 1: the bare EPC gives 1, the default selector 6, and everything
    // switched on 11.
    present += wanted;
  }
  // Comparing the total catches a parameter that is not in the table at all.
  EXPECT_EQ(data[0]->children().size(), present);
  // The values that identify where the read happened, when enabled.
  const std::pair<uint16_t, uint64_t> values[] = {
      {par::ROSpecID, 1}, {par::SpecIndex, 1}, {par::InventoryParameterSpecID, 1}, {par::AccessSpecID, 0}};
  for (const auto& [type, value] : values) {
    // Absence was judged above, so here a missing parameter is just skipped. AccessSpecID is 0
    // because no AccessSpec was added.
    if (const llrp::Element* parameter = data[0]->child(type)) {
      EXPECT_EQ(parameter->field(0).number, value) << "parameter " << type;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Selectors, ContentSelectorTest,
                         testing::Values(SelectorCase{"NothingButTheEpc", {}},
                                         SelectorCase{"WhatTheApplicationAsks", ROSpecParams::defaultSelector()},
                                         SelectorCase{"Everything", allEnabled()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InventoryTest, AnAntennaReadsOnlyTheTagsNearIt) {
  startSimulator();
  ROSpecParams params;
  params.antennaIds = {2};
  params.n = 1;
  addAndEnable(params);
  std::vector<std::unique_ptr<llrp::Message>> first;
  first.push_back(client->receiveType(msg::RO_ACCESS_REPORT));
  // Makes sure that the antenna reads at all; otherwise the loop below could pass on an empty map.
  ASSERT_TRUE(first.back());
  Seen reported = collect(std::move(first));
  // merge moves the entries over without touching the reports, which kept_ already owns.
  reported.merge(disableAndCollect());
  for (const auto& [key, data] : reported) {
    EXPECT_EQ(key.first, kTag2);
    EXPECT_EQ(key.second, 2u);
  }
}

// A tag 10 dB from antenna 1: out of reach at 10 dBm, read at 30 dBm; and a
// tag next to the antenna answers 10 dB stronger at 30 dBm than at 20 dBm.
TEST_F(InventoryTest, TransmitPowerDecidesReachAndRaisesRssi) {
  sim::SimulatorOptions options;
  // The four numbers are the path losses in dB to antennas 1 to 4, so both tags can be reached
  // from antenna 1 only.
  options.tags = {makeTag({0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}, {10.0, kFar, kFar, kFar}),
                  makeTag({0x7777, 0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC}, {kNear, kFar, kFar, kFar})};
  startSimulator(std::move(options));
  enableKeepalives(100);

  // Runs one ROSpec at the given power and returns the peak RSSI by EPC. A tag that was out of
  // reach is missing from the map.
  auto runAt = [&](uint16_t power) {
    ROSpecParams params;
    params.antennaIds = {1};
    params.antennas = {{1, 1, power}};
    // Each run uses the same ROSpec ID, so the one before has to go first. On the first run there
    // is nothing to delete, and that succeeds too.
    expectSuccess(*makeSpecCommand(registry(), msg::DELETE_ROSPEC, 0));
    addAndEnable(params);
    waitForKeepalives(2);
    std::map<std::string, int64_t> rssi;
    // Only antenna 1 is in use, so the EPC alone is enough as the key.
    for (const auto& [key, data] : disableAndCollect())
      rssi[key.first] = data->child(par::PeakRSSI)->getSigned("PeakRSSI");
    return rssi;
  };
  // TransmitPower is an index, not a value in dBm: 1, 41 and 81 stand for 10, 20 and 30 dBm, so 40
  // steps make 10 dB.
  const auto at10 = runAt(1);
  const auto at20 = runAt(41);
  const auto at30 = runAt(81);
  EXPECT_EQ(at10.count("111122223333444455556666"), 0u);
  EXPECT_EQ(at30.count("111122223333444455556666"), 1u);
  ASSERT_TRUE(at20.count("777788889999AAAABBBBCCCC") && at30.count("777788889999AAAABBBBCCCC"));
  // Both readings carry jitter, so the difference of 10 dB gets a tolerance of 3.
  EXPECT_NEAR(double(at30.at("777788889999AAAABBBBCCCC") - at20.at("777788889999AAAABBBBCCCC")), 10.0, 3.0);
}

TEST_F(InventoryTest, DurationStopTriggerEndsTheROSpecWhichReportsAndGoesInactive) {
  startSimulator();
  ROSpecParams params;
  // A duration other than 0 makes makeAddROSpec set the duration stop trigger; no DISABLE_ROSPEC
  // is sent in this test.
  params.durationMs = 300;
  addAndEnable(params);
  // Waiting for the report first keeps the state query from arriving while the ROSpec still runs.
  auto report = client->receiveType(msg::RO_ACCESS_REPORT);
  ASSERT_TRUE(report);
  EXPECT_FALSE(childrenOf(*report, par::TagReportData).empty());
  auto specs = transact(*makeMessage(registry(), msg::GET_ROSPECS, 202));
  ASSERT_TRUE(specs);
  ASSERT_EQ(childrenOf(*specs, par::ROSpec).size(), 1u);
  // The ROSpec stays installed, and it falls back to Inactive rather than to Disabled, which would
  // be 0.
  EXPECT_EQ(specs->child(par::ROSpec)->get("CurrentState"), 1u);  // Inactive
}

TEST_F(InventoryTest, GetROSpecsGivesBackTheAddedROSpecFieldForField) {
  startSimulator();
  ROSpecParams params;
  // The values differ from field to field and from antenna to antenna, so that swapped or lost
  // ones change the encoding.
  params.id = 7;
  params.priority = 3;
  params.antennaIds = {1, 3};
  params.antennas = {{1, 2, 60}, {2, 2, 61}, {3, 2, 62}, {4, 2, 63}};
  params.n = 9;
  auto added = makeAddROSpec(registry(), params);
  expectSuccess(*added);
  auto response = transact(*makeMessage(registry(), msg::GET_ROSPECS, 202));
  ASSERT_TRUE(response);
  ASSERT_EQ(childrenOf(*response, par::ROSpec).size(), 1u);
  // Wrap the returned ROSpec like the one sent and compare the encodings.
  auto returned = makeMessage(registry(), msg::ADD_ROSPEC, added->messageId());
  // The wrapper has the message ID of the original because the compared bytes include the header.
  returned->addCopy(*response->child(par::ROSpec));
  EXPECT_EQ(hexOf(llrp::encodeToBytes(*returned)), hexOf(llrp::encodeToBytes(*added)));

  // Enabling comes after the comparison because it changes CurrentState, which is part of the
  // encoding.
  expectSuccess(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, 7));
  response = transact(*makeMessage(registry(), msg::GET_ROSPECS, 203));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->child(par::ROSpec)->get("CurrentState"), 2u);  // Active
}

TEST_F(InventoryTest, TriggerNoneReportsOnlyWhenAskedWithGetReport) {
  startSimulator();
  enableKeepalives(100);
  ROSpecParams params;
  // Trigger 0 must win over N: an N of 1 would otherwise bring a report with the first tag.
  params.reportTrigger = 0;
  params.n = 1;
  addAndEnable(params);
  waitForKeepalives(3);
  EXPECT_EQ(queuedOfType(msg::RO_ACCESS_REPORT), 0u);
  // Sent without transact, as the report is awaited by its type and not by the request's ID.
  ASSERT_TRUE(client->send(*makeMessage(registry(), msg::GET_REPORT, 60)));
  auto report = client->receiveType(msg::RO_ACCESS_REPORT);
  ASSERT_TRUE(report);
  // Four entries: tags 1 and 2 on one antenna each, and tag 3 on antennas 1 and 3.
  EXPECT_EQ(childrenOf(*report, par::TagReportData).size(), 4u);
}

TEST_F(InventoryTest, EpcsOtherThan96BitsComeAsEPCData) {
  sim::SimulatorOptions options;
  // Eight words of 16 bits make 128 bits, so the EPC does not fit the 96-bit parameter.
  options.tags = {makeTag({0xE200, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777}, {kNear, kFar, kFar, kFar})};
  startSimulator(std::move(options));
  ROSpecParams params;
  params.n = 1;
  addAndEnable(params);
  auto report = client->receiveType(msg::RO_ACCESS_REPORT);
  ASSERT_TRUE(report);
  const llrp::Element* data = report->child(par::TagReportData);
  ASSERT_TRUE(data && data->child(par::EPCData));
  EXPECT_EQ(data->child(par::EPCData)->bitCount("EPC"), 128u);
  EXPECT_EQ(epcHex(*data), "E2001111222233334444555566667777");
}

TEST_F(InventoryTest, DisconnectedAntennaReadsNothingAndItsChangesAreAnnounced) {
  startSimulator();
  simulator->setAntennaConnected(1, false);
  auto event = client->receiveType(msg::READER_EVENT_NOTIFICATION);
  ASSERT_TRUE(event);
  const llrp::Element* antennaEvent = event->child(par::ReaderEventNotificationData)->child(par::AntennaEvent);
  ASSERT_TRUE(antennaEvent);
  EXPECT_EQ(antennaEvent->get("EventType"), 0u);  // Antenna_Disconnected
  EXPECT_EQ(antennaEvent->get("AntennaID"), 1u);

  enableKeepalives(100);
  ROSpecParams params;
  params.antennaIds = {1};
  addAndEnable(params);
  waitForKeepalives(2);
  // The only antenna of the ROSpec is disconnected, so even the end of the ROSpec brings no entry.
  EXPECT_TRUE(disableAndCollect().empty());

  simulator->setAntennaConnected(1, true);
  event = client->receiveType(msg::READER_EVENT_NOTIFICATION);
  ASSERT_TRUE(event);
  antennaEvent = event->child(par::ReaderEventNotificationData)->child(par::AntennaEvent);
  ASSERT_TRUE(antennaEvent);
  EXPECT_EQ(antennaEvent->get("EventType"), 1u);  // Antenna_Connected
}

TEST_F(InventoryTest, WithHoldUponReconnectReportsWaitForEnableEventsAndReports) {
  startSimulator();
  auto hold = makeMessage(registry(), msg::SET_READER_CONFIG, 101);
  hold->add(par::EventsAndReports).set("HoldEventsAndReportsUponReconnect", 1);
  expectSuccess(*hold);
  ROSpecParams params;
  params.n = 1;
  addAndEnable(params);
  // Shows that reports are flowing before the connection is cut, so that their absence later means
  // they are being held.
  ASSERT_TRUE(client->receiveType(msg::RO_ACCESS_REPORT));

  client->close();
  for (int attempt = 0; attempt < 100 && simulator->clientConnected(); ++attempt) std::this_thread::sleep_for(10ms);
  client = connectClient();
  ASSERT_TRUE(client);
  // Keepalives are not held back, so they can still measure the time in which no report may come.
  enableKeepalives(100);
  waitForKeepalives(3);
  EXPECT_EQ(queuedOfType(msg::RO_ACCESS_REPORT), 0u);
  // No answer is awaited for this message; the proof that it worked is the report that follows.
  ASSERT_TRUE(client->send(*makeMessage(registry(), msg::ENABLE_EVENTS_AND_REPORTS, 64)));
  EXPECT_TRUE(client->receiveType(msg::RO_ACCESS_REPORT));
}

TEST_F(InventoryTest, ReaderExceptionEventIsSentOnDemand) {
  startSimulator();
  simulator->sendReaderException("antenna 2 VSWR too high");
  auto event = client->receiveType(msg::READER_EVENT_NOTIFICATION);
  ASSERT_TRUE(event);
  const llrp::Element* exception = event->child(par::ReaderEventNotificationData)->child(par::ReaderExceptionEvent);
  ASSERT_TRUE(exception);
  // The text must arrive in the event exactly as it was given to the simulator.
  EXPECT_EQ(exception->text("Message"), "antenna 2 VSWR too high");
}

}  // namespace
}  // namespace simtest

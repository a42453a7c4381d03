// The inventory ROSpec as addROSpec builds it, field for field.
#include <gtest/gtest.h>

#include <ostream>

#include "llrp/type_numbers.h"
#include "session/operations.h"
#include "test_environment.h"

namespace {

using llrp::Element;
namespace par = llrp::par;

// Checks the message that buildAddROSpec() makes from a session by reading its element tree back
// field by field. The InventoryROSpec fixture fills the session with telling values, a test may
// then change some of them, and roSpec() builds the message and hands out its ROSpec. The build
// reads the session as it is at that moment, so changes must come before roSpec() or
// antennaConfigurations(). The fixture's message owns the tree; a further build replaces it, and
// element pointers from the earlier one are then no longer valid.
std::vector<const Element*> childrenOf(const Element& parent, uint16_t type) {
  std::vector<const Element*> found;
  parent.forEach(type, [&](const Element& child) { found.push_back(&child); });
  return found;
}

// Copies the words into a vector of its own, so the result outlives the element and compares with
// a literal list, order included.
std::vector<uint32_t> wordsOf(const Element& element, const char* field) {
  auto words = element.words(field);
  return {words.begin(), words.end()};
}

// The fixed fields are non-zero, so a value taken from a record can be told from the zeros of an
// antenna without one. The mode is left to the caller because it marks which record was used.
AntennaConfigRecord readerRecord(uint16_t antenna, uint16_t mode) {
  AntennaConfigRecord record;
  record.antennaId = antenna;
  record.stateAware = 1;
  record.modeIndex = mode;
  record.tari = 6250;
  record.transitTime = 9;
  return record;
}

class InventoryROSpec : public ::testing::Test {
protected:
  // Gives antenna k the mode 100 + k, so a mix-up between antennas shows: antenna 3 must come out
  // with mode 103. The antenna flags are left at their initial 1, which puts all four in use.
  void SetUp() override {
    session->singulationSession = 2;
    session->tagPopulation = 32;
    session->reportN = 5;
    session->readerConfig.roReportTrigger = 2;
    for (uint16_t k = 1; k <= 4; ++k) session->readerConfig.antennaConfigs.push_back(readerRecord(k, 100 + k));
    // The settings count from 0 and the antennas from 1, so index 0 holds the power of antenna 1:
    // 70 for antenna 1 up to 73 for antenna 4.
    for (int k = 0; k < 4; ++k) session->antennaSettings.transmitPower[k] = static_cast<uint16_t>(70 + k);
    session->antennaSettings.channelIndex = 2;
  }

  // Builds anew on each call and returns a reference into the stored message, valid until the next
  // call. The checks are EXPECT because gtest's ASSERT macros need a function that returns void.
  const Element& roSpec() {
    message = buildAddROSpec(*session);
    EXPECT_NE(message, nullptr);
    EXPECT_EQ(message->typeNumber(), llrp::msg::ADD_ROSPEC);
    EXPECT_EQ(message->messageId(), 201u);
    return *message->child(par::ROSpec);
  }

  // Goes through roSpec() and so replaces the message; pointers taken from an earlier build must
  // not be used after this call.
  std::vector<const Element*> antennaConfigurations() {
    const Element& spec = roSpec();
    const Element* inventory = spec.child(par::AISpec)->child(par::InventoryParameterSpec);
    return childrenOf(*inventory, par::AntennaConfiguration);
  }

  testenv::SessionHolder session;
  // Keeps the last built tree alive for the references and pointers handed out by the helpers.
  std::unique_ptr<llrp::Message> message;
};

TEST_F(InventoryROSpec, HasEveryFieldOfTheInventorySpec) {
  const Element& spec = roSpec();
  EXPECT_EQ(spec.get("ROSpecID"), 1u);
  EXPECT_EQ(spec.get("Priority"), 0u);
  EXPECT_EQ(spec.get("CurrentState"), 0u);

  const Element* boundary = spec.child(par::ROBoundarySpec);
  ASSERT_NE(boundary, nullptr);
  const Element* start = boundary->child(par::ROSpecStartTrigger);
  EXPECT_EQ(start->get("ROSpecStartTriggerType"), 1u);
  EXPECT_TRUE(start->children().empty());
  const Element* stop = boundary->child(par::ROSpecStopTrigger);
  EXPECT_EQ(stop->get("ROSpecStopTriggerType"), 0u);
  EXPECT_EQ(stop->get("DurationTriggerValue"), 0u);
  EXPECT_TRUE(stop->children().empty());

  // child() yields a single element, so the count is what shows that there is no second AISpec
  // beside it.
  ASSERT_EQ(childrenOf(spec, par::AISpec).size(), 1u);
  const Element* aiSpec = spec.child(par::AISpec);
  EXPECT_EQ(wordsOf(*aiSpec, "AntennaIDs"), (std::vector<uint32_t>{1, 2, 3, 4}));
  const Element* aiStop = aiSpec->child(par::AISpecStopTrigger);
  EXPECT_EQ(aiStop->get("AISpecStopTriggerType"), 0u);
  EXPECT_EQ(aiStop->get("DurationTrigger"), 0u);
  EXPECT_TRUE(aiStop->children().empty());
  ASSERT_EQ(childrenOf(*aiSpec, par::InventoryParameterSpec).size(), 1u);
  const Element* inventory = aiSpec->child(par::InventoryParameterSpec);
  EXPECT_EQ(inventory->get("InventoryParameterSpecID"), 1u);
  EXPECT_EQ(inventory->get("ProtocolID"), 1u);

  std::vector<const Element*> configurations = childrenOf(*inventory, par::AntennaConfiguration);
  ASSERT_EQ(configurations.size(), 4u);
  // k is the antenna number, so its configuration sits at k - 1; this also fixes the order of the
  // configurations.
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const Element& configuration = *configurations[k - 1];
    EXPECT_EQ(configuration.get("AntennaID"), static_cast<uint64_t>(k));
    EXPECT_EQ(configuration.child(par::RFReceiver), nullptr);
    const Element* transmitter = configuration.child(par::RFTransmitter);
    EXPECT_EQ(transmitter->get("HopTableID"), 0u);
    EXPECT_EQ(transmitter->get("ChannelIndex"), 2u);
    // 69 + k is the 70 + index of SetUp() seen from the antenna number: antenna 1 has 70, antenna
    // 4 has 73.
    EXPECT_EQ(transmitter->get("TransmitPower"), static_cast<uint64_t>(69 + k));
    ASSERT_EQ(childrenOf(configuration, par::C1G2InventoryCommand).size(), 1u);
    const Element* command = configuration.child(par::C1G2InventoryCommand);
    EXPECT_EQ(command->get("TagInventoryStateAware"), 1u);
    EXPECT_EQ(command->child(par::C1G2Filter), nullptr);
    const Element* rf = command->child(par::C1G2RFControl);
    EXPECT_EQ(rf->get("ModeIndex"), static_cast<uint64_t>(100 + k));
    EXPECT_EQ(rf->get("Tari"), 6250u);
    const Element* singulation = command->child(par::C1G2SingulationControl);
    // Two sources meet in this element: Session and TagPopulation come from the session's own
    // settings, TagTransitTime from the antenna's reader record.
    EXPECT_EQ(singulation->get("Session"), 2u);
    EXPECT_EQ(singulation->get("TagPopulation"), 32u);
    EXPECT_EQ(singulation->get("TagTransitTime"), 9u);
    EXPECT_TRUE(singulation->children().empty());
  }

  const Element* report = spec.child(par::ROReportSpec);
  // The trigger is taken from the reader's configuration, while N is the session's reportN.
  EXPECT_EQ(report->get("ROReportTrigger"), 2u);
  EXPECT_EQ(report->get("N"), 5u);
  const Element* selector = report->child(par::TagReportContentSelector);
  const std::pair<const char*, uint64_t> expected[] = {
      {"EnableROSpecID", 0},         {"EnableSpecIndex", 0},         {"EnableInventoryParameterSpecID", 0},
      {"EnableAntennaID", 1},        {"EnableChannelIndex", 1},      {"EnablePeakRSSI", 1},
      {"EnableFirstSeenTimestamp", 1}, {"EnableLastSeenTimestamp", 0}, {"EnableTagSeenCount", 0},
      {"EnableAccessSpecID", 1}};
  // Streams the field name, since a failure inside the loop would otherwise not tell which entry
  // was wrong.
  for (const auto& [field, value] : expected) EXPECT_EQ(selector->get(field), value) << field;
  EXPECT_TRUE(selector->children().empty());
}

// use is indexed from 0 like the antenna settings, antennaIds lists the expected antenna numbers
// from 1: flags 1 0 1 0 give the IDs 1 and 3.
struct UseCase {
  std::array<int32_t, 4> use;
  std::vector<uint32_t> antennaIds;
};

// gtest finds this by the argument's type and uses it to describe a parameter, here as "use 1 0 1
// 0".
void PrintTo(const UseCase& c, std::ostream* os) {
  *os << "use";
  for (int32_t use : c.use) *os << ' ' << use;
}

class AntennasInUse : public InventoryROSpec, public ::testing::WithParamInterface<UseCase> {};

// The flags decide the AntennaIDs list alone, not the number of configurations. The list is copied
// out by wordsOf() before antennaConfigurations() builds the message a second time.
TEST_P(AntennasInUse, ListsExactlyTheAntennasWhoseFlagIsOneAndStillConfiguresAllFour) {
  for (int k = 0; k < 4; ++k) session->antennaSettings.useAntenna[k] = GetParam().use[k];
  EXPECT_EQ(wordsOf(*roSpec().child(par::AISpec), "AntennaIDs"), GetParam().antennaIds);
  EXPECT_EQ(antennaConfigurations().size(), 4u);
}

// The 2 in the second case must count as not in use, so a test for non-zero would wrongly list
// antenna 2. With no flag set the list is empty and the spec is still built.
INSTANTIATE_TEST_SUITE_P(Cases, AntennasInUse,
                         ::testing::Values(UseCase{{1, 0, 1, 0}, {1, 3}}, UseCase{{1, 2, 1, 1}, {1, 3, 4}},
                                           UseCase{{0, 0, 0, 0}, {}}));

// The place in the list stays, but what depends on the record turns to zero, even the transmit
// power, although the settings still hold 72 for this antenna. ChannelIndex and Session do not
// depend on the record and stay 2.
TEST_F(InventoryROSpec, AnAntennaWithoutAReaderRecordGetsIdZeroAndZeros) {
  auto& configs = session->readerConfig.antennaConfigs;
  configs.erase(configs.begin() + 2);  // no record for antenna 3
  const Element& third = *antennaConfigurations()[2];
  EXPECT_EQ(third.get("AntennaID"), 0u);
  EXPECT_EQ(third.child(par::RFTransmitter)->get("TransmitPower"), 0u);
  EXPECT_EQ(third.child(par::RFTransmitter)->get("ChannelIndex"), 2u);
  const Element* command = third.child(par::C1G2InventoryCommand);
  EXPECT_EQ(command->get("TagInventoryStateAware"), 0u);
  EXPECT_EQ(command->child(par::C1G2RFControl)->get("ModeIndex"), 0u);
  EXPECT_EQ(command->child(par::C1G2RFControl)->get("Tari"), 0u);
  EXPECT_EQ(command->child(par::C1G2SingulationControl)->get("TagTransitTime"), 0u);
  EXPECT_EQ(command->child(par::C1G2SingulationControl)->get("Session"), 2u);
}

// Antenna 2 now has two records, mode 102 from SetUp() and 555 added behind it; the later one must
// be used.
TEST_F(InventoryROSpec, TheLastReaderRecordOfAnAntennaWins) {
  session->readerConfig.antennaConfigs.push_back(readerRecord(2, 555));
  const Element& second = *antennaConfigurations()[1];
  EXPECT_EQ(second.child(par::C1G2InventoryCommand)->child(par::C1G2RFControl)->get("ModeIndex"), 555u);
}

}  // namespace

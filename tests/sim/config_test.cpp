// Reader configuration and capabilities: what GET_READER_CONFIG gives for
// each RequestedData and AntennaID, what SET_READER_CONFIG changes and what a
// factory reset restores, and what GET_READER_CAPABILITIES announces.
#include <gtest/gtest.h>

#include <map>

#include "sim_client_support.h"

namespace simtest {
namespace {

class ConfigTest : public SimulatorFixture {
protected:
  // Sends the request and checks its status with EXPECT, because ASSERT cannot be used in a
  // function that returns a value. A missing response comes back as null, so callers assert the
  // pointer before using it. Antenna 0 asks for all antennas.
  std::unique_ptr<llrp::Message> getConfig(uint8_t requestedData, uint16_t antennaId = 0) {
    auto request = makeMessage(registry(), msg::GET_READER_CONFIG, 83);
    request->set("RequestedData", requestedData).set("AntennaID", antennaId);
    auto response = transact(*request);
    EXPECT_TRUE(response);
    if (response) {
      EXPECT_EQ(statusCode(*response), 0) << statusDescription(*response);
    }
    return response;
  }

  // How many parameters of each type the response holds, the status aside.
  static std::map<uint16_t, size_t> census(const llrp::Message& response) {
    // A type that is absent gets no entry, so comparing the whole map with the expected one
    // catches surplus parameters as well as missing ones.
    std::map<uint16_t, size_t> counts;
    for (const llrp::Element* child : response.children())
      if (child->typeNumber() != par::LLRPStatus) ++counts[child->typeNumber()];
    return counts;
  }
};

TEST_F(ConfigTest, AllGivesEveryConfigurationParameter) {
  startSimulator();
  auto response = getConfig(0);
  ASSERT_TRUE(response);
  // The simulated reader has four antennas, two GPI ports and two GPO ports; the other parameters
  // describe the reader as a whole and come once.
  const std::map<uint16_t, size_t> expected = {
      {par::Identification, 1},        {par::AntennaProperties, 4},
      {par::AntennaConfiguration, 4},  {par::ReaderEventNotificationSpec, 1},
      {par::ROReportSpec, 1},          {par::AccessReportSpec, 1},
      {par::LLRPConfigurationStateValue, 1}, {par::KeepaliveSpec, 1},
      {par::GPIPortCurrentState, 2},   {par::GPOWriteData, 2},
      {par::EventsAndReports, 1}};
  EXPECT_EQ(census(*response), expected);
  for (const llrp::Element* configuration : childrenOf(*response, par::AntennaConfiguration)) {
    ASSERT_TRUE(configuration->child(par::RFReceiver));
    const llrp::Element* transmitter = configuration->child(par::RFTransmitter);
    ASSERT_TRUE(transmitter);
    // Power is an index into the transmit power table, not a level. The capabilities test below
    // gives entry i + 1 the value 1000 + 25 * i, so index 81 is 1000 + 25 * 80 = 3000, the table's
    // last and highest entry.
    EXPECT_EQ(transmitter->get("TransmitPower"), 81u);
    // Channel indexes count from 1, so this is the first entry of the fixed frequency table,
    // 916800 kHz.
    EXPECT_EQ(transmitter->get("ChannelIndex"), 1u);
    const llrp::Element* command = configuration->child(par::C1G2InventoryCommand);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->child(par::C1G2RFControl));
    EXPECT_TRUE(command->child(par::C1G2SingulationControl));
  }
  const llrp::Element* report = response->child(par::ROReportSpec);
  EXPECT_EQ(report->get("ROReportTrigger"), 2u);  // Upon_N_Tags_Or_End_Of_ROSpec
  EXPECT_EQ(report->get("N"), 1u);
  EXPECT_TRUE(report->child(par::TagReportContentSelector));
}

struct SelectionCase {
  const char* name;
  uint8_t requestedData;
  uint16_t antennaId;
  // The full census of the response: a type not listed here must not appear in it.
  std::map<uint16_t, size_t> expected;
};

// ConfigTest already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class ConfigSelectionTest : public ConfigTest, public testing::WithParamInterface<SelectionCase> {};

TEST_P(ConfigSelectionTest, RequestedDataAndAntennaIdSelect) {
  startSimulator();
  auto response = getConfig(GetParam().requestedData, GetParam().antennaId);
  ASSERT_TRUE(response);
  EXPECT_EQ(census(*response), GetParam().expected);
  // The census counts parameters but cannot tell whose they are. When one antenna was asked for,
  // the loop below checks that the single entry belongs to it; for antenna 0 there is nothing more
  // to check.
  if (GetParam().antennaId == 0) return;
  for (const llrp::Element* child : response->children()) {
    if (child->typeNumber() == par::AntennaConfiguration || child->typeNumber() == par::AntennaProperties) {
      EXPECT_EQ(child->get("AntennaID"), GetParam().antennaId);
    }
  }
}

// In AllForOneAntenna the antenna filter brings only the two per-antenna types down from 4 to 1.
// GPI and GPO entries stay at 2, because AntennaID does not select ports.
INSTANTIATE_TEST_SUITE_P(
    Selections, ConfigSelectionTest,
    testing::Values(SelectionCase{"Identification", 1, 0, {{par::Identification, 1}}},
                    SelectionCase{"AntennaPropertiesOfAll", 2, 0, {{par::AntennaProperties, 4}}},
                    SelectionCase{"AntennaPropertiesOfThree", 2, 3, {{par::AntennaProperties, 1}}},
                    SelectionCase{"AntennaConfigurationOfAll", 3, 0, {{par::AntennaConfiguration, 4}}},
                    SelectionCase{"AntennaConfigurationOfTwo", 3, 2, {{par::AntennaConfiguration, 1}}},
                    SelectionCase{"AllForOneAntenna",
                                  0,
                                  4,
                                  {{par::Identification, 1},        {par::AntennaProperties, 1},
                                   {par::AntennaConfiguration, 1},  {par::ReaderEventNotificationSpec, 1},
                                   {par::ROReportSpec, 1},          {par::AccessReportSpec, 1},
                                   {par::LLRPConfigurationStateValue, 1}, {par::KeepaliveSpec, 1},
                                   {par::GPIPortCurrentState, 2},   {par::GPOWriteData, 2},
                                   {par::EventsAndReports, 1}}},
                    SelectionCase{"ROReportSpec", 4, 0, {{par::ROReportSpec, 1}}},
                    SelectionCase{"ReaderEventNotificationSpec", 5, 0, {{par::ReaderEventNotificationSpec, 1}}},
                    SelectionCase{"AccessReportSpec", 6, 0, {{par::AccessReportSpec, 1}}},
                    SelectionCase{"LLRPConfigurationStateValue", 7, 0, {{par::LLRPConfigurationStateValue, 1}}},
                    SelectionCase{"KeepaliveSpec", 8, 0, {{par::KeepaliveSpec, 1}}},
                    SelectionCase{"GPIPortCurrentState", 9, 0, {{par::GPIPortCurrentState, 2}}},
                    SelectionCase{"GPOWriteData", 10, 0, {{par::GPOWriteData, 2}}},
                    SelectionCase{"EventsAndReports", 11, 0, {{par::EventsAndReports, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, SetReaderConfigChangesOneAntennaOrAllAndFactoryResetRestores) {
  startSimulator();
  // One message carries two entries, a general one for antenna 0, meaning all, followed by one for
  // antenna 2. The values differ from the factory's channel 1 and power 81, so a setting that was
  // ignored would show.
  auto set = makeMessage(registry(), msg::SET_READER_CONFIG, 101);
  llrp::Element& all = set->add(par::AntennaConfiguration);
  all.set("AntennaID", 0);
  all.add(par::RFTransmitter).set("HopTableID", 0).set("ChannelIndex", 3).set("TransmitPower", 41);
  llrp::Element& second = set->add(par::AntennaConfiguration);
  second.set("AntennaID", 2);
  second.add(par::RFTransmitter).set("HopTableID", 0).set("ChannelIndex", 3).set("TransmitPower", 61);
  expectSuccess(*set);
  // RequestedData 3 selects the antenna configurations alone, here for all antennas.
  auto response = getConfig(3);
  ASSERT_TRUE(response);
  std::vector<uint64_t> powers;
  for (const llrp::Element* configuration : childrenOf(*response, par::AntennaConfiguration)) {
    // The powers are collected in response order and compared as a list, so the test also expects
    // the antennas in ascending order.
    powers.push_back(configuration->child(par::RFTransmitter)->get("TransmitPower"));
    EXPECT_EQ(configuration->child(par::RFTransmitter)->get("ChannelIndex"), 3u);
  }
  // Antenna 2 ends with its own 61, while 1, 3 and 4 keep the 41 of the general entry.
  EXPECT_EQ(powers, (std::vector<uint64_t>{41, 61, 41, 41}));

  auto reset = makeMessage(registry(), msg::SET_READER_CONFIG, 101);
  // The reset message carries no configuration of its own, so the values read back below can only
  // come from the reset.
  reset->set("ResetToFactoryDefault", 1);
  expectSuccess(*reset);
  response = getConfig(3);
  ASSERT_TRUE(response);
  // Both the general and the antenna 2 settings must be gone: each antenna is back at the values
  // that the first test of this file finds on a fresh reader.
  for (const llrp::Element* configuration : childrenOf(*response, par::AntennaConfiguration)) {
    EXPECT_EQ(configuration->child(par::RFTransmitter)->get("TransmitPower"), 81u);
    EXPECT_EQ(configuration->child(par::RFTransmitter)->get("ChannelIndex"), 1u);
  }
}

TEST_F(ConfigTest, FactoryResetAlsoRemovesSpecs) {
  startSimulator();
  // The add has to succeed first, otherwise the empty list at the end would prove nothing about
  // the reset.
  expectSuccess(*makeAddROSpec(registry(), ROSpecParams{}));
  auto reset = makeMessage(registry(), msg::SET_READER_CONFIG, 101);
  reset->set("ResetToFactoryDefault", 1);
  expectSuccess(*reset);
  auto specs = transact(*makeMessage(registry(), msg::GET_ROSPECS, 202));
  ASSERT_TRUE(specs);
  EXPECT_TRUE(childrenOf(*specs, par::ROSpec).empty());
}

TEST_F(ConfigTest, DisconnectedAntennaIsShownAsSuch) {
  sim::SimulatorOptions options;
  // Antenna numbers start at 1, so antenna 3 is the third entry, the 0 in {1, 1, 0, 1} below.
  options.disconnectedAntennas = {3};
  startSimulator(std::move(options));
  auto response = getConfig(2);
  ASSERT_TRUE(response);
  std::vector<uint64_t> connected;
  for (const llrp::Element* properties : childrenOf(*response, par::AntennaProperties))
    connected.push_back(properties->get("AntennaConnected"));
  EXPECT_EQ(connected, (std::vector<uint64_t>{1, 1, 0, 1}));
  // An antenna that was never connected announces nothing.
  EXPECT_TRUE(client->queue().empty());
}

TEST_F(ConfigTest, CapabilitiesAnnounceTheDevice) {
  startSimulator();
  // RequestedData is left unset, and the sections checked below are expected to come together in
  // one response. The next test asks for a single section.
  auto request = makeMessage(registry(), msg::GET_READER_CAPABILITIES, 1);
  auto response = transact(*request);
  ASSERT_TRUE(response);
  ASSERT_EQ(statusCode(*response), 0);

  const llrp::Element* general = response->child(par::GeneralDeviceCapabilities);
  ASSERT_TRUE(general);
  EXPECT_EQ(general->get("MaxNumberOfAntennaSupported"), 4u);
  EXPECT_FALSE(childrenOf(*general, par::ReceiveSensitivityTableEntry).empty());
  EXPECT_TRUE(general->child(par::GPIOCapabilities));
  // One entry for each of the four antennas announced above.
  EXPECT_EQ(childrenOf(*general, par::PerAntennaAirProtocol).size(), 4u);
  EXPECT_TRUE(response->child(par::LLRPCapabilities));
  EXPECT_TRUE(response->child(par::C1G2LLRPCapabilities));

  const llrp::Element* regulatory = response->child(par::RegulatoryCapabilities);
  ASSERT_TRUE(regulatory);
  // 392 is the ISO 3166 numeric code of Japan, matching the communications standard checked next.
  EXPECT_EQ(regulatory->get("CountryCode"), 392u);
  EXPECT_EQ(regulatory->get("CommunicationsStandard"), 6u);  // Japan_ARIB_STD_T89
  const llrp::Element* band = regulatory->child(par::UHFBandCapabilities);
  ASSERT_TRUE(band);
  const auto powers = childrenOf(*band, par::TransmitPowerLevelTableEntry);
  // The count is asserted, not just expected, because the highest index doubles as the factory
  // TransmitPower that the configuration tests read back.
  ASSERT_EQ(powers.size(), 81u);
  for (size_t i = 0; i < powers.size(); ++i) {
    // Table indexes count from 1 while i counts from 0. Values rise in steps of 25 hundredths of a
    // dBm: i = 0 gives 1000, or 10 dBm, and i = 80 gives 3000, or 30 dBm.
    EXPECT_EQ(powers[i]->get("Index"), i + 1);
    EXPECT_EQ(powers[i]->getSigned("TransmitPowerValue"), int64_t(1000 + 25 * i));
  }
  const llrp::Element* fixed = band->child(par::FrequencyInformation)->child(par::FixedFrequencyTable);
  ASSERT_TRUE(fixed);
  const auto frequencies = fixed->words("Frequency");
  // Copied into a vector of a known type so that both sides compare as lists. The four channels
  // are in kHz and 1200 apart; ChannelIndex 3 in the configuration test refers to the third,
  // 919200.
  EXPECT_EQ(std::vector<uint32_t>(frequencies.begin(), frequencies.end()),
            (std::vector<uint32_t>{916800, 918000, 919200, 920400}));
  const llrp::Element* modes = band->child(par::C1G2UHFRFModeTable);
  ASSERT_TRUE(modes);
  // Only a minimum is required, so modes can be added without changing this test.
  EXPECT_GE(childrenOf(*modes, par::C1G2UHFRFModeTableEntry).size(), 2u);
}

TEST_F(ConfigTest, CapabilitiesRequestedDataSelects) {
  startSimulator();
  auto request = makeMessage(registry(), msg::GET_READER_CAPABILITIES, 1);
  request->set("RequestedData", 3);
  auto response = transact(*request);
  ASSERT_TRUE(response);
  // Equality with a one-entry map shows both that the regulatory section is there and that the
  // other sections are left out.
  EXPECT_EQ(census(*response), (std::map<uint16_t, size_t>{{par::RegulatoryCapabilities, 1}}));
}

}  // namespace
}  // namespace simtest

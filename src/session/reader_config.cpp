// Reading the reader's configuration (GET_READER_CONFIG) into readerConfig
// and antennaSettings, the installed ROSpecs (GET_ROSPECS) into a caller's
// antenna settings, and the reader's capabilities (GET_READER_CAPABILITIES)
// into a caller's record. Parts a reader leaves out are skipped: missing
// values read as 0, and a missing transmitter changes no power or channel.
#include "session/operations.h"

#include "llrp/type_numbers.h"

namespace {

// Sends a request without fields and checks the status; the response when
// the status is Success, else null.
std::unique_ptr<llrp::Message> exchangeForData(CReaderSession* session, uint16_t messageType, uint32_t messageId,
                                               const char* name,
                                               void (*fill)(llrp::Message&) = nullptr) {
  if (!session || !session->typeRegistry) return nullptr;
  std::unique_ptr<llrp::Message> request =
      llrp::Message::create(*session->typeRegistry, messageType, messageId);
  if (!request) return nullptr;
  if (fill) fill(*request);
  std::unique_ptr<llrp::Message> response = transactRequest(session, *request, name);
  request.reset();
  if (!response) return nullptr;
  if (checkResponseStatus(response->child(llrp::par::LLRPStatus), name) != 0) return nullptr;
  return response;
}

bool isAntennaNumber(uint64_t antennaId) { return antennaId >= 1 && antennaId <= kAntennaCount; }

AntennaConfigRecord configRecordOf(const llrp::Element& configuration) {
  AntennaConfigRecord record;
  record.antennaId = static_cast<uint16_t>(configuration.get("AntennaID"));
  const llrp::Element* command = configuration.child(llrp::par::C1G2InventoryCommand);
  if (!command) return record;
  record.stateAware = static_cast<uint8_t>(command->get("TagInventoryStateAware"));
  if (const llrp::Element* rf = command->child(llrp::par::C1G2RFControl)) {
    record.modeIndex = static_cast<uint16_t>(rf->get("ModeIndex"));
    record.tari = static_cast<uint16_t>(rf->get("Tari"));
  }
  if (const llrp::Element* singulation = command->child(llrp::par::C1G2SingulationControl)) {
    record.sessionNumber = static_cast<uint8_t>(singulation->get("Session"));
    record.population = static_cast<uint16_t>(singulation->get("TagPopulation"));
    record.transitTime = static_cast<uint32_t>(singulation->get("TagTransitTime"));
  }
  return record;
}

// Power of antennas 1 to 4 and the channel of every configuration, the last one winning.
void takeTransmitter(const llrp::Element& configuration, AntennaSettings& settings) {
  const llrp::Element* transmitter = configuration.child(llrp::par::RFTransmitter);
  if (!transmitter) return;
  uint64_t antennaId = configuration.get("AntennaID");
  if (isAntennaNumber(antennaId))
    settings.transmitPower[antennaId - 1] = static_cast<uint16_t>(transmitter->get("TransmitPower"));
  settings.channelIndex = static_cast<uint16_t>(transmitter->get("ChannelIndex"));
}

}  // namespace

int getReaderConfig(CReaderSession* session) {
  std::unique_ptr<llrp::Message> response =
      exchangeForData(session, llrp::msg::GET_READER_CONFIG, kGetReaderConfigMessageId, "getReaderConfig",
                      [](llrp::Message& request) {
                        request.set("AntennaID", 0);
                        request.set("RequestedData", 0);
                        request.set("GPIPortNum", 0);
                        request.set("GPOPortNum", 0);
                      });
  if (!response) return -1;

  ReaderConfig& config = session->readerConfig;
  const llrp::Element* reportSpec = response->child(llrp::par::ROReportSpec);
  config.roReportTrigger = reportSpec ? static_cast<uint32_t>(reportSpec->get("ROReportTrigger")) : 0;
  config.readerReportN = reportSpec ? static_cast<uint16_t>(reportSpec->get("N")) : 0;

  response->forEach(llrp::par::AntennaConfiguration, [&](const llrp::Element& configuration) {
    takeTransmitter(configuration, session->antennaSettings);
    config.antennaConfigs.push_back(configRecordOf(configuration));
  });
  response->forEach(llrp::par::AntennaProperties, [&](const llrp::Element& properties) {
    config.antennaProperties.push_back({static_cast<uint16_t>(properties.get("AntennaID")),
                                        static_cast<uint8_t>(properties.get("AntennaConnected"))});
  });
  return 0;
}

int getROSpec(CReaderSession* session, AntennaSettings& settings) {
  std::unique_ptr<llrp::Message> response =
      exchangeForData(session, llrp::msg::GET_ROSPECS, kGetROSpecsMessageId, "getROSpec");
  if (!response) return -1;

  response->forEach(llrp::par::ROSpec, [&](const llrp::Element& roSpec) {
    roSpec.forEach(llrp::par::AISpec, [&](const llrp::Element& aiSpec) {
      std::span<const uint32_t> antennaIds = aiSpec.words("AntennaIDs");
      if (antennaIds.size() == 1 && antennaIds[0] == 0) {
        for (int32_t& use : settings.useAntenna) use = 1;
      } else {
        for (uint32_t antennaId : antennaIds)
          if (isAntennaNumber(antennaId)) settings.useAntenna[antennaId - 1] = 1;
      }
      aiSpec.forEach(llrp::par::InventoryParameterSpec, [&](const llrp::Element& inventorySpec) {
        inventorySpec.forEach(llrp::par::AntennaConfiguration, [&](const llrp::Element& configuration) {
          takeTransmitter(configuration, settings);
        });
      });
    });
  });
  return 0;
}

int getReaderCapabilities(CReaderSession* session, ReaderCapabilities& capabilities) {
  std::unique_ptr<llrp::Message> response =
      exchangeForData(session, llrp::msg::GET_READER_CAPABILITIES, kGetReaderCapabilitiesMessageId,
                      "getReaderCapabilities", [](llrp::Message& request) { request.set("RequestedData", 0); });
  if (!response) return -1;

  if (const llrp::Element* general = response->child(llrp::par::GeneralDeviceCapabilities)) {
    capabilities.manufacturerNumber = static_cast<uint32_t>(general->get("DeviceManufacturerName"));
    capabilities.modelNumber = static_cast<uint32_t>(general->get("ModelName"));
    capabilities.firmwareVersion = std::string(general->text("ReaderFirmwareVersion"));
    capabilities.antennaCount = static_cast<uint16_t>(general->get("MaxNumberOfAntennaSupported"));
  }
  const llrp::Element* regulatory = response->child(llrp::par::RegulatoryCapabilities);
  if (!regulatory) return 0;
  capabilities.hasRegulatory = true;
  capabilities.countryCode = static_cast<uint16_t>(regulatory->get("CountryCode"));
  capabilities.communicationsStandard = static_cast<uint16_t>(regulatory->get("CommunicationsStandard"));
  const llrp::Element* band = regulatory->child(llrp::par::UHFBandCapabilities);
  if (!band) return 0;
  band->forEach(llrp::par::TransmitPowerLevelTableEntry, [&](const llrp::Element& entry) {
    capabilities.powerLevels.push_back({static_cast<uint16_t>(entry.get("Index")),
                                        static_cast<int16_t>(entry.getSigned("TransmitPowerValue"))});
  });
  if (const llrp::Element* frequency = band->child(llrp::par::FrequencyInformation)) {
    capabilities.hopping = frequency->get("Hopping") != 0;
    auto takeFrequencies = [&](const llrp::Element& table) {
      for (uint32_t kilohertz : table.words("Frequency")) capabilities.frequenciesKhz.push_back(kilohertz);
    };
    frequency->forEach(llrp::par::FixedFrequencyTable, takeFrequencies);
    frequency->forEach(llrp::par::FrequencyHopTable, takeFrequencies);
  }
  return 0;
}

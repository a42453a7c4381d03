// The inventory ROSpec 1: one AISpec over the antennas in use, with one
// antenna configuration for each of the four antennas, and the report spec
// that decides what each tag report holds.
#include "session/operations.h"

#include <vector>

#include "llrp/type_numbers.h"

namespace {

constexpr uint64_t kStartImmediate = 1;
constexpr uint64_t kProtocolEpcGlobalClass1Gen2 = 1;
constexpr uint64_t kInventoryParameterSpecId = 1;

// The reader's own values for antenna k: the last record for it wins.
const AntennaConfigRecord* lastRecordFor(const ReaderConfig& config, int antennaId) {
  const AntennaConfigRecord* found = nullptr;
  for (const AntennaConfigRecord& record : config.antennaConfigs)
    if (record.antennaId == antennaId) found = &record;
  return found;
}

void addAntennaConfiguration(llrp::Element& inventorySpec, const CReaderSession& session, int antennaId) {
  const AntennaConfigRecord* record = lastRecordFor(session.readerConfig, antennaId);
  const AntennaConfigRecord none;
  const AntennaConfigRecord& values = record ? *record : none;

  llrp::Element& configuration = inventorySpec.add(llrp::par::AntennaConfiguration);
  configuration.set("AntennaID", record ? antennaId : 0);

  configuration.add(llrp::par::RFTransmitter)
      .set("HopTableID", 0)
      .set("ChannelIndex", session.antennaSettings.channelIndex)
      .set("TransmitPower", record ? session.antennaSettings.transmitPower[antennaId - 1] : 0);

  llrp::Element& command = configuration.add(llrp::par::C1G2InventoryCommand);
  command.set("TagInventoryStateAware", values.stateAware);
  command.add(llrp::par::C1G2RFControl).set("ModeIndex", values.modeIndex).set("Tari", values.tari);
  command.add(llrp::par::C1G2SingulationControl)
      .set("Session", session.singulationSession)
      .set("TagPopulation", session.tagPopulation)
      .set("TagTransitTime", values.transitTime);
}

}  // namespace

std::unique_ptr<llrp::Message> buildAddROSpec(const CReaderSession& session) {
  if (!session.typeRegistry) return nullptr;
  std::unique_ptr<llrp::Message> message =
      llrp::Message::create(*session.typeRegistry, llrp::msg::ADD_ROSPEC, kAddROSpecMessageId);
  if (!message) return nullptr;

  llrp::Element& roSpec = message->add(llrp::par::ROSpec);
  roSpec.set("ROSpecID", kInventoryROSpecId).set("Priority", 0).set("CurrentState", 0);

  llrp::Element& boundary = roSpec.add(llrp::par::ROBoundarySpec);
  boundary.add(llrp::par::ROSpecStartTrigger).set("ROSpecStartTriggerType", kStartImmediate);
  boundary.add(llrp::par::ROSpecStopTrigger).set("ROSpecStopTriggerType", 0).set("DurationTriggerValue", 0);

  std::vector<uint16_t> antennasInUse;
  for (int k = 1; k <= kAntennaCount; ++k)
    if (session.antennaSettings.useAntenna[k - 1] == 1) antennasInUse.push_back(static_cast<uint16_t>(k));

  llrp::Element& aiSpec = roSpec.add(llrp::par::AISpec);
  aiSpec.setWords("AntennaIDs", std::span<const uint16_t>(antennasInUse));
  aiSpec.add(llrp::par::AISpecStopTrigger).set("AISpecStopTriggerType", 0).set("DurationTrigger", 0);
  llrp::Element& inventorySpec = aiSpec.add(llrp::par::InventoryParameterSpec);
  inventorySpec.set("InventoryParameterSpecID", kInventoryParameterSpecId)
      .set("ProtocolID", kProtocolEpcGlobalClass1Gen2);
  for (int k = 1; k <= kAntennaCount; ++k) addAntennaConfiguration(inventorySpec, session, k);

  llrp::Element& reportSpec = roSpec.add(llrp::par::ROReportSpec);
  reportSpec.set("ROReportTrigger", session.readerConfig.roReportTrigger).set("N", session.reportN);
  reportSpec.add(llrp::par::TagReportContentSelector)
      .set("EnableROSpecID", 0)
      .set("EnableSpecIndex", 0)
      .set("EnableInventoryParameterSpecID", 0)
      .set("EnableAntennaID", 1)
      .set("EnableChannelIndex", 1)
      .set("EnablePeakRSSI", 1)
      .set("EnableFirstSeenTimestamp", 1)
      .set("EnableLastSeenTimestamp", 0)
      .set("EnableTagSeenCount", 0)
      .set("EnableAccessSpecID", 1);
  return message;
}

int addROSpec(CReaderSession* session) {
  if (!session) return -1;
  std::unique_ptr<llrp::Message> message = buildAddROSpec(*session);
  if (!message) return -1;
  std::unique_ptr<llrp::Message> response = transactRequest(session, *message, "addROSpec");
  message.reset();
  if (!response) return -1;
  return checkResponseStatus(response->child(llrp::par::LLRPStatus), "addROSpec") == 0 ? 0 : -1;
}

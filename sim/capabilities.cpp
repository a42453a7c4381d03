// The capability parameters of the simulated reader.
#include "sim/capabilities.h"

#include <string_view>
#include <vector>

#include "llrp/type_numbers.h"
#include "sim/device.h"

namespace sim {

namespace {

// The values are compared directly with requestedData, so the order of the names is fixed: 0 asks
// for everything, 1 to 4 for one group each.
enum RequestedCapabilities : uint8_t { kAll = 0, kGeneralDevice, kLlrp, kRegulatory, kAirProtocol };
constexpr uint8_t kProtocolEpcGlobalC1G2 = 1;

void writeGeneralDevice(llrp::Element& response) {
  llrp::Element& general = response.add(llrp::par::GeneralDeviceCapabilities);
  general.set("MaxNumberOfAntennaSupported", kAntennaCount)
      .set("CanSetAntennaProperties", 1)
      .set("HasUTCClockCapability", 1)
      .set("DeviceManufacturerName", kManufacturerName)
      .set("ModelName", kModelName)
      .setText("ReaderFirmwareVersion", kFirmwareVersion);
  // Indexes start at 1 and include kSensitivityEntries itself, so the table has exactly that many
  // entries.
  for (uint16_t index = 1; index <= kSensitivityEntries; ++index)
    general.add(llrp::par::ReceiveSensitivityTableEntry)
        .set("Index", index)
        .set("ReceiveSensitivityValue", uint16_t(sensitivityValueDb(index)));
  general.add(llrp::par::GPIOCapabilities).set("NumGPIs", kGpiCount).set("NumGPOs", kGpoCount);
  // ProtocolID is a list of bytes, here with a single entry, and each antenna gets the same list.
  const uint8_t protocols[] = {kProtocolEpcGlobalC1G2};
  for (uint16_t antenna = 1; antenna <= kAntennaCount; ++antenna)
    general.add(llrp::par::PerAntennaAirProtocol).set("AntennaID", antenna).setBytes("ProtocolID", protocols);
}

// Of the yes-or-no capabilities only event and report holding is offered. The timeout of 0 goes
// with the client request operations being unsupported. The limits come from named constants, not
// from literals here.
void writeLlrp(llrp::Element& response) {
  response.add(llrp::par::LLRPCapabilities)
      .set("CanDoRFSurvey", 0)
      .set("CanReportBufferFillWarning", 0)
      .set("SupportsClientRequestOpSpec", 0)
      .set("CanDoTagInventoryStateAwareSingulation", 0)
      .set("SupportsEventAndReportHolding", 1)
      .set("MaxNumPriorityLevelsSupported", kPriorityLevels)
      .set("ClientRequestOpSpecTimeout", 0)
      .set("MaxNumROSpecs", kMaxROSpecs)
      .set("MaxNumSpecsPerROSpec", kMaxSpecsPerROSpec)
      .set("MaxNumInventoryParameterSpecsPerAISpec", kMaxInventoryParameterSpecsPerAISpec)
      .set("MaxNumAccessSpecs", kMaxAccessSpecs)
      .set("MaxNumOpSpecsPerAccessSpec", kMaxOpSpecsPerAccessSpec);
}

void writeRegulatory(llrp::Element& response) {
  llrp::Element& regulatory = response.add(llrp::par::RegulatoryCapabilities);
  regulatory.set("CountryCode", kCountryCodeJapan).set("CommunicationsStandard", kCommunicationsStandardJapanArib);
  // The power levels, the frequencies and the RF modes all hang below this one band.
  llrp::Element& band = regulatory.add(llrp::par::UHFBandCapabilities);
  // Both ends are included, and the table starts at kMinPowerIndex. Values are in hundredths of a
  // dBm, so 3000 would mean 30 dBm.
  for (uint16_t index = kMinPowerIndex; index <= kMaxPowerIndex; ++index)
    band.add(llrp::par::TransmitPowerLevelTableEntry).set("Index", index).set("TransmitPowerValue", powerCentiDbm(index));
  llrp::Element& frequency = band.add(llrp::par::FrequencyInformation);
  // No hopping means that the channels belong in a FixedFrequencyTable, not in a hop table. Their
  // order counts, since LLRP names a channel by its one-based position in the list.
  frequency.set("Hopping", 0);
  frequency.add(llrp::par::FixedFrequencyTable)
      .setWords("Frequency", std::vector<uint32_t>(kChannelFrequenciesKHz.begin(), kChannelFrequenciesKHz.end()));
  llrp::Element& modes = band.add(llrp::par::C1G2UHFRFModeTable);
  // The DRValue flag is 1 for a divide ratio of 64/3 and 0 for 8. PIE is given in thousandths, so
  // 1500 means 1.5, and the Tari values in nanoseconds, so 6250 means 6.25 microseconds.
  for (const RfMode& mode : kRfModes)
    modes.add(llrp::par::C1G2UHFRFModeTableEntry)
        .set("ModeIdentifier", mode.identifier)
        .set("DRValue", mode.drIs64Over3)
        .set("EPCHAGTCConformance", 0)
        .set("MValue", mode.mValue)
        .set("ForwardLinkModulation", 0)
        .set("SpectralMaskIndicator", mode.spectralMask)
        .set("BDRValue", mode.bdrBps)
        .set("PIEValue", mode.pieThousandths)
        .set("MinTariValue", mode.minTariNs)
        .set("MaxTariValue", mode.maxTariNs)
        .set("StepTariValue", mode.stepTariNs);
}

// Block erase and block write are declined; the limit tells a client how many Select filters one
// query may carry.
void writeAirProtocol(llrp::Element& response) {
  response.add(llrp::par::C1G2LLRPCapabilities)
      .set("CanSupportBlockErase", 0)
      .set("CanSupportBlockWrite", 0)
      .set("MaxNumSelectFiltersPerQuery", kMaxSelectFiltersPerQuery);
}

}  // namespace

// Adds the requested groups to the response. The four tests are independent, so kAll passes each
// of them and writes the groups in this order, a value from 1 to 4 passes one, and a value above 4
// adds nothing.
void writeCapabilities(llrp::Element& response, uint8_t requestedData) {
  const bool all = requestedData == kAll;
  if (all || requestedData == kGeneralDevice) writeGeneralDevice(response);
  if (all || requestedData == kLlrp) writeLlrp(response);
  if (all || requestedData == kRegulatory) writeRegulatory(response);
  if (all || requestedData == kAirProtocol) writeAirProtocol(response);
}

}  // namespace sim

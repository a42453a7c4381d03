// The reader's configuration as SET_READER_CONFIG changes it and
// GET_READER_CONFIG shows it: per-antenna settings, the default report specs,
// event notification states, keepalive, GPIO and the hold flag, with the
// factory defaults. Also the conversions between these values and their LLRP
// parameters, shared with ROSpecs (which carry the same AntennaConfiguration
// and ROReportSpec parameters).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "llrp/element.h"
#include "sim/device.h"

namespace sim {

// One C1G2Filter with a state-unaware action (Gen-2 Select on the SL flag).
struct SelectFilter {
  uint8_t memoryBank = 1;
  uint16_t pointer = 0;
  std::vector<uint8_t> mask;
  uint16_t maskBits = 0;
  uint8_t truncate = 0;
  uint8_t action = 0;  // C1G2TagInventoryStateUnawareFilterAction Action
};

struct AntennaSetup {
  uint16_t receiverSensitivity = 1;
  uint16_t hopTableId = 0;
  uint16_t channelIndex = 1;
  uint16_t transmitPower = kMaxPowerIndex;
  bool tagInventoryStateAware = false;
  std::vector<SelectFilter> filters;
  uint16_t modeIndex = 2;
  uint16_t tari = 20000;
  uint8_t session = 1;
  uint16_t tagPopulation = 32;
  uint32_t tagTransitTime = 0;
};

struct ContentSelector {
  bool roSpecId = false;
  bool specIndex = false;
  bool inventoryParameterSpecId = false;
  bool antennaId = false;
  bool channelIndex = false;
  bool peakRssi = false;
  bool firstSeenTimestamp = false;
  bool lastSeenTimestamp = false;
  bool tagSeenCount = false;
  bool accessSpecId = false;
  bool crc = false;     // C1G2EPCMemorySelector EnableCRC
  bool pcBits = false;  // C1G2EPCMemorySelector EnablePCBits
};

enum ReportTrigger : uint8_t { kReportNone = 0, kReportEndOfAISpec = 1, kReportEndOfROSpec = 2 };

struct ReportSpec {
  uint8_t trigger = kReportEndOfROSpec;
  uint16_t n = 1;
  ContentSelector selector;
};

enum AccessReportTrigger : uint8_t { kAccessReportWithROReport = 0, kAccessReportEndOfAccessSpec = 1 };

// EventNotificationState EventType values.
enum EventType : uint16_t {
  kHoppingEvent = 0, kGpiEvent, kROSpecEvent, kReportBufferFillWarning, kReaderExceptionEvent,
  kRFSurveyEvent, kAISpecEvent, kAISpecEventWithDetails, kAntennaEvent, kEventTypeCount
};

struct ReaderConfig {
  std::array<AntennaSetup, kAntennaCount> antennas{};
  std::array<int16_t, kAntennaCount> antennaGain{};  // hundredths of dBi
  ReportSpec roReportSpec;
  uint8_t accessReportTrigger = kAccessReportWithROReport;
  std::array<bool, kEventTypeCount> eventEnabled{};
  uint8_t keepaliveType = 0;  // 0 Null, 1 Periodic
  uint32_t keepalivePeriodMs = 0;
  bool holdEventsAndReportsUponReconnect = false;
  std::array<bool, kGpiCount> gpiEnabled{};
  std::array<bool, kGpoCount> gpoData{};

  static ReaderConfig factoryDefault();
};

// Overlays the parts that an AntennaConfiguration carries onto setup.
void applyAntennaConfiguration(AntennaSetup& setup, const llrp::Element& antennaConfiguration);
void writeAntennaConfiguration(llrp::Element& parent, uint16_t antennaId, const AntennaSetup& setup);

ReportSpec parseReportSpec(const llrp::Element& roReportSpec);
void writeReportSpec(llrp::Element& parent, const ReportSpec& spec);

// What GET_READER_CONFIG asks for.
struct ConfigQuery {
  uint8_t requestedData = 0;  // 0 All
  uint16_t antennaId = 0;     // 0 all antennas
  uint16_t gpiPortNum = 0;    // 0 all ports
  uint16_t gpoPortNum = 0;
};

// Appends the configuration parameters that query selects to a
// GET_READER_CONFIG_RESPONSE (after its LLRPStatus).
void writeReaderConfig(llrp::Element& response, const ReaderConfig& config, const ConfigQuery& query,
                       const std::array<bool, kAntennaCount>& antennaConnected, uint32_t configStateValue);

// Applies the parameters of a SET_READER_CONFIG that has passed validation.
void applyReaderConfig(ReaderConfig& config, const llrp::Element& request);

// The reader's Identification: a made-up EUI-64 of the simulated device.
inline constexpr std::array<uint8_t, 8> kReaderId = {0x02, 0x56, 0x4C, 0xFF, 0xFE, 0x53, 0x49, 0x4D};

}  // namespace sim

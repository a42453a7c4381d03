// What the simulated reader is: four antennas, its transmit power table, the
// Japanese fixed channels, its C1G2 modes, receive sensitivity table, GPIO
// ports and spec limits. Capabilities, configuration checks and the RF model
// all read these numbers from here, so they always agree.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

inline constexpr uint16_t kAntennaCount = 4;

// Transmit power: index 1 is 10.00 dBm, each step a quarter dBm, 81 is 30.00.
inline constexpr uint16_t kMinPowerIndex = 1;
inline constexpr uint16_t kMaxPowerIndex = 81;
inline constexpr int kMinPowerCentiDbm = 1000;
inline constexpr int kPowerStepCentiDbm = 25;
inline constexpr int powerCentiDbm(uint16_t index) {
  return kMinPowerCentiDbm + (index - kMinPowerIndex) * kPowerStepCentiDbm;
}
inline constexpr double powerDbm(uint16_t index) { return powerCentiDbm(index) / 100.0; }

// Japan, fixed frequencies (no hopping); channel index 1 to 4.
inline constexpr uint16_t kCountryCodeJapan = 392;
inline constexpr uint16_t kCommunicationsStandardJapanArib = 6;  // Japan_ARIB_STD_T89
inline constexpr std::array<uint32_t, 4> kChannelFrequenciesKHz = {916800, 918000, 919200, 920400};
inline constexpr uint16_t kChannelCount = kChannelFrequenciesKHz.size();

// C1G2 RF modes; the mode identifier doubles as the ModeIndex of C1G2RFControl.
struct RfMode {
  uint32_t identifier;
  bool drIs64Over3;
  uint8_t mValue;           // 0 FM0, 1 M2, 2 M4, 3 M8
  uint8_t spectralMask;     // 1 SI, 2 MI, 3 DI
  uint32_t bdrBps;
  uint32_t pieThousandths;  // PIE ratio x 1000
  uint32_t minTariNs;
  uint32_t maxTariNs;
  uint32_t stepTariNs;
};
inline constexpr std::array<RfMode, 4> kRfModes = {{
    {0, true, 0, 1, 640000, 1500, 6250, 6250, 0},     // max throughput
    {1, true, 1, 2, 160000, 2000, 12500, 12500, 0},   // hybrid
    {2, true, 2, 3, 62500, 2000, 20000, 25000, 5000},  // dense reader M4
    {3, true, 3, 3, 20000, 2000, 25000, 25000, 0},    // dense reader M8
}};
inline const RfMode* findRfMode(uint32_t identifier) {
  for (const RfMode& mode : kRfModes)
    if (mode.identifier == identifier) return &mode;
  return nullptr;
}

// Receive sensitivity: index 1 is the most sensitive; each step gives up 3 dB.
inline constexpr uint16_t kSensitivityEntries = 11;
inline constexpr int kSensitivityStepDb = 3;
inline constexpr int kBestSensitivityDbm = -80;
inline constexpr int sensitivityValueDb(uint16_t index) { return (index - 1) * kSensitivityStepDb; }
inline constexpr int sensitivityThresholdDbm(uint16_t index) {
  return kBestSensitivityDbm + sensitivityValueDb(index);
}

inline constexpr uint16_t kGpiCount = 2;
inline constexpr uint16_t kGpoCount = 2;

// Spec limits announced in LLRPCapabilities.
inline constexpr uint8_t kPriorityLevels = 8;  // Priority 0 to 7
inline constexpr uint32_t kMaxROSpecs = 32;
inline constexpr uint32_t kMaxSpecsPerROSpec = 8;
inline constexpr uint32_t kMaxInventoryParameterSpecsPerAISpec = 4;
inline constexpr uint32_t kMaxAccessSpecs = 64;
inline constexpr uint32_t kMaxOpSpecsPerAccessSpec = 8;
inline constexpr uint16_t kMaxSelectFiltersPerQuery = 2;

inline constexpr uint32_t kManufacturerName = 0x00FACE;  // IANA-style enterprise number of the simulator
inline constexpr uint32_t kModelName = 4;
inline constexpr const char* kFirmwareVersion = "veltrane-sim 1.0.0";

}  // namespace sim

// The value records of the reader session: antenna settings, the reader's
// configuration as read at connect time, tag records, access results and the
// reason of a failed operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kAntennaCount = 4;

// Antenna use, power and channel for the next inventory ROSpec.
struct AntennaSettings {
  int32_t useAntenna[kAntennaCount] = {1, 1, 1, 1};  // in use when exactly 1
  uint16_t transmitPower[kAntennaCount] = {};        // index = 4 x dBm - 39
  uint16_t channelIndex = 0;
};

// One AntennaConfiguration as the reader reported it.
struct AntennaConfigRecord {
  uint16_t antennaId = 0;
  uint8_t stateAware = 0;
  uint16_t modeIndex = 0;
  uint16_t tari = 0;
  uint8_t sessionNumber = 0;
  uint16_t population = 0;
  uint32_t transitTime = 0;
};

// One AntennaProperties parameter as the reader reported it.
struct AntennaPropertyRecord {
  uint16_t antennaId = 0;
  uint8_t connected = 0;
};

// Only ever appended to: each successful read of the configuration adds the
// reader's entries after those already there.
struct ReaderConfig {
  uint32_t roReportTrigger = 0;
  uint16_t readerReportN = 0;
  std::vector<AntennaConfigRecord> antennaConfigs;
  std::vector<AntennaPropertyRecord> antennaProperties;
};

// One row of the inventory: one per distinct EPC text.
struct TagRecord {
  std::string epcText;
  int32_t peakRssi = 0;
  int32_t antennaId = 0;
  int32_t readCount = 1;
  // The first and the latest read of the tag: the reader's times where its
  // reports carry them (the flags say so), else when this computer received
  // the report.
  std::chrono::system_clock::time_point firstSeen{};
  std::chrono::system_clock::time_point lastSeen{};
  bool firstSeenByReader = false;
  bool lastSeenByReader = false;
  // The EPC's length in bits as the reader gave it; 0 when the report had no
  // EPC the list could show.
  uint16_t epcBitCount = 0;
};

// What the reader says of itself (GET_READER_CAPABILITIES). Parts the
// reader leaves out stay empty or 0; hasRegulatory tells whether it named a
// region at all.
struct ReaderCapabilities {
  struct PowerLevel {
    uint16_t index = 0;
    int16_t centiDbm = 0;  // hundredths of a dBm
  };
  uint32_t manufacturerNumber = 0;  // IANA private enterprise number
  uint32_t modelNumber = 0;
  std::string firmwareVersion;
  uint16_t antennaCount = 0;
  bool hasRegulatory = false;
  uint16_t countryCode = 0;  // ISO 3166 numeric
  uint16_t communicationsStandard = 0;
  std::vector<PowerLevel> powerLevels;
  bool hopping = false;
  std::vector<uint32_t> frequenciesKhz;  // the fixed table, or the hop tables one after another
};

struct ReadResult {
  int32_t resultCode = 0;  // 0: Success
  std::vector<uint16_t> readData;
};

struct WriteResult {
  int32_t resultCode = 0;  // 0: Success
};

// Why an LLRP operation failed: its name ("enableROSpec") and, in words, the
// reader's status or the link's reason.
struct OperationFailure {
  std::string operation;
  std::string reason;
};

// The value records of the reader session: antenna settings, the reader's
// configuration as read at connect time, tag records, access results and the
// reason of a failed operation.
#pragma once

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

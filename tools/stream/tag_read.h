// One tag read as the stream carries it from the inventory worker to the
// output: the values of one TagReportData, taken out of the element at once
// so the report can go, and small enough to keep a million of in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "llrp/element.h"

namespace stream {

struct TagRead {
  uint64_t seq = 0;        // the process's count of reads, from 1
  int64_t timeMicros = 0;  // UTC, microseconds since 1970
  std::string epc;         // the EPC's bytes (a 96-bit EPC stays within the string itself)
  uint16_t antenna = 0;    // 0 when the report has no AntennaID
  int8_t rssi = 0;         // dBm; 0 when the report has no PeakRSSI
  std::chrono::steady_clock::time_point queuedAt{};  // when the read pipe took it
};

// The read in a TagReportData, not yet numbered. The time is the reader's
// FirstSeenTimestampUTC when the report has one, else receiptMicros.
TagRead tagReadOf(const llrp::Element& tagReportData, int64_t receiptMicros);

// The current UTC time in microseconds.
int64_t utcMicrosNow();

}  // namespace stream

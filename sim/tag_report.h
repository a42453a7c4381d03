// Tag reads on their way to RO_ACCESS_REPORTs: one read as the engine makes
// it, the accumulation of reads into TagReportData the way LLRP aggregates
// them (one entry per EPC and per value of every identifying field that the
// content selector enables, with peak RSSI, first/last seen and seen count),
// and the building of the report messages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "llrp/element.h"
#include "sim/reader_config.h"

namespace sim {

// The outcome of one OpSpec on one tag.
struct OpResult {
  uint16_t resultType = 0;  // C1G2ReadOpSpecResult, C1G2WriteOpSpecResult, ...
  uint8_t result = 0;
  uint16_t opSpecId = 0;
  std::vector<uint16_t> readData;
  uint16_t wordsWritten = 0;
};

struct TagRead {
  std::vector<uint8_t> epc;
  uint16_t pc = 0;
  uint16_t crc = 0;
  uint32_t roSpecId = 0;
  uint16_t specIndex = 0;
  uint16_t inventoryParameterSpecId = 0;
  uint16_t antennaId = 0;
  uint16_t channelIndex = 0;
  int8_t rssi = 0;
  uint64_t utcMicros = 0;
  uint32_t accessSpecId = 0;
  std::vector<OpResult> opResults;
};

struct ReportEntry {
  TagRead read;  // the first read, with the peak RSSI
  ContentSelector selector;
  uint64_t lastSeenMicros = 0;
  uint32_t seenCount = 0;
};

class ReportBuffer {
public:
  // Adds a read; true when it made a new entry. Reads that carry access
  // results always make an entry of their own.
  bool add(const TagRead& read, const ContentSelector& selector);
  size_t size() const { return entries_.size(); }
  std::vector<ReportEntry> take();

private:
  std::vector<ReportEntry> entries_;
  std::map<std::string, size_t> index_;
};

void writeTagReportData(llrp::Element& report, const ReportEntry& entry);

// A source of new RO_ACCESS_REPORT messages (the reader numbers them).
using ReportFactory = std::function<std::unique_ptr<llrp::Message>()>;

// The entries as RO_ACCESS_REPORTs, split so that none grows past what a
// client's 32 KiB receive buffer holds.
std::vector<std::unique_ptr<llrp::Message>> buildReports(const std::vector<ReportEntry>& entries,
                                                         const ReportFactory& newReport);

inline constexpr size_t kMaxTagReportsPerMessage = 200;

}  // namespace sim

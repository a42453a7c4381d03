// Aggregation of tag reads and the TagReportData parameter.
#include "sim/tag_report.h"

#include <algorithm>
#include <utility>

#include "llrp/type_numbers.h"

namespace sim {

namespace par = llrp::par;

namespace {

// Merges repeated reads of a tag into entries and turns the entries into report messages.
// ReportBuffer::add finds the entry for a read through a key built from the EPC and the enabled
// fields; take hands over the entries and starts afresh; buildReports writes them out in order
// through writeTagReportData. Each entry carries its own copy of the selector, which later decides
// the optional parameters written for it. The index holds positions in the entry list, so the two
// must change together.
constexpr size_t kEpc96Bytes = 12;
constexpr uint32_t kMaxTagSeenCount = 0xFFFF;

void appendNumber(std::string& key, uint64_t value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A disabled field goes in as 0, so reads differing only there merge: with antennaId off, reads at
// antennas 1 and 2 become one entry seen twice. Each number takes eight bytes, which keeps
// neighbouring fields from running together.
std::string keyOf(const TagRead& read, const ContentSelector& selector) {
  std::string key(read.epc.begin(), read.epc.end());
  appendNumber(key, read.epc.size());
  appendNumber(key, selector.antennaId ? read.antennaId : 0);
  appendNumber(key, selector.channelIndex ? read.channelIndex : 0);
  appendNumber(key, selector.roSpecId ? read.roSpecId : 0);
  appendNumber(key, selector.specIndex ? read.specIndex : 0);
  appendNumber(key, selector.inventoryParameterSpecId ? read.inventoryParameterSpecId : 0);
  appendNumber(key, selector.accessSpecId ? read.accessSpecId : 0);
  return key;
}

void writeOpResult(llrp::Element& data, const OpResult& op) {
  llrp::Element& result = data.add(op.resultType);
  // Result types other than read and write carry these two fields alone.
  result.set("Result", op.result).set("OpSpecID", op.opSpecId);
  if (op.resultType == par::C1G2ReadOpSpecResult) result.setWords("ReadData", op.readData);
  if (op.resultType == par::C1G2WriteOpSpecResult) result.set("NumWordsWritten", op.wordsWritten);
}

}  // namespace

bool ReportBuffer::add(const TagRead& read, const ContentSelector& selector) {
  // A read with access results is not indexed either, so later plain reads never merge into it.
  if (read.opResults.empty()) {
    // The position stored is the one the push_back below will fill, so nothing may be added to the
    // list in between.
    const auto [it, inserted] = index_.try_emplace(keyOf(read, selector), entries_.size());
    if (!inserted) {
      ReportEntry& entry = entries_[it->second];
      // The strongest value wins: -60 replaces -70. Other fields, such as the PC and the first
      // timestamp, stay those of the first read.
      if (read.rssi > entry.read.rssi) entry.read.rssi = read.rssi;
      entry.lastSeenMicros = read.utcMicros;
      // The count stops at 65535 instead of growing past 16 bits.
      entry.seenCount = std::min(entry.seenCount + 1, kMaxTagSeenCount);
      return false;
    }
  }
  entries_.push_back({read, selector, read.utcMicros, 1});
  return true;
}

std::vector<ReportEntry> ReportBuffer::take() {
  // Positions left in the index would point past the end of the emptied list.
  index_.clear();
  return std::exchange(entries_, {});
}

void writeTagReportData(llrp::Element& report, const ReportEntry& entry) {
  const TagRead& read = entry.read;
  const ContentSelector& s = entry.selector;
  llrp::Element& data = report.add(par::TagReportData);
  if (read.epc.size() == kEpc96Bytes) data.add(par::EPC_96).setBytes("EPC", read.epc);
  else data.add(par::EPCData).setBytes("EPC", read.epc);
  if (s.roSpecId) data.add(par::ROSpecID).set("ROSpecID", read.roSpecId);
  if (s.specIndex) data.add(par::SpecIndex).set("SpecIndex", read.specIndex);
  if (s.inventoryParameterSpecId)
    data.add(par::InventoryParameterSpecID).set("InventoryParameterSpecID", read.inventoryParameterSpecId);
  if (s.antennaId) data.add(par::AntennaID).set("AntennaID", read.antennaId);
  // Sign-extended, so -60 keeps 0xC4 as its low byte.
  if (s.peakRssi) data.add(par::PeakRSSI).set("PeakRSSI", uint64_t(int64_t(read.rssi)));
  if (s.channelIndex) data.add(par::ChannelIndex).set("ChannelIndex", read.channelIndex);
  if (s.firstSeenTimestamp) data.add(par::FirstSeenTimestampUTC).set("Microseconds", read.utcMicros);
  if (s.lastSeenTimestamp) data.add(par::LastSeenTimestampUTC).set("Microseconds", entry.lastSeenMicros);
  if (s.tagSeenCount) data.add(par::TagSeenCount).set("TagCount", entry.seenCount);
  if (s.pcBits) data.add(par::C1G2_PC).set("PC_Bits", read.pc);
  if (s.crc) data.add(par::C1G2_CRC).set("CRC", read.crc);
  if (s.accessSpecId) data.add(par::AccessSpecID).set("AccessSpecID", read.accessSpecId);
  for (const OpResult& op : read.opResults) writeOpResult(data, op);
}

std::vector<std::unique_ptr<llrp::Message>> buildReports(const std::vector<ReportEntry>& entries,
                                                         const ReportFactory& newReport) {
  std::vector<std::unique_ptr<llrp::Message>> reports;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Index 0 starts the first message, so back() is valid below; 450 entries give messages of
    // 200, 200 and 50, and no entries give none.
    if (i % kMaxTagReportsPerMessage == 0) reports.push_back(newReport());
    writeTagReportData(*reports.back(), entries[i]);
  }
  return reports;
}

}  // namespace sim

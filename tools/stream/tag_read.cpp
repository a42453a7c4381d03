// Taking a read out of a TagReportData: EPC_96 or EPCData, AntennaID,
// PeakRSSI and FirstSeenTimestampUTC.
#include "stream/tag_read.h"

#include <algorithm>
#include <chrono>

#include "llrp/type_numbers.h"

namespace stream {
namespace {

// EPC_96 wins when both parameters are present; with neither, the result is an empty string and
// the read still goes on.
std::string epcBytesOf(const llrp::Element& tagReportData) {
  if (const llrp::Element* epc96 = tagReportData.child(llrp::par::EPC_96)) {
    std::span<const uint8_t> bytes = epc96->bytes("EPC");
    return std::string(bytes.begin(), bytes.end());
  }
  if (const llrp::Element* epcData = tagReportData.child(llrp::par::EPCData)) {
    std::span<const uint8_t> bytes = epcData->bytes("EPC");
    // The count is in bits, so a partly filled last byte is rounded up: 98 bits give (98 + 7) / 8
    // = 13 bytes. The min matters because first() past the span's end is undefined.
    bytes = bytes.first(std::min<size_t>(bytes.size(), (epcData->bitCount("EPC") + 7u) / 8u));
    return std::string(bytes.begin(), bytes.end());
  }
  return {};
}

}  // namespace

TagRead tagReadOf(const llrp::Element& tagReportData, int64_t receiptMicros) {
  TagRead read;
  read.epc = epcBytesOf(tagReportData);
  if (const llrp::Element* antenna = tagReportData.child(llrp::par::AntennaID))
    read.antenna = static_cast<uint16_t>(antenna->get("AntennaID"));
  if (const llrp::Element* rssi = tagReportData.child(llrp::par::PeakRSSI))
    read.rssi = static_cast<int8_t>(rssi->getSigned("PeakRSSI"));
  const llrp::Element* firstSeen = tagReportData.child(llrp::par::FirstSeenTimestampUTC);
  // No conversion happens here, so receiptMicros must also be microseconds since 1970.
  read.timeMicros = firstSeen ? static_cast<int64_t>(firstSeen->get("Microseconds")) : receiptMicros;
  return read;
}

int64_t utcMicrosNow() {
  using namespace std::chrono;
  // system_clock can step backwards when the clock is adjusted, so differences between these
  // values are not reliable durations.
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace stream

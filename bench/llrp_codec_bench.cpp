// Decoding and encoding speed of the LLRP kit on the message a busy reader
// sends most: an RO_ACCESS_REPORT of 100 TagReportData. Reported as
// TagReportData per second.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "llrp/codec.h"
#include "llrp/type_numbers.h"

namespace {

// Builds a synthetic report and times the codec on it in both directions. Each benchmark prepares
// its input before the timed loop, the decoder's bytes coming from the kit's own encoder, and all
// of them share one registry. The benchmark argument is the EPC length in bits, which also picks
// the parameter type that carries it.
constexpr int kTagsPerReport = 100;

// Built on the first call and kept for the whole run; a null result aborts, since nothing here can
// run without it.
const llrp::TypeRegistry& registry() {
  static const auto instance = llrp::TypeRegistry::createCore();
  if (!instance) std::abort();
  return *instance;
}

// epcBits 96 gives EPC_96 parameters, anything else EPCData of that length.
std::unique_ptr<llrp::Message> buildReport(int epcBits) {
  auto report = llrp::Message::create(registry(), llrp::msg::RO_ACCESS_REPORT, 0);
  for (int i = 0; i < kTagsPerReport; ++i) {
    // Rounds up to whole bytes: 96 bits take 12, 128 take 16.
    std::vector<uint8_t> epc(static_cast<size_t>((epcBits + 7) / 8));
    // The cast wraps modulo 256 (i = 40 starts at 280 - 256 = 24), yet the first byte still
    // differs between all 100 tags.
    for (size_t b = 0; b < epc.size(); ++b) epc[b] = static_cast<uint8_t>(i * 7 + b);
    llrp::Element& tag = report->add(llrp::par::TagReportData);
    if (epcBits == 96) {
      tag.add(llrp::par::EPC_96).setBytes("EPC", epc);
    } else {
      tag.add(llrp::par::EPCData).setBits("EPC", epc, static_cast<uint16_t>(epcBits));
    }
    tag.add(llrp::par::AntennaID).set("AntennaID", static_cast<uint64_t>(1 + i % 4));
    // Runs from -40 to -69; widening through int64_t keeps the two's complement bits, so the low
    // byte of -40 is 0xD8.
    tag.add(llrp::par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(static_cast<int64_t>(-40 - i % 30)));
    tag.add(llrp::par::ChannelIndex).set("ChannelIndex", 1);
    tag.add(llrp::par::FirstSeenTimestampUTC).set("Microseconds", 1700000000000000ULL + static_cast<uint64_t>(i));
    tag.add(llrp::par::AccessSpecID).set("AccessSpecID", 0);
  }
  return report;
}

void BM_DecodeROAccessReport(benchmark::State& state) {
  std::vector<uint8_t> bytes = llrp::encodeToBytes(*buildReport(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    llrp::FrameDecoder decoder(registry(), bytes.data(), bytes.size());
    // The message is freed at the end of each pass, so the time includes destroying the tree as
    // well as building it.
    std::unique_ptr<llrp::Message> message = decoder.decodeMessage();
    if (!message) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(message.get());
  }
  state.SetItemsProcessed(state.iterations() * kTagsPerReport);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeROAccessReport)->ArgName("epcBits")->Arg(96)->Arg(128);

void BM_EncodeROAccessReport(benchmark::State& state) {
  std::unique_ptr<llrp::Message> report = buildReport(static_cast<int>(state.range(0)));
  // Allocated once and overwritten by each pass; it must hold the whole encoded report.
  std::vector<uint8_t> buffer(32768);
  for (auto _ : state) {
    llrp::FrameEncoder encoder(buffer.data(), buffer.size());
    if (encoder.encode(*report) != 0) {
      state.SkipWithError("encode failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kTagsPerReport);
}
BENCHMARK(BM_EncodeROAccessReport)->ArgName("epcBits")->Arg(96)->Arg(128);

}  // namespace

BENCHMARK_MAIN();

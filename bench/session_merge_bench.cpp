// The cost of merging tag reports into the session's tag records: per
// TagReportData with 1,000 and with 100,000 distinct tags already known (the
// two should cost about the same), and a whole inventory of 100,000
// distinct 96-bit EPCs.
#include <benchmark/benchmark.h>

#include "llrp/type_numbers.h"
#include "session/report_monitor.h"
#include "session/session.h"

namespace {

// One report with a TagReportData for each of count distinct EPCs.
std::unique_ptr<llrp::Message> reportOfDistinctTags(const llrp::TypeRegistry& registry, int64_t count) {
  auto report = llrp::Message::create(registry, llrp::msg::RO_ACCESS_REPORT);
  for (int64_t i = 0; i < count; ++i) {
    std::vector<uint8_t> epc = {0x30, 0x00, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0, 0};
    for (int b = 0; b < 4; ++b) epc[11 - b] = static_cast<uint8_t>(i >> (8 * b));
    llrp::Element& data = report->add(llrp::par::TagReportData);
    data.add(llrp::par::EPC_96).setBytes("EPC", epc);
    data.add(llrp::par::AntennaID).set("AntennaID", 1 + i % 4);
    data.add(llrp::par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-40 - i % 30));
  }
  return report;
}

void mergeAll(CReaderSession* session, const llrp::Message& report) {
  report.forEach(llrp::par::TagReportData,
                 [&](const llrp::Element& data) { handleTagReportData(session, data); });
}

// Each iteration merges one TagReportData of a tag already among `known`.
void BM_MergeKnownTag(benchmark::State& state) {
  CReaderSession* session = CReaderSession::GetInstance();
  session->ClearTagRecords();
  auto report = reportOfDistinctTags(*session->typeRegistry, state.range(0));
  mergeAll(session, *report);
  std::span<llrp::Element* const> tags = report->children();
  size_t next = 0;
  for (auto _ : state) {
    handleTagReportData(session, *tags[next]);
    next = (next + 7919) % tags.size();
  }
  state.SetItemsProcessed(state.iterations());
  session->ClearTagRecords();
}
BENCHMARK(BM_MergeKnownTag)->Arg(1000)->Arg(100000);

// Each iteration takes in a whole inventory of distinct tags from empty.
void BM_MergeDistinctInventory(benchmark::State& state) {
  CReaderSession* session = CReaderSession::GetInstance();
  auto report = reportOfDistinctTags(*session->typeRegistry, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    session->ClearTagRecords();
    state.ResumeTiming();
    mergeAll(session, *report);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  session->ClearTagRecords();
}
BENCHMARK(BM_MergeDistinctInventory)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  {
    std::lock_guard<std::mutex> hold(CReaderSession::GetInstance()->stateLock);
    CReaderSession::GetInstance()->inventoryState = kNoWorker;
  }
  CReaderSession::DestroyInstance();
  return 0;
}

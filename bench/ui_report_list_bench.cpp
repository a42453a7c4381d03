// The inventory list's rebuild: swapping in a snapshot of 10,000 or 100,000
// tag rows and letting the list draw, as the 500 ms refresh does.
#include "ui/report_list_qt.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class TagRows : public ui::ReportRows {
 public:
  explicit TagRows(int rows) : rows_(rows) {}
  int rowCount() const override { return rows_; }
  std::string cell(int row, int column) const override {
    char text[32];
    switch (column) {
      case 0:
        std::snprintf(text, sizeof text, "%03d", row + 1);
        return text;
      case 1:
        std::snprintf(text, sizeof text, "3000 1234 5678 9ABC DEF0 %04X", row & 0xFFFF);
        return text;
      default:
        return std::to_string(row % 97);
    }
  }

 private:
  int rows_;
};

void BM_ReportListRebuild(benchmark::State& state) {
  ui::QtReportList list(nullptr);
  for (const char* header : {"No", "EPC", "RSSI", "AntennaID", "回数"}) list.insertColumn(header, 100);
  list.resize(770, 300);
  list.show();
  const int rows = int(state.range(0));
  for (auto _ : state) {
    list.setRows(std::make_unique<TagRows>(rows));
    QCoreApplication::processEvents();  // layout and paint of the rows on screen
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReportListRebuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

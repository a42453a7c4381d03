// The inventory list's rebuild through the dialog layer, on whichever
// toolkit the program is built for: a dialog of one report list, as large as
// the inventory window's, swaps in a snapshot of 10,000 or 100,000 tag rows
// and draws the list at once, as the 500 ms refresh does, while the dialog
// runs modally on screen. The counter cells_drawn (cells formatted per
// rebuild) shows that each toolkit drew the rows on screen and no more.
#include "ui/application_setup.h"
#include "ui/dialog_base.h"
#include "ui/report_list.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kListId = 100;

ui::DialogTemplate listDialogTemplate() {
  return {
      .id = 990,
      .caption = "list refresh",
      .width = 400,
      .height = 175,
      .font = {"MS Shell Dlg", 10},
      .controls = {{.id = kListId, .kind = ui::ControlKind::ReportList, .rect = {7, 7, 385, 161}}},
  };
}

class TagRows : public ui::ReportRows {
 public:
  TagRows(int rows, long* cellsFormatted) : rows_(rows), cellsFormatted_(cellsFormatted) {}
  int rowCount() const override { return rows_; }
  std::string cell(int row, int column) const override {
    ++*cellsFormatted_;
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
  long* cellsFormatted_;
};

// The dialog, run modally so that the toolkit shows it on screen first. Its
// timer draws the list until the list draws rows (the toolkit may take a
// while to put a window on screen), within a generous bound; then it runs
// the measurement and ends the dialog, with kIdOk when the list drew.
class ListRefreshDialog : public ui::CDialogBase {
 public:
  ListRefreshDialog(const ui::DialogTemplate* dialogTemplate, const long* cellsFormatted,
                    std::function<void(ListRefreshDialog&)> measure)
      : CDialogBase(dialogTemplate), cellsFormatted_(cellsFormatted), measure_(std::move(measure)) {}

  std::unique_ptr<TagRows> probeRows;

 protected:
  void OnInitDialog() override {
    ui::CReportList* list = ReportList(kListId);
    for (const char* header : {"No", "EPC", "RSSI", "AntennaID", "回数"}) list->insertColumn(header, 100);
    list->setRows(std::move(probeRows));
    SetTimer(kDrawnTimerId, 10);
  }
  void OnTimer(int id) override {
    RedrawItemNow(kListId);
    if (*cellsFormatted_ == 0 && ++ticks_ < kMostTicks) return;
    KillTimer(id);
    if (*cellsFormatted_ == 0) {
      EndDialog(ui::kIdCancel);
      return;
    }
    measure_(*this);
    EndDialog(ui::kIdOk);
  }

 private:
  static constexpr int kDrawnTimerId = 1;
  static constexpr int kMostTicks = 1000;  // ten seconds and more
  const long* cellsFormatted_;
  std::function<void(ListRefreshDialog&)> measure_;
  int ticks_ = 0;
};

void BM_ReportListRebuild(benchmark::State& state) {
  ui::ApplicationSetup setup{ui::UiLanguage::Japanese, ""};
  const ui::DialogTemplate dialogTemplate = listDialogTemplate();
  const int rows = int(state.range(0));
  long cellsFormatted = 0;
  long cellsMeasured = 0;
  ListRefreshDialog dialog(&dialogTemplate, &cellsFormatted, [&](ListRefreshDialog& shown) {
    ui::CReportList* list = shown.ReportList(kListId);
    for (auto _ : state) {
      list->setRows(std::make_unique<TagRows>(rows, &cellsMeasured));
      shown.RedrawItemNow(kListId);
    }
  });
  dialog.probeRows = std::make_unique<TagRows>(rows, &cellsFormatted);
  if (dialog.DoModal() != ui::kIdOk) {
    state.SkipWithError("the list drew no rows");
    return;
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["cells_drawn"] = benchmark::Counter(double(cellsMeasured) / double(state.iterations()));
}
BENCHMARK(BM_ReportListRebuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

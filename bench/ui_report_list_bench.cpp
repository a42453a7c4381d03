// The inventory list's rebuild through the dialog layer, on whichever
// toolkit the program is built for: a dialog of one report list, as large as
// the inventory window's, swaps in a snapshot of 10,000 or 100,000 tag rows
// and draws the list at once, as the 500 ms refresh does, while the dialog
// runs modally on screen. The counter cells_drawn (cells formatted per
// rebuild) shows that each toolkit drew the rows on screen and no more; a
// run in which the list drew nothing fails.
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

// The dialog, run modally so that the toolkit shows it on screen first;
// its first timer runs the measurement, then ends the dialog.
class ListRefreshDialog : public ui::CDialogBase {
 public:
  ListRefreshDialog(const ui::DialogTemplate* dialogTemplate, std::function<void(ListRefreshDialog&)> measure)
      : CDialogBase(dialogTemplate), measure_(std::move(measure)) {}

 protected:
  void OnInitDialog() override {
    for (const char* header : {"No", "EPC", "RSSI", "AntennaID", "回数"}) ReportList(kListId)->insertColumn(header, 100);
    SetTimer(kStartTimerId, 1);
  }
  void OnTimer(int id) override {
    KillTimer(id);
    measure_(*this);
    EndDialog(ui::kIdOk);
  }

 private:
  static constexpr int kStartTimerId = 1;
  std::function<void(ListRefreshDialog&)> measure_;
};

void BM_ReportListRebuild(benchmark::State& state) {
  ui::ApplicationSetup setup{ui::UiLanguage::Japanese, ""};
  const ui::DialogTemplate dialogTemplate = listDialogTemplate();
  const int rows = int(state.range(0));
  long cellsFormatted = 0;
  ListRefreshDialog dialog(&dialogTemplate, [&](ListRefreshDialog& shown) {
    ui::CReportList* list = shown.ReportList(kListId);
    for (auto _ : state) {
      list->setRows(std::make_unique<TagRows>(rows, &cellsFormatted));
      shown.RedrawItemNow(kListId);
    }
  });
  if (dialog.DoModal() != ui::kIdOk) {
    state.SkipWithError("the dialog did not run");
    return;
  }
  if (cellsFormatted == 0) {
    state.SkipWithError("the list drew no rows");
    return;
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["cells_drawn"] = benchmark::Counter(double(cellsFormatted) / double(state.iterations()));
}
BENCHMARK(BM_ReportListRebuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The inventory window's 500 ms refresh with 10,000 and 100,000 tag records:
// the snapshot taken under the tag list lock, swapped into the list as its
// row source (a model reset), the count field set and the rows on screen
// painted. The copy of the records is measured on its own as well.
#include "dialogs/main_dlg.h"
#include "session/session.h"
#include "ui/dialog_window_qt.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <mutex>

namespace {

constexpr int kRefreshTimerId = 1225;

// The inventory window with its refresh timer's handler at hand.
class RefreshingWindow : public CMainDlg {
 public:
  using CMainDlg::CMainDlg;
  void refresh() { OnTimer(kRefreshTimerId); }
};

void fillTagRecords(CReaderSession* session, int64_t count) {
  std::lock_guard<std::mutex> hold(session->tagListLock);
  session->tagRecords.clear();
  for (int64_t i = 0; i < count; ++i) {
    char epc[40];
    std::snprintf(epc, sizeof epc, "3000 1234 5678 9ABC %04X %04X", unsigned(i >> 16) & 0xFFFF, unsigned(i) & 0xFFFF);
    session->tagRecords.merge(TagRecord{epc, int32_t(-40 - i % 30), int32_t(1 + i % 4), int32_t(1 + i % 50)});
  }
}

void BM_InventoryListRefresh(benchmark::State& state) {
  CReaderSession* session = CReaderSession::GetInstance();
  fillTagRecords(session, state.range(0));
  {
    ui::CDialogBase owner(nullptr);
    RefreshingWindow window(&owner);
    window.Create();
    ui::qtWindow(window)->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
      window.refresh();
      QCoreApplication::processEvents();  // layout and paint of the rows on screen
    }
    window.DestroyWindow();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CReaderSession::DestroyInstance();
}
BENCHMARK(BM_InventoryListRefresh)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CopyTagRecords(benchmark::State& state) {
  CReaderSession* session = CReaderSession::GetInstance();
  fillTagRecords(session, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(session->CopyTagRecords());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CReaderSession::DestroyInstance();
}
BENCHMARK(BM_CopyTagRecords)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

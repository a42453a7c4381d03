// CMainDlg: the inventory window (template 129), created modeless by the
// connection dialog after a successful connect. It starts and stops
// inventories on the session's worker, rebuilds its tag list from a snapshot
// of the tag records every 500 ms, stops by itself after a period, counts,
// clears and sorts the list, and closing it closes the connection dialog and
// with it the application. It talks to the reader only through the session.
// Beside that: live figures under the list (total reads, reads per second,
// elapsed time), and a context menu that saves the list as CSV (also
// Ctrl+S) and shows what the reader says of itself.
#pragma once

#include "dialogs/inventory_figures.h"
#include "dialogs/store_management_dlg.h"
#include "dialogs/tag_list_rows.h"
#include "session/records.h"
#include "ui/dialog_base.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CReaderSession;

namespace ui {
class CReportList;
}  // namespace ui

class CMainDlg : public ui::CDialogBase {
 public:
  // ownerWindow, the connection dialog, owns this window and gets its close request.
  explicit CMainDlg(ui::CDialogBase* ownerWindow);
  ~CMainDlg() override;

  // The session's reader configuration as it stood right after the connect.
  void SetReaderConfig(const ReaderConfig& config) { readerConfig_ = config; }

  // Starts the watch over the link: a link found lost, or with keepaliveMs
  // above 0 a reader silent for three of its keepalive periods, is said
  // once, the inventory stopped. Until a start the window also answers the
  // reader's keepalives.
  void WatchReader(int keepaliveMs);

  // The figures as the window last showed them.
  const InventoryFigures& figures() const { return figures_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnTimer(int id) override;
  // kStockWindowClosedMessage from the stock window.
  void OnPostedMessage(int message) override;
  void OnClose() override;
  void OnDestroy() override;
  // "CSV保存..." and "リーダー情報..." on the window and its list.
  void OnContextMenu() override;

 private:
  void ToggleInventory();
  void startInventory();
  void stopInventory();
  bool setPeriodTimer(uint32_t seconds);
  // 2 or 3 becomes 1, and the ROSpec counts as disabled: the worker stops
  // at its next turn.
  void requestWorkerStop();
  void showStopped();
  // The watch timer's step: idle messages taken, the link and the reader's
  // silence checked.
  void watchReaderStep();
  // Logs why, ends the running inventory and says the reader is lost.
  void stopAfterReaderLost(bool silent);
  // Says so and returns true while the worker still uses the link.
  bool refuseWhileWorkerBusy();
  // The controls that use the link stay disabled until the worker is at rest.
  void keepOffTheLinkUntilWorkerRests();
  // The start/stop button, "アンテナ設定" and "画面消去".
  void enableLinkControls(bool enabled);
  void RefreshTagList(std::vector<TagRecord> snapshot);
  void ClearTagList();
  void SortByColumn(int column);
  void OnListDoubleClick();
  void OpenAntennaSettings();
  void OpenStockWindow();
  void DestroyStockWindow();
  void CloseInventoryWindow();
  void showFigures();
  // Asks for a file and saves the list's rows as they are shown.
  void SaveTagListCsv();
  void ShowReaderInfo();

  enum SortDirection { kAscending = 1, kDescending = 2 };

  CReaderSession* session_;
  ui::CDialogBase* ownerWindow_;
  ui::CReportList* tagList_;
  int32_t inventoryRunning_ = 0;
  int sortColumn_ = kColumnNo;
  std::array<int, kTagListColumnCount> sortDirection_;
  ReaderConfig readerConfig_;
  // The rows the list shows, owned by the list; none after a clear.
  const TagListRows* shownRows_ = nullptr;
  // The open stock window, or none.
  std::unique_ptr<CStoreManagementDlg> stockWindow_;
  InventoryFigures figures_;
  // The reader's keepalive period while it sends keepalives; 0 otherwise.
  int keepaliveMs_ = 0;
  // The loss is said once.
  bool readerLostSaid_ = false;
  // The tag, antenna, reader information and file windows open on top.
  int modalChildren_ = 0;
};

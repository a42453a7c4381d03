// The inventory window: start and stop with their waits for the worker, the
// period and refresh timers, the tag list with its count, clear and sort,
// the double-click gate and the close steps; the live figures, the CSV save
// and the reader information.
#include "dialogs/main_dlg.h"

#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/message_captions.h"
#include "dialogs/number_text.h"
#include "dialogs/reader_info_dlg.h"
#include "dialogs/tag_list_csv.h"
#include "eventlog/event_log.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/version_info.h"
#include "session/accessspec.h"
#include "session/operations.h"
#include "session/reader_watch.h"
#include "session/session.h"
#include "session/stop_protocol.h"
#include "ui/busy_cursor.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/report_list.h"
#include "ui/translate.h"
#include "ui/translation_mark.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>

using namespace resources;

namespace {

const char* const kStartText = QT_TRANSLATE_NOOP("CMainDlg", "インベントリ開始");
const char* const kStopText = QT_TRANSLATE_NOOP("CMainDlg", "インベントリ停止");
const char* const kStartErrorText = QT_TRANSLATE_NOOP("CMainDlg", "インベントリ開始エラー");
const char* const kSelectRowText = QT_TRANSLATE_NOOP("CMainDlg", "項目を選択してください。");
const char* const kSelectRowCaption = QT_TRANSLATE_NOOP("CMainDlg", "ERROR!");
const char* const kCaption = QT_TRANSLATE_NOOP("CMainDlg", "RFID RW デモアプリ");
const char* const kVersionSuffix = QT_TRANSLATE_NOOP("CMainDlg", " ver %1");
const char* const kTimerErrorLog = "Unable to obtain timer %d\r\n";
// The worker still holds the link after a start, stop or tag access whose
// wait ran out.
const char* const kWorkerBusyText = QT_TRANSLATE_NOOP("CMainDlg", "前のインベントリがまだ停止していません。停止するまでお待ちください。");
const char* const kReaderLostText = QT_TRANSLATE_NOOP("CMainDlg", "リーダーとの接続が切れました");
const char* const kReaderLostLog = "ERROR: the connection to the reader was lost during the inventory, link result %d\r\n";
const char* const kReaderLostIdleLog = "ERROR: the connection to the reader was lost, link result %d\r\n";
const char* const kReaderSilentLog = "ERROR: the connection to the reader was lost: nothing received for %d ms\r\n";

constexpr int kPeriodTimerId = 1224;
constexpr int kRefreshTimerId = 1225;
constexpr int kRefreshMilliseconds = 500;
// Watches for the worker's rest after a start or stop whose wait ran out.
constexpr int kWorkerRestTimerId = 1226;
constexpr int kWorkerRestPollMs = 100;
constexpr uint64_t kMillisecondsPerSecond = 1000;
// Watches the link and, between inventories, answers the reader's keepalives.
constexpr int kReaderWatchTimerId = 1228;
constexpr int kReaderWatchMs = 250;

// The live figures and the context menu's texts.
const char* const kFiguresText = QT_TRANSLATE_NOOP("CMainDlg", "読取回数：%1　読取速度：%2 回/秒　経過時間：%3");
const char* const kSaveCsvItem = QT_TRANSLATE_NOOP("CMainDlg", "CSV保存...");
const char* const kReaderInfoItem = QT_TRANSLATE_NOOP("CMainDlg", "リーダー情報...");
const char* const kSaveCsvTitle = QT_TRANSLATE_NOOP("CMainDlg", "CSV保存");
const char* const kCsvFilter = QT_TRANSLATE_NOOP("CMainDlg", "CSVファイル (*.csv)");
// The time columns say whose clock they show: the reader's read times, or
// when this computer received the reports.
const char* const kFirstSeenHeader = QT_TRANSLATE_NOOP("CMainDlg", "初回読取時刻");
const char* const kLastSeenHeader = QT_TRANSLATE_NOOP("CMainDlg", "最終読取時刻");
const char* const kFirstReceivedHeader = QT_TRANSLATE_NOOP("CMainDlg", "初回受信時刻");
const char* const kLastReceivedHeader = QT_TRANSLATE_NOOP("CMainDlg", "最終受信時刻");
const char* const kSaveCsvErrorText = QT_TRANSLATE_NOOP("CMainDlg", "CSV保存エラー\n%1\n%2");
const char* const kReaderInfoErrorText = QT_TRANSLATE_NOOP("CMainDlg", "リーダー情報取得エラー");
const char* const kCsvNameFormat = "inventory-%Y%m%d-%H%M%S.csv";  // in local time

// Whether the rows' times of one kind are all the reader's; not for an
// empty list.
bool everyRowByReader(const TagListRows* rows, bool TagRecord::*byReader) {
  if (rows == nullptr || rows->rowCount() == 0) return false;
  return std::all_of(rows->records().begin(), rows->records().end(),
                     [byReader](const TagRecord& record) { return record.*byReader; });
}

// Counts a modal window of the inventory window's while it is open.
class ModalChild {
 public:
  explicit ModalChild(int& count) : count_(count) { ++count_; }
  ~ModalChild() { --count_; }
  ModalChild(const ModalChild&) = delete;
  ModalChild& operator=(const ModalChild&) = delete;

 private:
  int& count_;
};

// Why a row cannot be a tag access's target.
const char* const kNoEpcText = QT_TRANSLATE_NOOP("CMainDlg", "この行にはタグのEPCがないため、タグメモリにアクセスできません。");
const char* const kEpcNotWholeWordsText =
    QT_TRANSLATE_NOOP("CMainDlg", "このタグのEPCはワード単位の長さではないため、タグメモリにアクセスできません。");
const char* const kEpcTooLongText =
    QT_TRANSLATE_NOOP("CMainDlg", "このタグのEPCは31ワードを超えるため、タグメモリにアクセスできません。");

const char* targetRefusalText(TargetRefusal refusal) {
  switch (refusal) {
    case TargetRefusal::NoEpc: return kNoEpcText;
    case TargetRefusal::NotWholeWords: return kEpcNotWholeWordsText;
    case TargetRefusal::TooLong: return kEpcTooLongText;
    case TargetRefusal::None: break;
  }
  return nullptr;
}

// The file name the save offers: the time of asking.
std::string csvFileNameNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  return std::strftime(name, sizeof name, kCsvNameFormat, &local) > 0 ? name : "inventory.csv";
}

constexpr int kStartWaitSleeps = 20;
constexpr int kStopWaitSleeps = 100;

// Edit 1011 shows the period, edit 1062 the count.
const char* const kPeriodFontFace = "Calibri";
const char* const kCountFontFace = "ＭＳ Ｐゴシック";
constexpr int kFieldFontHeight = 18;

struct ColumnSpec {
  const char* header;
  int width;
  ui::ColumnAlignment alignment;
};

// Text columns to the left, numbers to the right.
constexpr ColumnSpec kColumns[kTagListColumnCount] = {
    {QT_TRANSLATE_NOOP("CMainDlg", "No"), 60, ui::ColumnAlignment::Left},
    {QT_TRANSLATE_NOOP("CMainDlg", "EPC"), 250, ui::ColumnAlignment::Left},
    {QT_TRANSLATE_NOOP("CMainDlg", "RSSI"), 100, ui::ColumnAlignment::Right},
    {QT_TRANSLATE_NOOP("CMainDlg", "AntennaID"), 100, ui::ColumnAlignment::Right},
    {QT_TRANSLATE_NOOP("CMainDlg", "回数"), 100, ui::ColumnAlignment::Right},
};

}  // namespace

CMainDlg::CMainDlg(ui::CDialogBase* ownerWindow)
    : CDialogBase(FindDialogTemplate(IDD_MAIN_DIALOG), ownerWindow, ui::KeyHandling::SwallowEnterEscape),
      session_(CReaderSession::GetInstance()),
      ownerWindow_(ownerWindow),
      tagList_(ReportList(IDC_LIST_TAGS)) {
  sortDirection_.fill(kAscending);
}

CMainDlg::~CMainDlg() { DestroyWindow(); }

void CMainDlg::OnInitDialog() {
  SetItemFont(IDC_EDIT_PERIOD, {kPeriodFontFace, kFieldFontHeight, false});
  SetItemFont(IDC_EDIT_TAG_COUNT, {kCountFontFace, kFieldFontHeight, true});

  for (const ColumnSpec& column : kColumns) tagList_->insertColumn(tr(column.header), column.width, column.alignment);
  tagList_->setHeaderClickHandler([this](int column) { SortByColumn(column); });
  tagList_->setDoubleClickHandler([this] { OnListDoubleClick(); });

  SetDlgItemText(IDC_EDIT_PERIOD, "0");
  SetDlgItemText(IDC_EDIT_TAG_COUNT, "0");

  AddAccelerator(ui::Accelerator::Save, ID_TAGLIST_SAVE_CSV);
  showFigures();

  const std::string version = FileVersion();
  SetWindowText(version.empty() ? tr(kCaption) : tr(kCaption) + ui::formatText(tr(kVersionSuffix), {version}));
}

void CMainDlg::OnCommand(int id) {
  switch (id) {
    case IDC_BUTTON_INVENTORY:
      ToggleInventory();
      break;
    case IDC_BUTTON_EXIT:
      CloseInventoryWindow();
      break;
    case IDC_BUTTON_CLEAR:
      ClearTagList();
      break;
    case IDC_BUTTON_ANTENNA:
      OpenAntennaSettings();
      break;
    case IDC_BUTTON_STOCK:
      OpenStockWindow();
      break;
    case ID_TAGLIST_SAVE_CSV:
      SaveTagListCsv();
      break;
    case ID_READER_INFO:
      ShowReaderInfo();
      break;
    default:
      break;
  }
}

void CMainDlg::OnTimer(int id) {
  if (id == kPeriodTimerId) {
    if (inventoryRunning_ == 1) stopInventory();
  } else if (id == kRefreshTimerId) {
    RefreshTagList(session_->CopyTagRecords());
  } else if (id == kReaderWatchTimerId) {
    watchReaderStep();
  } else if (id == kWorkerRestTimerId) {
    if (session_ != nullptr && !session_->WorkerAtRest()) return;
    KillTimer(kWorkerRestTimerId);
    if (inventoryRunning_ == 0) enableLinkControls(true);
  }
}

void CMainDlg::OnPostedMessage(int message) {
  if (message == kStockWindowClosedMessage) {
    DestroyStockWindow();
  } else {
    CDialogBase::OnPostedMessage(message);
  }
}

void CMainDlg::OnClose() { CloseInventoryWindow(); }

void CMainDlg::OnDestroy() { CloseInventoryWindow(); }

void CMainDlg::ToggleInventory() {
  // After the close steps the window has no session and waits to go.
  if (session_ == nullptr) return;
  if (inventoryRunning_ == 0) {
    startInventory();
  } else {
    stopInventory();
  }
}

void CMainDlg::startInventory() {
  if (refuseWhileWorkerBusy()) return;
  const uint32_t periodSeconds = dialogs::wholeUnsigned(GetDlgItemText(IDC_EDIT_PERIOD));  // 0 when not a number
  EnableItem(IDC_BUTTON_INVENTORY, false);
  inventoryRunning_ = 1;
  session_->ClearTagRecords();
  DrainReceivedMessages(session_);
  if (periodSeconds > 0 && !setPeriodTimer(periodSeconds)) LogMessage(kTimerErrorLog, kPeriodTimerId);
  if (!SetTimer(kRefreshTimerId, kRefreshMilliseconds)) LogMessage(kTimerErrorLog, kRefreshTimerId);

  figures_.start(InventoryFigures::Clock::now());
  showFigures();
  // The worker answers whether the reader enabled the ROSpec: a refused or
  // unanswered enable is a failed start, the first after connecting included.
  StartResult started;
  if (session_->StartInventory() == 0) {
    ui::BusyCursor busy;
    started = waitForStartResult(*session_, kStartWaitSleeps);
  }
  if (started.outcome != kStartSucceeded) {
    // Back to the stopped state, worker included, so that the next start
    // finds it idle.
    inventoryRunning_ = 0;
    KillTimer(kPeriodTimerId);
    KillTimer(kRefreshTimerId);
    requestWorkerStop();
    figures_.reset();
    showFigures();
    ui::MessageBox(this, tr(kStartErrorText), dialogs::translated(dialogs::kDemoAppCaption));
    showStopped();
    return;
  }
  EnableItem(IDC_BUTTON_INVENTORY, true);
  SetDlgItemText(IDC_BUTTON_INVENTORY, tr(kStopText));
  SetDlgItemText(IDC_EDIT_TAG_COUNT, "0");
  EnableItem(IDC_BUTTON_ANTENNA, false);
  EnableItem(IDC_BUTTON_CLEAR, false);
}

// A period whose milliseconds exceed the longest timer cannot be timed.
bool CMainDlg::setPeriodTimer(uint32_t seconds) {
  const uint64_t milliseconds = seconds * kMillisecondsPerSecond;
  return milliseconds <= uint64_t(std::numeric_limits<int>::max()) &&
         SetTimer(kPeriodTimerId, static_cast<int>(milliseconds));
}

void CMainDlg::stopInventory() {
  EnableItem(IDC_BUTTON_INVENTORY, false);
  KillTimer(kPeriodTimerId);
  inventoryRunning_ = 0;
  requestWorkerStop();
  KillTimer(kRefreshTimerId);
  bool stopped;
  {
    ui::BusyCursor busy;
    stopped = waitForWorkerAtRest(*session_, kStopWaitSleeps);
  }
  if (!stopped) ui::MessageBox(this, dialogs::translated(dialogs::kStopErrorText), dialogs::translated(dialogs::kDemoAppCaption));
  if (session_->reportN == 0) RefreshTagList(session_->CopyTagRecords());
  figures_.stop(InventoryFigures::Clock::now());
  showFigures();
  showStopped();
}

void CMainDlg::WatchReader(int keepaliveMs) {
  keepaliveMs_ = keepaliveMs;
  if (!SetTimer(kReaderWatchTimerId, kReaderWatchMs)) LogMessage(kTimerErrorLog, kReaderWatchTimerId);
}

void CMainDlg::watchReaderStep() {
  if (session_ == nullptr || readerLostSaid_) return;
  // The worker answers keepalives while it takes reports; between
  // inventories nobody else reads the link.
  if (inventoryRunning_ == 0 && session_->WorkerAtRest()) takeIdleMessages(*session_);
  // A loss found while a window of this one is open is said once it has
  // closed, not on top of it.
  if (modalChildren_ > 0) return;
  const bool silent = keepaliveMs_ > 0 && readerSilent(*session_, keepaliveMs_);
  if (session_->linkFailure != 0 || silent) stopAfterReaderLost(silent);
}

// The operator learns of the lost reader at once, with the window back in
// its stopped state and the list kept. A reader that hangs keeps its
// connection open: it is closed here, so that what the operator does next
// fails at once, as on a dropped connection.
void CMainDlg::stopAfterReaderLost(bool silent) {
  readerLostSaid_ = true;
  if (silent)
    LogMessage(kReaderSilentLog, kSilentKeepalivePeriods * keepaliveMs_);
  else
    LogMessage(inventoryRunning_ == 1 ? kReaderLostLog : kReaderLostIdleLog, static_cast<int>(session_->linkFailure));
  if (inventoryRunning_ == 1) stopInventory();
  if (silent && session_->WorkerAtRest()) session_->connection->close();
  ui::MessageBox(this, tr(kReaderLostText), dialogs::translated(dialogs::kDemoAppCaption));
}

bool CMainDlg::refuseWhileWorkerBusy() {
  if (session_ == nullptr || session_->WorkerAtRest()) return false;
  ui::MessageBox(this, tr(kWorkerBusyText), dialogs::translated(dialogs::kDemoAppCaption));
  return true;
}

void CMainDlg::requestWorkerStop() {
  requestInventoryStop(*session_);
  session_->roSpecEnabled = 0;
}

// The controls that use the link wait for the worker to be at rest: after a
// start or a stop whose wait ran out it may still be in an exchange.
void CMainDlg::showStopped() {
  SetDlgItemText(IDC_BUTTON_INVENTORY, tr(kStartText));
  keepOffTheLinkUntilWorkerRests();
}

void CMainDlg::keepOffTheLinkUntilWorkerRests() {
  const bool atRest = session_ == nullptr || session_->WorkerAtRest();
  enableLinkControls(atRest);
  if (!atRest) SetTimer(kWorkerRestTimerId, kWorkerRestPollMs);
}

void CMainDlg::enableLinkControls(bool enabled) {
  EnableItem(IDC_BUTTON_INVENTORY, enabled);
  EnableItem(IDC_BUTTON_ANTENNA, enabled);
  EnableItem(IDC_BUTTON_CLEAR, enabled);
}

void CMainDlg::RefreshTagList(std::vector<TagRecord> snapshot) {
  const auto count = snapshot.size();
  const uint64_t reads = std::accumulate(snapshot.begin(), snapshot.end(), uint64_t{0},
                                         [](uint64_t sum, const TagRecord& record) { return sum + record.readCount; });
  figures_.update(InventoryFigures::Clock::now(), reads);
  showFigures();
  auto rows = std::make_unique<TagListRows>(std::move(snapshot));
  shownRows_ = rows.get();
  tagList_->setRows(std::move(rows));
  SetDlgItemText(IDC_EDIT_TAG_COUNT, std::to_string(count));
}

void CMainDlg::ClearTagList() {
  if (inventoryRunning_ == 1 || session_ == nullptr || refuseWhileWorkerBusy()) return;
  session_->ClearTagRecords();
  DrainReceivedMessages(session_);
  tagList_->deleteAllRows();
  shownRows_ = nullptr;
  SetDlgItemText(IDC_EDIT_TAG_COUNT, "0");
  figures_.reset();
  showFigures();
}

void CMainDlg::showFigures() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(figures_.elapsed()).count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  SetDlgItemText(IDC_STATIC_FIGURES,
                 ui::formatText(tr(kFiguresText), {std::to_string(figures_.totalReads()),
                                                   dialogs::fixedDecimals(figures_.readsPerSecond(), 1), elapsed}));
}

void CMainDlg::OnContextMenu() {
  const int chosen = TrackPopupMenu({{ID_TAGLIST_SAVE_CSV, tr(kSaveCsvItem), ui::Accelerator::Save},
                                     {ID_READER_INFO, tr(kReaderInfoItem), std::nullopt}});
  if (chosen != 0) OnCommand(chosen);
}

void CMainDlg::SaveTagListCsv() {
  // The rows as they stand when the operator asks: a snapshot, even while
  // the inventory goes on.
  std::vector<std::string> headers;
  for (int column = 0; column < kTagListColumnCount; ++column) headers.push_back(tagList_->columnHeader(column));
  headers.push_back(
      tr(everyRowByReader(shownRows_, &TagRecord::firstSeenByReader) ? kFirstSeenHeader : kFirstReceivedHeader));
  headers.push_back(
      tr(everyRowByReader(shownRows_, &TagRecord::lastSeenByReader) ? kLastSeenHeader : kLastReceivedHeader));
  std::vector<int> order;
  for (int row = 0; row < tagList_->rowCount(); ++row) order.push_back(tagList_->sourceRow(row));
  const std::string csv = tagListCsv(headers, shownRows_, order);

  std::optional<std::string> path;
  {
    const ModalChild open(modalChildren_);
    path = ui::GetSaveFileName(*this, {tr(kSaveCsvTitle), tr(kCsvFilter), "csv", csvFileNameNow()});
  }
  if (!path) return;
  std::string reason;
  if (!writeFileWhole(*path, csv, reason))
    ui::MessageBox(this, ui::formatText(tr(kSaveCsvErrorText), {*path, reason}),
                   dialogs::translated(dialogs::kDemoAppCaption));
}

void CMainDlg::ShowReaderInfo() {
  // The link is the worker's until it is at rest.
  if (session_ == nullptr || inventoryRunning_ == 1) {
    ui::MessageBox(this, dialogs::translated(dialogs::kInventoryRunningText),
                   dialogs::translated(dialogs::kDemoAppCaption));
    return;
  }
  if (refuseWhileWorkerBusy()) return;
  ReaderCapabilities capabilities;
  int result;
  {
    ui::BusyCursor busy;
    result = getReaderCapabilities(session_, capabilities);
  }
  if (result != 0) {
    ui::MessageBox(this, tr(kReaderInfoErrorText), dialogs::translated(dialogs::kDemoAppCaption));
    return;
  }
  CReaderInfoDlg readerInfo(capabilities, this);
  const ModalChild open(modalChildren_);
  readerInfo.DoModal();
}

void CMainDlg::SortByColumn(int column) {
  if (inventoryRunning_ == 1) return;
  int& direction = sortDirection_[static_cast<size_t>(column)];
  direction = direction == kAscending ? kDescending : kAscending;
  sortColumn_ = column;
  if (shownRows_ == nullptr) return;
  const bool descending = direction == kDescending;
  tagList_->sortRows([this, descending](int rowA, int rowB) {
    return descending ? shownRows_->compare(sortColumn_, rowB, rowA) : shownRows_->compare(sortColumn_, rowA, rowB);
  });
}

void CMainDlg::OnListDoubleClick() {
  // Only between a finished stop and the next start, once the worker has
  // left the link.
  if (session_ == nullptr || session_->workerIdle == 0) return;
  if (tagList_->rowCount() == 0 || refuseWhileWorkerBusy()) return;
  const int row = tagList_->firstSelectedRow();
  if (row < 0) {
    ui::MessageBox(this, tr(kSelectRowText), tr(kSelectRowCaption), ui::MessageBoxButtons::Ok, ui::MessageBoxIcon::Error);
    return;
  }
  if (const char* refusal = targetRefusalText(targetRefusalOf(shownRows_->record(tagList_->sourceRow(row))))) {
    ui::MessageBox(this, tr(refusal), dialogs::translated(dialogs::kDemoAppCaption));
    return;
  }
  CEditTagDlg tagDialog(this);
  tagDialog.SetTargetEpc(tagList_->cellText(row, kColumnEpc));
  {
    const ModalChild open(modalChildren_);
    tagDialog.DoModal();
  }
  // An access that outlasted its wait leaves the worker on the link.
  keepOffTheLinkUntilWorkerRests();
}

void CMainDlg::OpenAntennaSettings() {
  if (session_ == nullptr || refuseWhileWorkerBusy()) return;
  // Antennas without an entry count as not connected; a later entry wins.
  CAntennaChkDlg::ConnectedFlags connected{};
  for (const AntennaPropertyRecord& property : readerConfig_.antennaProperties) {
    if (property.antennaId >= 1 && property.antennaId <= connected.size())
      connected[property.antennaId - 1u] = property.connected == 1 ? 1 : 0;
  }
  CAntennaChkDlg antennaDialog(connected, this);
  // What the dialog shows when the reader holds no ROSpec.
  AntennaSettings record;
  for (int32_t& use : record.useAntenna) use = 0;
  for (uint16_t& power : record.transmitPower) power = 0;
  record.channelIndex = 1;
  {
    ui::BusyCursor busy;
    getROSpec(session_, record);
  }
  antennaDialog.SetAntennaSettings(record);
  const ModalChild open(modalChildren_);
  antennaDialog.DoModal();
}

void CMainDlg::OpenStockWindow() {
  if (stockWindow_) {
    stockWindow_->BringToFront();
    return;
  }
  stockWindow_ = std::make_unique<CStoreManagementDlg>(this, this);
  stockWindow_->Create();
  stockWindow_->ShowWindow(true);
}

void CMainDlg::DestroyStockWindow() {
  if (!stockWindow_) return;
  stockWindow_->SaveBeforeClosing();
  stockWindow_->DestroyWindow();
  stockWindow_.reset();
}

void CMainDlg::CloseInventoryWindow() {
  if (inventoryRunning_ == 1) stopInventory();
  if (session_ != nullptr) {
    // From now on StartInventory refuses every request.
    std::lock_guard<std::mutex> hold(session_->stateLock);
    session_->inventoryState = kNoWorker;
  }
  session_ = nullptr;
  DestroyStockWindow();
  ownerWindow_->PostMessage(ui::kCloseMessage);
}

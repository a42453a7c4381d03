// veltrane-screenshots OUTPUT_DIR [READER_ADDRESS]: connects to a reader (by
// default the simulator on 127.0.0.1), runs one inventory, then opens the
// tag memory dialog (after a read), the antenna settings dialog and the
// stock management window, the way the inventory window opens them, and
// saves a PNG of each into OUTPUT_DIR. It works in a temporary folder with
// settings of its own, so it leaves no log or settings file behind.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/store_management_dlg.h"
#include "eventlog/event_log.h"
#include "resources/resource_ids.h"
#include "session/operations.h"
#include "session/session.h"
#include "session/stop_protocol.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kWorkerPolls = 100;  // 10 s
constexpr auto kInventoryTime = std::chrono::milliseconds(1500);
constexpr auto kSettleTime = std::chrono::milliseconds(300);

// Lets the window system map and paint the windows for a while.
void settle(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool save(QWidget& window, const QDir& folder, const QString& name) {
  settle(kSettleTime);
  const QString path = folder.filePath(name);
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The product table the stock window reads when it opens.
void storeProducts() {
  const char* names[] = {"りんご", "みかん", "ぶどう", "もも", "なし", "メロン", "いちご", "バナナ"};
  for (int rule = 1; rule <= 8; ++rule) {
    settings::writeProfileString(settings::kStoreManagement, settings::productNameKey(rule), names[rule - 1]);
    settings::writeMatchDigit(rule, static_cast<uint8_t>(rule * 2 - 1));
  }
}

bool runInventory(CReaderSession& session) {
  session.ClearTagRecords();
  DrainReceivedMessages(&session);
  if (session.StartInventory() != 0) return false;
  std::this_thread::sleep_for(kInventoryTime);
  requestInventoryStop(session);
  session.roSpecEnabled = 0;
  return waitForWorkerIdle(session, 1, kWorkerPolls);
}

// The four connected flags as the inventory window derives them.
std::array<int32_t, kAntennaCount> connectedFlags(const ReaderConfig& config) {
  std::array<int32_t, kAntennaCount> connected{};
  for (const AntennaPropertyRecord& property : config.antennaProperties) {
    if (property.antennaId >= 1 && property.antennaId <= kAntennaCount)
      connected[property.antennaId - 1] = property.connected == 1 ? 1 : 0;
  }
  return connected;
}

int tour(const QDir& output, const std::string& address) {
  CReaderSession* session = CReaderSession::GetInstance();
  if (session == nullptr || session->Connect(address, std::nullopt, 0) != 0) {
    std::fprintf(stderr, "cannot connect to the reader at %s\n", address.c_str());
    return kExitFailure;
  }
  if (!runInventory(*session)) {
    std::fprintf(stderr, "the inventory did not run\n");
    return kExitFailure;
  }
  const std::vector<TagRecord> records = session->CopyTagRecords();
  if (records.empty()) {
    std::fprintf(stderr, "no tag answered\n");
    return kExitFailure;
  }

  bool saved = true;
  {
    CEditTagDlg tagDialog;
    tagDialog.SetTargetEpc(QString::fromStdString(records.front().epcText));
    tagDialog.Create();
    tagDialog.show();
    settle(kSettleTime);
    tagDialog.item<QPushButton>(resources::IDC_BUTTON_READ)->click();
    saved &= save(tagDialog, output, "tag-memory.png");
    tagDialog.DestroyWindow();
  }
  {
    AntennaSettings record;
    for (int32_t& use : record.useAntenna) use = 0;
    record.channelIndex = 1;
    getROSpec(session, record);
    CAntennaChkDlg antennaDialog(connectedFlags(session->readerConfig));
    antennaDialog.SetAntennaSettings(record);
    antennaDialog.Create();
    antennaDialog.show();
    saved &= save(antennaDialog, output, "antenna-settings.png");
    antennaDialog.DestroyWindow();
  }
  {
    storeProducts();
    CStoreManagementDlg stockWindow(nullptr);
    stockWindow.Create();
    stockWindow.show();
    settle(std::chrono::milliseconds(1300));  // one recount
    saved &= save(stockWindow, output, "stock-management.png");
    stockWindow.DestroyWindow();
  }

  {
    std::lock_guard<std::mutex> hold(session->stateLock);
    session->inventoryState = kNoWorker;
  }
  deleteAllROSpecs(session);
  deleteAllAccessSpecs(session);
  closeConnection(session);
  CReaderSession::DestroyInstance();
  return saved ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: veltrane-screenshots OUTPUT_DIR [READER_ADDRESS]\n");
    return kExitUsage;
  }
  QApplication application(argc, argv);
  const QDir output(QDir(argv[1]).absolutePath());
  const std::string address = argc == 3 ? argv[2] : "127.0.0.1";
  QDir().mkpath(output.path());

  QTemporaryDir workFolder;
  if (!workFolder.isValid() || !QDir::setCurrent(workFolder.path())) return kExitFailure;
  settings::setSettingsFilePathForTesting(QDir(workFolder.path()).filePath("Veltrane.ini").toStdString());
  OpenEventLog();
  const int result = tour(output, address);
  CloseEventLog();
  return result;
}

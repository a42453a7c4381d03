// veltrane-screenshots OUTPUT_DIR [READER_ADDRESS]: runs the application's
// start-up and walks through its windows as an operator would, against a
// reader at READER_ADDRESS (by default the simulator on 127.0.0.1): connect,
// a two-second inventory, a double-click on a tag and a read of its EPC
// bank, the antenna settings, the stock window. Each window is saved as a
// PNG in OUTPUT_DIR. It works in a temporary folder with settings of its
// own, so it leaves no log or settings file behind.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/main_dlg.h"
#include "dialogs/store_management_dlg.h"
#include "dialogs/veltrane_app.h"
#include "dialogs/veltrane_dlg.h"
#include "resources/resource_ids.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "ui/dialog_window_qt.h"
#include "ui/report_list_qt.h"

using namespace resources;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kWaitBound = std::chrono::seconds(30);
constexpr int kEpcColumn = 1;

// Processes events for a while, so that the windows are mapped and painted.
void settle(std::chrono::milliseconds time = kSettleTime) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool waitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kWaitBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    settle(std::chrono::milliseconds(20));
  }
  return true;
}

template <class Window>
Window* shownWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<Window*>(ui::dialogOfQtWindow(widget));
        window != nullptr && window->IsWindowVisible())
      return window;
  }
  return nullptr;
}

// Runs the action once a window of the kind shows, also inside the modal
// loop that runs it.
template <class Window>
void whenShown(std::function<void(Window&)> action) {
  auto* watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [watch, action] {
    Window* window = shownWindow<Window>();
    if (window == nullptr) return;
    watch->stop();
    watch->deleteLater();
    action(*window);
  });
  watch->start(20);
}

void click(const ui::CDialogBase& dialog, int id) { ui::qtItem<QAbstractButton>(dialog, id)->click(); }

class Tour {
 public:
  Tour(QDir output, QString address) : output_(std::move(output)), address_(std::move(address)) {}

  bool failed() const { return failed_; }

  // Runs inside the connection dialog's modal loop.
  void walk(CVeltraneDlg& connection) {
    connection.SetDlgItemText(IDC_EDIT_IP_ADDRESS, address_.toStdString());
    save(connection, "connection.png");
    click(connection, IDC_BUTTON_CONNECT);
    CMainDlg* inventory = shownWindow<CMainDlg>();
    if (inventory == nullptr) return fail("the connection failed");

    inventory->SetDlgItemText(IDC_EDIT_PERIOD, "2");
    click(*inventory, IDC_BUTTON_INVENTORY);
    // Stopped, in any language: "画面消去" is enabled again.
    if (!waitFor([&] { return ui::qtControl(*inventory, IDC_BUTTON_CLEAR)->isEnabled(); }))
      return fail("the inventory did not stop");
    auto* list = ui::qtItem<ui::QtReportList>(*inventory, IDC_LIST_TAGS);
    if (list->rowCount() == 0) return fail("no tag answered");
    list->selectRow(0);
    save(*inventory, "inventory.png");

    whenShown<CEditTagDlg>([this](CEditTagDlg& tagDialog) {
      settle();
      click(tagDialog, IDC_BUTTON_READ);
      save(tagDialog, "tag-memory.png");
      click(tagDialog, IDOK);
    });
    const QRect firstRow = list->visualRect(list->model()->index(0, kEpcColumn));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, firstRow.center());

    whenShown<CAntennaChkDlg>([this](CAntennaChkDlg& antennaDialog) {
      save(antennaDialog, "antenna-settings.png");
      click(antennaDialog, IDOK);
    });
    click(*inventory, IDC_BUTTON_ANTENNA);

    click(*inventory, IDC_BUTTON_STOCK);
    CStoreManagementDlg* stock = shownWindow<CStoreManagementDlg>();
    if (stock == nullptr) return fail("no stock window");
    settle(std::chrono::milliseconds(1300));  // one recount
    save(*stock, "stock-management.png");
    click(*inventory, IDC_BUTTON_EXIT);
  }

 private:
  void save(const ui::CDialogBase& window, const QString& name) {
    settle();
    const QString path = output_.filePath(name);
    if (ui::qtWindow(window)->grab().save(path)) {
      std::printf("%s\n", qPrintable(path));
    } else {
      fail("cannot save " + path.toStdString());
    }
  }
  void fail(const std::string& why) {
    std::fprintf(stderr, "veltrane-screenshots: %s\n", why.c_str());
    failed_ = true;
    if (auto* connection = shownWindow<CVeltraneDlg>()) connection->PostMessage(ui::kCloseMessage);
  }

  QDir output_;
  QString address_;
  bool failed_ = false;
};

// The product table the stock window reads when it opens.
void storeProducts() {
  const char* names[] = {"りんご", "みかん", "ぶどう", "もも", "なし", "メロン", "いちご", "バナナ"};
  for (int rule = 1; rule <= 8; ++rule) {
    settings::writeProfileString(settings::kStoreManagement, settings::productNameKey(rule), names[rule - 1]);
    settings::writeMatchDigit(rule, static_cast<uint8_t>(rule * 2 - 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: veltrane-screenshots OUTPUT_DIR [READER_ADDRESS]\n");
    return kExitUsage;
  }
  QApplication application(argc, argv);
  const QDir output(QDir(argv[1]).absolutePath());
  QDir().mkpath(output.path());
  Tour tour(output, argc == 3 ? argv[2] : "127.0.0.1");

  QTemporaryDir workFolder;
  if (!workFolder.isValid() || !QDir::setCurrent(workFolder.path())) return kExitFailure;
  settings::setSettingsFilePath(QDir(workFolder.path()).filePath("Veltrane.ini").toStdString());
  storeProducts();

  whenShown<CVeltraneDlg>([&](CVeltraneDlg& connection) { tour.walk(connection); });
  CVeltraneApp app;
  app.InitInstance();
  return tour.failed() ? kExitFailure : 0;
}

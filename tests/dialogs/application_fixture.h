// Helpers for the dialog tests: the application's folder (current directory
// for the event log, Veltrane.ini as the settings file), simulators on
// loopback addresses of their own, running the application's start-up with
// a scenario inside its modal loop, and finding and driving its windows.
#pragma once

#include "common/temporary_folder.h"
#include "dialogs/main_dlg.h"
#include "dialogs/veltrane_dlg.h"
#include "sim/simulator.h"
#include "ui/dialog_window_qt.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>


namespace dialogtest {

// A fresh folder made the current directory, whose Veltrane.ini is the
// settings file, for one test.
class ApplicationFolder {
 public:
  ApplicationFolder();
  ~ApplicationFolder();
  void writeSettings(const std::string& text) const;
  bool hasSettings() const;
  // The settings file's lines, without line endings.
  std::vector<std::string> settingsLines() const;
  bool hasLog() const;
  std::string logText() const;

 private:
  TemporaryFolder folder_;
  std::filesystem::path previous_;
};

// A simulator listening on address:5084 with `count` tags that the four
// antennas reach.
std::unique_ptr<sim::Simulator> startSimulator(const std::string& address, size_t count);
// The EPC texts of the simulator's tags, as the inventory list shows them.
std::set<std::string> epcTextsOf(const sim::Simulator& simulator);
// The LLRP message types the simulator received, in order; the keepalive
// answers left out, as they come whenever the reader's period says.
std::vector<uint16_t> receivedTypes(const sim::Simulator& simulator);

// Runs the application's start-up. The scenario runs once inside the
// connection dialog's modal loop; the application then has to end by
// itself. After a fatal failure in the scenario, or when the application
// has not ended within 120 s, the connection dialog is closed for it.
void runApplication(const std::function<void(CVeltraneDlg&)>& scenario);

// The inventory window the connection dialog owns, or null.
CMainDlg* inventoryWindowOf(const CVeltraneDlg& dialog);
// Connects through the dialog's address field: the inventory window, or null.
CMainDlg* connectTo(CVeltraneDlg& dialog, const std::string& address);
// The inventory window's tag list.
ui::QtReportList& tagListOf(const CMainDlg& window);
// The text of a control, as UTF-8.
std::string textOf(const ui::CDialogBase& dialog, int id);

void click(const ui::CDialogBase& dialog, int id);
void clickColumnHeader(ui::QtReportList& list, int column);
void doubleClickRow(ui::QtReportList& list, int row);
void doubleClickBelowRows(ui::QtReportList& list);
// The cells of one column, top to bottom.
std::vector<std::string> columnTexts(const ui::QtReportList& list, int column);

// Processes events until the condition holds or the bound has passed.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(30));

// The windows of a kind that are on screen: dialogs of the application or
// Qt's own (a file dialog).
template <class Window>
std::vector<Window*> shownWindows() {
  std::vector<Window*> shown;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if constexpr (std::is_base_of_v<QWidget, Window>) {
      if (auto* window = dynamic_cast<Window*>(widget); window != nullptr && window->isVisible()) shown.push_back(window);
    } else if (auto* window = dynamic_cast<Window*>(ui::dialogOfQtWindow(widget));
               window != nullptr && window->IsWindowVisible()) {
      shown.push_back(window);
    }
  }
  return shown;
}

// Runs the action on the first window of the kind once it shows (also inside
// the modal loop that runs it), then stops watching; destroying the watch
// stops it too.
template <class Window>
std::unique_ptr<QTimer> whenShown(std::function<void(Window&)> action) {
  auto watch = std::make_unique<QTimer>();
  QTimer* timer = watch.get();
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    const std::vector<Window*> shown = shownWindows<Window>();
    if (shown.empty()) return;
    timer->stop();
    action(*shown.front());
  });
  timer->start(20);
  return watch;
}

}  // namespace dialogtest

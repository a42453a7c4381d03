// Helpers for the dialog tests.
#include "application_fixture.h"

#include "qt_application_run.h"

#include "common/listed_epc.h"
#include "common/text_lines.h"
#include "llrp/type_numbers.h"
#include "resources/resource_ids.h"
#include "settings/profile.h"
#include "sim/tag_population.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <fstream>

namespace dialogtest {

namespace {

// A fixed seed gives the same tags on every run.
constexpr uint64_t kTagSeed = 7;

}  // namespace

// The old directory is taken in the initialiser list, before the body changes it. The current
// directory and the settings path belong to the whole process, so only one such folder may be in
// use at a time.
ApplicationFolder::ApplicationFolder() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder_.path());
  settings::setSettingsFilePath(folder_.file("Veltrane.ini"));
}

// The body runs before folder_ is destroyed, so the process has left the folder by the time
// folder_ goes.
ApplicationFolder::~ApplicationFolder() {
  settings::setSettingsFilePath("");
  std::filesystem::current_path(previous_);
}

void ApplicationFolder::writeSettings(const std::string& text) const { folder_.write("Veltrane.ini", text); }

bool ApplicationFolder::hasSettings() const { return std::filesystem::exists(folder_.file("Veltrane.ini")); }

std::vector<std::string> ApplicationFolder::settingsLines() const {
  return hasSettings() ? linesOf(folder_.read("Veltrane.ini")) : std::vector<std::string>{};
}

bool ApplicationFolder::hasLog() const { return std::filesystem::exists(folder_.file("log.txt")); }

std::string ApplicationFolder::logText() const { return folder_.read("log.txt"); }

std::unique_ptr<sim::Simulator> startSimulator(const std::string& address, size_t count) {
  sim::SimulatorOptions options;
  options.bindAddress = address;
  options.tags = sim::makeRandomTags(count, kTagSeed);
  auto simulator = std::make_unique<sim::Simulator>(std::move(options));
  // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a failed
  // start the simulator is returned all the same.
  EXPECT_EQ(simulator->start(), 0) << simulator->error();
  return simulator;
}

std::set<std::string> epcTextsOf(const sim::Simulator& simulator) {
  return listedEpcTexts(simulator.tags());
}

std::vector<uint16_t> receivedTypes(const sim::Simulator& simulator) {
  std::vector<uint16_t> types;
  for (const sim::ReceivedMessage& message : simulator.received().all())
    if (message.type != llrp::msg::KEEPALIVE_ACK) types.push_back(message.type);
  return types;
}

void runApplication(const std::function<void(CVeltraneDlg&)>& scenario) {
  testsupport::runQtApplication(scenario);
}

// findChildren also searches nested children, and the cast passes over dialogs of another kind,
// such as the about box. Visibility is not looked at.
CMainDlg* inventoryWindowOf(const CVeltraneDlg& dialog) {
  for (QDialog* owned : ui::qtWindow(dialog)->findChildren<QDialog*>()) {
    if (auto* window = dynamic_cast<CMainDlg*>(ui::dialogOfQtWindow(owned))) return window;
  }
  return nullptr;
}

// The connect runs inside click, so the window, or null after a failure, can be looked up at once.
CMainDlg* connectTo(CVeltraneDlg& dialog, const std::string& address) {
  dialog.SetDlgItemText(resources::IDC_EDIT_IP_ADDRESS, address);
  ui::qtItem<QPushButton>(dialog, resources::IDC_BUTTON_CONNECT)->click();
  return inventoryWindowOf(dialog);
}

ui::QtReportList& tagListOf(const CMainDlg& window) { return *ui::qtItem<ui::QtReportList>(window, resources::IDC_LIST_TAGS); }

std::string textOf(const ui::CDialogBase& dialog, int id) { return dialog.GetDlgItemText(id); }

void click(const ui::CDialogBase& dialog, int id) {
  auto* button = ui::qtItem<QAbstractButton>(dialog, id);
  ASSERT_NE(button, nullptr) << "control " << id;
  // A click on a disabled button would do nothing and say nothing, so it is made a failure here.
  ASSERT_TRUE(button->isEnabled()) << "control " << id;
  button->click();
}

void clickColumnHeader(ui::QtReportList& list, int column) {
  QHeaderView* header = list.horizontalHeader();
  // The middle of the section, in the viewport's coordinates: a column starting at 120 and 80 wide
  // is clicked at x = 160.
  const QPoint inside(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
}

void doubleClickRow(ui::QtReportList& list, int row) {
  const QRect cell = list.visualRect(list.model()->index(row, 0));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

void doubleClickBelowRows(ui::QtReportList& list) {
  const int rows = list.rowCount();
  // Five pixels under the last row's lower edge: a bottom of 59 gives 64. An empty list has no row
  // to measure, so 5 from the top will do.
  const int below = rows == 0 ? 5 : list.visualRect(list.model()->index(rows - 1, 0)).bottom() + 5;
  EXPECT_LT(below, list.viewport()->height()) << "room below the last row";
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, below));
}

std::vector<std::string> columnTexts(const ui::QtReportList& list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.rowCount(); ++row) texts.push_back(list.cellText(row, column));
  return texts;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  // qWaitFor takes whole milliseconds as an int, so the default 30 s is passed as 30000.
  return QTest::qWaitFor(condition, static_cast<int>(bound.count()));
}

}  // namespace dialogtest

// The inventory window against the simulator: caption, fields and columns,
// timed and open-ended inventories with their count, clear, sort, the
// double-click gate, keys, a failed start, a stop ending the period, the
// rows a stop keeps, and closing the application.
#include "application_fixture.h"

#include "common/loopback_block.h"
#include "dialogs/edit_tag_dlg.h"
#include "llrp/type_numbers.h"
#include "resources/resource_ids.h"
#include "session/session.h"
#include "sim/faults.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <thread>

namespace {

using namespace resources;
using dialogtest::click;
using dialogtest::clickColumnHeader;
using dialogtest::columnTexts;
using dialogtest::runApplication;
using dialogtest::startSimulator;
using dialogtest::tagListOf;
using dialogtest::textOf;
using dialogtest::waitFor;
namespace msg = llrp::msg;

// Zero-based positions, in the order of the column table that the first test checks.
constexpr int kColumnNo = 0, kColumnEpc = 1, kColumnRssi = 2;

// Qt also reports a control as disabled when a window around it is disabled, so true means that
// the user can really use it.
bool isEnabled(const ui::CDialogBase& dialog, int id) { return ui::qtControl(dialog, id)->isEnabled(); }

// Needed to check a numeric order, since as text "9" comes after "10". std::stoi throws on a cell
// that does not start with a number, which fails the test.
std::vector<int> numbersOf(const std::vector<std::string>& texts) {
  std::vector<int> numbers;
  for (const std::string& text : texts) numbers.push_back(std::stoi(text));
  return numbers;
}

// A test calls useAddress first, because both the simulator and connect() take address_. Each test
// here has an address of its own.
class InventoryWindow : public ::testing::Test {
 protected:
  // Connects through the dialog's address field and returns the inventory window.
  CMainDlg* connect(CVeltraneDlg& dialog) { return dialogtest::connectTo(dialog, address_); }

  // Starts an inventory with the period and waits until it has stopped by itself.
  static void runTimedInventory(CMainDlg& window, const char* seconds) {
    // The period has to be above 0: with "0" the run is open-ended and the wait below would run
    // out.
    window.SetDlgItemText(IDC_EDIT_PERIOD, seconds);
    click(window, IDC_BUTTON_INVENTORY);
    // Shows that the run began. Without this check, a start that did nothing would satisfy the
    // next wait at once, as the button would still have its stopped label. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_EQ(textOf(window, IDC_BUTTON_INVENTORY), "インベントリ停止");
    ASSERT_TRUE(waitFor([&] { return textOf(window, IDC_BUTTON_INVENTORY) == "インベントリ開始"; }));
  }

  void useAddress(const std::string& address) { address_ = address; }

  dialogtest::ApplicationFolder folder_;
  // Empty until useAddress is called.
  std::string address_;
};

// Goes once through a whole session: connect, a run of two seconds, clear and exit. What the
// application saved and sent last is checked after it has ended.
TEST_F(InventoryWindow, ATimedInventoryListsAndCountsTheTagsClearEmptiesThemAndClosingEndsTheApplication) {
  useAddress(loopback::address(10));
  auto simulator = startSimulator(address_, 36);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(ui::qtWindow(dialog)->isVisible()) << "the connection dialog hides";
    EXPECT_TRUE(ui::qtWindow(*window)->isVisible());
    EXPECT_EQ(ui::qtWindow(*window)->windowTitle().toStdString(), "RFID RW デモアプリ ver 1.0.0.0");
    EXPECT_EQ(textOf(*window, IDC_EDIT_PERIOD), "0");
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "0");
    EXPECT_EQ(ui::qtControl(*window, IDC_EDIT_PERIOD)->font().family().toStdString(), "Carlito");
    EXPECT_EQ(ui::qtControl(*window, IDC_EDIT_TAG_COUNT)->font().family().toStdString(), "Noto Sans CJK JP");
    EXPECT_TRUE(ui::qtControl(*window, IDC_EDIT_TAG_COUNT)->font().bold());
    ui::QtReportList& list = tagListOf(*window);
    // Title and width of each column, in order from the left.
    const std::vector<std::pair<std::string, int>> columns = {
        {"No", 60}, {"EPC", 250}, {"RSSI", 100}, {"AntennaID", 100}, {"回数", 100}};
    // An ASSERT rather than an EXPECT, because the loop below goes through five columns and relies
    // on their being there.
    ASSERT_EQ(list.model()->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(list.model()->headerData(c, Qt::Horizontal).toString().toStdString(), columns[size_t(c)].first);
      EXPECT_EQ(list.columnWidth(c), columns[size_t(c)].second);
    }

    window->SetDlgItemText(IDC_EDIT_PERIOD, "2");
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ停止");
    // The button stays enabled during the run since it is also the way to stop it. The antenna and
    // clear buttons are locked until the run has ended.
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_INVENTORY));
    EXPECT_FALSE(isEnabled(*window, IDC_BUTTON_ANTENNA));
    EXPECT_FALSE(isEnabled(*window, IDC_BUTTON_CLEAR));
    ASSERT_TRUE(waitFor([&] { return textOf(*window, IDC_BUTTON_INVENTORY) == "インベントリ開始"; }))
        << "the period stops the inventory";
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_INVENTORY));
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_ANTENNA));
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_CLEAR));

    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "36");
    ASSERT_EQ(list.rowCount(), 36);
    const std::vector<std::string> epcs = columnTexts(list, kColumnEpc);
    // Compared as sets, because the order in which the tags are read is not part of what is
    // expected.
    EXPECT_EQ(std::set<std::string>(epcs.begin(), epcs.end()), dialogtest::epcTextsOf(*simulator));
    // The numbers start at 1 and are filled with zeros to three digits, so 36 rows run from "001"
    // to "036".
    EXPECT_EQ(columnTexts(list, kColumnNo).front(), "001");
    EXPECT_EQ(columnTexts(list, kColumnNo).back(), "036");

    click(*window, IDC_BUTTON_CLEAR);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "0");

    click(*window, IDC_BUTTON_EXIT);
  });
  // The whole file is compared, so a further section or key written on the way out would fail the
  // test as well.
  EXPECT_EQ(folder_.settingsLines(), (std::vector<std::string>{"[ConnectionConfig]", "ConnectionType=1",
                                                               "IPAddr=" + address_, "ComPort=1", "Baudrate=115200"}));
  const std::vector<uint16_t> types = dialogtest::receivedTypes(*simulator);
  // Guards the next check: with fewer than three messages, types.end() - 3 would point before the
  // start of the vector.
  ASSERT_GE(types.size(), 3u);
  // Only the tail is compared. The messages before it belong to the connect and to the timed run,
  // which had already stopped, so no DISABLE_ROSPEC is expected among these three.
  EXPECT_EQ(std::vector<uint16_t>(types.end() - 3, types.end()),
            (std::vector<uint16_t>{msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC, msg::CLOSE_CONNECTION}))
      << "the teardown's messages, in order";
  EXPECT_FALSE(simulator->clientConnected());
}

TEST_F(InventoryWindow, EachColumnSortsDescendingFirstThenAscendingWithNoAsText) {
  useAddress(loopback::address(11));
  // With 1000 tags one number, "1000", has four digits. That is what tells an order by text from
  // an order by value.
  auto simulator = startSimulator(address_, 1000);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    runTimedInventory(*window, "1");
    ui::QtReportList& list = tagListOf(*window);
    ASSERT_EQ(list.rowCount(), 1000);
    // Taken before the first sort, as the reference for the check at the end that each number
    // still stands beside its EPC.
    std::map<std::string, std::string> epcOfNo;
    for (int row = 0; row < list.rowCount(); ++row)
      epcOfNo[list.cellText(row, kColumnNo)] = list.cellText(row, kColumnEpc);

    clickColumnHeader(list, kColumnNo);
    std::vector<std::string> numbers = columnTexts(list, kColumnNo);
    // Reverse iterators turn the ascending check into a descending one. Equal neighbours pass.
    EXPECT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend())) << "descending";
    // Ordered by value, "1000" would be on top. As text it comes far lower, because '9' is greater
    // than '1'.
    EXPECT_EQ(numbers.front(), "999");

    clickColumnHeader(list, kColumnNo);
    numbers = columnTexts(list, kColumnNo);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "ascending";
    // Index of a number in the sorted column, or the row count if it is not there.
    const auto position = [&](const std::string& no) { return std::find(numbers.begin(), numbers.end(), no) - numbers.begin(); };
    EXPECT_EQ(position("1000"), position("100") + 1) << "as text: 100, 1000, 101";
    EXPECT_LT(position("1000"), position("999"));

    // A click on another column starts again with descending, although the number column was last
    // sorted ascending.
    clickColumnHeader(list, kColumnRssi);
    // Turned into numbers first, because this column is expected to sort by value, unlike the
    // number column.
    const std::vector<int> descending = numbersOf(columnTexts(list, kColumnRssi));
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
    // If all values were the same, both order checks would pass without any sorting.
    EXPECT_NE(descending.front(), descending.back()) << "the tags differ in RSSI";
    clickColumnHeader(list, kColumnRssi);
    const std::vector<int> ascending = numbersOf(columnTexts(list, kColumnRssi));
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));

    clickColumnHeader(list, kColumnEpc);
    const std::vector<std::string> epcs = columnTexts(list, kColumnEpc);
    EXPECT_TRUE(std::is_sorted(epcs.rbegin(), epcs.rend()));

    // The rows are in EPC order by now. A sort that moved the cells of one column without the
    // others would break the pairs noted at the start.
    for (int row = 0; row < list.rowCount(); ++row)
      ASSERT_EQ(list.cellText(row, kColumnEpc), epcOfNo[list.cellText(row, kColumnNo)])
          << "the No cells travel with their rows";
    click(*window, IDC_BUTTON_EXIT);
  });
}

// Tries the same clicks during a run and after it, so that silence in the first part means
// something: the second part shows that these clicks do have an effect.
TEST_F(InventoryWindow, DoubleClicksAndColumnClicksWaitForTheWorkerAndClosingDuringARunStopsFirst) {
  useAddress(loopback::address(12));
  folder_.writeSettings("[ROReportSpec]\nN=1\n");  // reports while the inventory runs
  auto simulator = startSimulator(address_, 3);
  size_t receivedBeforeClose = 0;
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    ui::testing::MessageBoxAnswerer answerer;

    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 3; }));
    // Hits no row. After the stop the same double-click brings up an error box, so no box here
    // means that the click was ignored.
    dialogtest::doubleClickBelowRows(list);
    EXPECT_TRUE(answerer.boxes().empty()) << "no double-click while an inventory runs";
    clickColumnHeader(list, kColumnNo);
    // A first sort would be descending and put "003" on top, so "001" shows that the click did
    // nothing.
    EXPECT_EQ(columnTexts(list, kColumnNo).front(), "001") << "no sort while an inventory runs";

    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ開始");
    ASSERT_EQ(list.rowCount(), 3) << "the rows of the last refresh stay";
    dialogtest::doubleClickBelowRows(list);
    // The boxes add up over the life of the answerer. The count therefore has to stay at 1 when a
    // real row is double-clicked below.
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].text, "項目を選択してください。");
    EXPECT_EQ(answerer.boxes()[0].caption, "ERROR!");
    EXPECT_EQ(answerer.boxes()[0].icon, ui::MessageBoxIcon::Error);
    bool tagDialogOpened = false;
    // Set up before the double-click, because the dialog has to be closed from within its own
    // handler for the test to go on.
    auto closeTagDialog = dialogtest::whenShown<CEditTagDlg>([&](CEditTagDlg& tagDialog) {
      tagDialogOpened = true;
      click(tagDialog, IDOK);
    });
    dialogtest::doubleClickRow(list, 0);
    EXPECT_EQ(answerer.boxes().size(), 1u) << "a selected row needs no message";
    EXPECT_TRUE(tagDialogOpened) << "it opens the tag memory dialog";
    clickColumnHeader(list, kColumnNo);
    // The ignored click during the run must not count as the first one. If it did, this click
    // would sort ascending and leave "001" on top.
    EXPECT_EQ(columnTexts(list, kColumnNo).front(), "003") << "the first sort of a column is descending";

    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ停止");
    // Marks where the messages of the close begin. The start has to be complete by now, or its
    // messages would turn up in the slice compared below.
    receivedBeforeClose = dialogtest::receivedTypes(*simulator).size();
    click(*window, IDC_BUTTON_EXIT);
  });
  const std::vector<uint16_t> types = dialogtest::receivedTypes(*simulator);
  // Takes everything received from the mark to the end, so an extra message between the stop and
  // the teardown fails the test too. DISABLE_ROSPEC comes first because this run was still going
  // on.
  EXPECT_EQ(std::vector<uint16_t>(types.begin() + std::ptrdiff_t(receivedBeforeClose), types.end()),
            (std::vector<uint16_t>{msg::DISABLE_ROSPEC, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC,
                                   msg::CLOSE_CONNECTION}))
      << "the close stops the inventory, then the teardown runs";
}

// In an ordinary dialog Enter presses the default button and Escape closes the window. Here
// neither may start the inventory or close anything.
TEST_F(InventoryWindow, EnterAndEscapeInThePeriodFieldDoNothing) {
  useAddress(loopback::address(13));
  auto simulator = startSimulator(address_, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    QWidget* period = ui::qtControl(*window, IDC_EDIT_PERIOD);
    period->setFocus();
    QTest::keyClicks(period, "5");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(period, key);
    // Sent to the window itself as well, since a key press in the field could be dealt with there
    // and go no further.
    QTest::keyClick(ui::qtWindow(*window), Qt::Key_Escape);
    EXPECT_TRUE(ui::qtWindow(*window)->isVisible());
    // The field held "0" and the typed 5 follows it. This shows that the keys did reach the field.
    EXPECT_EQ(textOf(*window, IDC_EDIT_PERIOD), "05");
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ開始");
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryWindow, APeriodLongerThanTheLongestTimerIsLoggedAndTheInventoryRunsUntilStopped) {
  useAddress(loopback::address(15));
  auto simulator = startSimulator(address_, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    // 2147484 s are 2147484000 ms, which is 353 more than 2147483647, the largest signed 32-bit
    // value. One second less would still fit.
    window->SetDlgItemText(IDC_EDIT_PERIOD, "2147484");  // 2^31 ms and a little more
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ停止");
    // The log is read while the application runs, so the line must have been written by the time
    // the click returns. Only timer 1224 may be reported; the start itself goes on.
    EXPECT_NE(folder_.logText().find("Unable to obtain timer 1224\r\n"), std::string::npos);
    EXPECT_EQ(folder_.logText().find("Unable to obtain timer 1225"), std::string::npos);
    // Without a period timer nothing else ends this run, so the button has to.
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ開始");
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryWindow, AFailedStartReturnsToTheStoppedStateAndTheNextStartWorks) {
  useAddress(loopback::address(14));
  auto simulator = startSimulator(address_, 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    runTimedInventory(*window, "1");  // from now on the start waits for the worker

    sim::Faults faults;
    std::string error;
    // The fault makes the simulator answer ENABLE_ROSPEC with an error status. Parsing is asserted
    // because a text that was not understood would leave no fault, and the start would then
    // succeed.
    ASSERT_TRUE(sim::parseFault(simulator->registry(), "status:ENABLE_ROSPEC:M_ParameterError", faults, error)) << error;
    simulator->setFaults(faults);
    ui::testing::MessageBoxAnswerer answerer;
    click(*window, IDC_BUTTON_INVENTORY);
    // Checked without a wait, as the start fails within the click and the box has been answered by
    // the time it returns.
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].text, "インベントリ開始エラー");
    EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ開始");
    // The three buttons must be usable again, just as after a normal stop; otherwise the next
    // start could not be made.
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_INVENTORY));
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_ANTENNA));
    EXPECT_TRUE(isEnabled(*window, IDC_BUTTON_CLEAR));

    // An empty set of faults makes the simulator answer normally again.
    simulator->setFaults({});
    runTimedInventory(*window, "1");
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "3");
    // Still the one box from the failed start, so the second start raised no error.
    EXPECT_EQ(answerer.boxes().size(), 1u);
    click(*window, IDC_BUTTON_EXIT);
  });
}

// A stop by the button ends the run's period too. Timers fire in the order
// they fall due: had the first run's period been left running, it would fall
// due before the test's own timer and end the open-ended run.
TEST_F(InventoryWindow, AStopByTheButtonEndsThePeriodSoALaterOpenEndedRunGoesOn) {
  useAddress(loopback::address(220));
  auto simulator = startSimulator(address_, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    window->SetDlgItemText(IDC_EDIT_PERIOD, "1");
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ停止");
    // Stops the run right after its start, long before its period of one second is over.
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ開始");

    // "0" makes the second run open-ended, so only a timer left over from the first run could end
    // it.
    window->SetDlgItemText(IDC_EDIT_PERIOD, "0");
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ停止");
    bool twoPeriodsPassed = false;
    // Set after both starts and longer than the first period: a leftover timer would fall due at
    // about 1000 ms, this one at 2500 ms.
    QTimer::singleShot(2500, [&] { twoPeriodsPassed = true; });
    // The wait has to let events run, or neither this timer nor a leftover one could fire.
    ASSERT_TRUE(waitFor([&] { return twoPeriodsPassed; }));
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ停止") << "an open-ended run runs until stopped";
    click(*window, IDC_BUTTON_INVENTORY);
    click(*window, IDC_BUTTON_EXIT);
  });
}

// With N other than 0 the list shows what the refresh timer last showed: a
// stop does not refresh it. A tag that the worker took in after the last
// refresh (no events run between) is not shown.
TEST_F(InventoryWindow, WithReportsWhileRunningTheStopKeepsTheRowsOfTheLastRefresh) {
  useAddress(loopback::address(221));
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  auto simulator = startSimulator(address_, 3);
  // A copy of the full list, so the third tag can be held back now and brought in later.
  const std::vector<sim::Tag> allTags = simulator->tags();
  simulator->setTags({allTags[0], allTags[1]});
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    // Two rows on screen are the starting point: the refresh has shown the first two tags before
    // the third one appears.
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 2; }));

    simulator->setTags(allTags);
    CReaderSession* session = CReaderSession::GetInstance();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Sleeps rather than calling waitFor, which would let the refresh timer run and show the third
    // tag. The worker has its own thread and goes on while this one is blocked.
    while (session->CopyTagRecords().size() < 3 && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Tells a worker that never took in the tag within 30 seconds from the case under test.
    // Without three records, two rows would prove nothing.
    ASSERT_EQ(session->CopyTagRecords().size(), 3u) << "the worker took in the third tag";

    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), "インベントリ開始");
    // The session holds three records while the list and the count field still show two.
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "2");
    click(*window, IDC_BUTTON_EXIT);
  });
}

}  // namespace

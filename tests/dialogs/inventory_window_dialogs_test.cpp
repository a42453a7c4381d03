// The windows the inventory window opens, through the whole application
// against the simulator: the tag memory dialog by a double-click (only once
// the worker has stopped), the antenna settings dialog with the reader's
// connected antennas and ROSpec (antennas outside it not in use), and the
// one stock window, closed through message 1234 or with the inventory window.
#include "application_fixture.h"

#include "common/loopback_block.h"
#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/store_management_dlg.h"
#include "resources/resource_ids.h"
#include "session/session.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include <QPushButton>

namespace {

using namespace resources;
using dialogtest::click;
using dialogtest::connectTo;
using dialogtest::runApplication;
using dialogtest::startSimulator;
using dialogtest::shownWindows;
using dialogtest::waitFor;
using dialogtest::whenShown;

// Zero-based position in the tag list; column 0 holds the running number.
constexpr int kColumnEpc = 1;

// Tests write the settings through folder_ before runApplication starts the application, so that
// it finds them from the start.
class InventoryWindowDialogs : public ::testing::Test {
 protected:
  dialogtest::ApplicationFolder folder_;
};

// Two watchers are used in turn: the first must see no tag dialog during the run, the second
// drives the dialog that opens after the stop.
TEST_F(InventoryWindowDialogs, ADoubleClickOpensTheTagDialogOnlyAfterAStopAndItReadsTheChosenTag) {
  folder_.writeSettings("[ROReportSpec]\nN=1\n");  // rows while the inventory runs
  auto simulator = startSimulator(loopback::address(150), 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, loopback::address(150));
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = dialogtest::tagListOf(*window);

    bool openedDuringRun = false;
    // The watcher is set up before the double-click. Should a dialog open too early, the handler
    // notes it and closes it, so the test fails on the flag and can still go on.
    auto duringRun = whenShown<CEditTagDlg>([&](CEditTagDlg& tagDialog) {
      openedDuringRun = true;
      ui::qtItem<QPushButton>(tagDialog, IDOK)->click();
    });
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 3; }));
    dialogtest::doubleClickRow(list, 1);
    // The result of this wait is left unused on purpose. It gives a dialog that comes late 300 ms
    // to appear before the flag is checked.
    waitFor([&] { return openedDuringRun; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(openedDuringRun) << "no tag dialog before the inventory has stopped";
    // Dropped here so that this watcher does not answer the dialog meant for the second one.
    duringRun.reset();

    // The same button starts and stops the inventory, so this second click is the stop. The three
    // rows stay.
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(list.rowCount(), 3);
    const std::string epc = list.cellText(1, kColumnEpc);
    std::string caption, targetEpc, result, data;
    bool opened = false;
    // The handler copies the texts into locals because the dialog is closed at its end. It takes
    // the result directly after the click on the read button, so the read has to finish within
    // that click.
    auto afterStop = whenShown<CEditTagDlg>([&](CEditTagDlg& tagDialog) {
      opened = true;
      caption = tagDialog.GetWindowText();
      targetEpc = tagDialog.GetDlgItemText(IDC_EDIT_TARGET_EPC);
      ui::qtItem<QPushButton>(tagDialog, IDC_BUTTON_READ)->click();
      result = tagDialog.GetDlgItemText(IDC_STATIC_RESULT);
      data = tagDialog.GetDlgItemText(IDC_EDIT_DATA);
      ui::qtItem<QPushButton>(tagDialog, IDOK)->click();
    });
    dialogtest::doubleClickRow(list, 1);
    // Checked without a wait: the double-click is expected to return only after the dialog has
    // been opened, answered and closed.
    EXPECT_TRUE(opened);
    EXPECT_EQ(caption, "タグデータ編集　－　" + epc);
    EXPECT_EQ(targetEpc, epc);
    EXPECT_EQ(result, "OK!!!");
    // Six words of 16 bits are 24 hex digits. The data field ends in a space that the list cell
    // does not have, hence the one added here.
    EXPECT_EQ(data, epc + " ") << "six words of the EPC bank from word 2: the EPC";
    EXPECT_TRUE(shownWindows<CEditTagDlg>().empty());
    // The tests leave through this button, since closing the inventory window ends the application
    // and lets runApplication return.
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryWindowDialogs, AntennaSettingsShowTheConnectedAntennasAndTheInstalledROSpec) {
  auto simulator = startSimulator(loopback::address(151), 3);
  // Antenna numbers start at 1 and the arrays below at 0, so antenna 2 is index 1 and gives the
  // second state, "NG".
  simulator->setAntennaConnected(2, false);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, loopback::address(151));
    ASSERT_NE(window, nullptr);
    std::vector<std::string> states, powers;
    std::vector<bool> used;
    std::string frequency;
    // The values are collected here and compared after the click that opens the dialog, when it
    // has been closed again with IDOK.
    auto answer = whenShown<CAntennaChkDlg>([&](CAntennaChkDlg& antennaDialog) {
      for (int antenna = 0; antenna < 4; ++antenna) {
        states.push_back(antennaDialog.GetDlgItemText(kAntennaStateEdits[antenna]));
        powers.push_back(antennaDialog.GetDlgItemText(kAntennaPowerCombos[antenna]));
        used.push_back(antennaDialog.IsDlgButtonChecked(kAntennaUseChecks[antenna]));
      }
      frequency = antennaDialog.GetDlgItemText(IDC_COMBO_FREQUENCY);
      click(antennaDialog, IDOK);
    });
    click(*window, IDC_BUTTON_ANTENNA);
    EXPECT_EQ(states, (std::vector<std::string>{"OK", "NG", "OK", "OK"}));
    EXPECT_EQ(powers, (std::vector<std::string>{"30", "30", "30", "30"})) << "the connect installed index 81 everywhere";
    // Being in use does not depend on being connected: antenna 2 shows "NG" and is still ticked.
    EXPECT_EQ(used, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(frequency, "916.8");
    click(*window, IDC_BUTTON_EXIT);
  });
}

// Antennas that the reader's ROSpec leaves out show as not in use: the window
// prepares the record so before it asks the reader for the ROSpec.
TEST_F(InventoryWindowDialogs, AntennasOutsideTheInstalledROSpecShowAsNotInUse) {
  // Only some keys are given. Antennas 2 and 4 have no power of their own and show 30 below;
  // antennas 1 and 3 have no use key and count as in use.
  folder_.writeSettings("[AntennaConfig]\nTransmitPower1=41\nTransmitPower3=9\nUseAntenna2=0\nUseAntenna4=0\n");
  auto simulator = startSimulator(loopback::address(222), 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, loopback::address(222));
    ASSERT_NE(window, nullptr);
    std::vector<std::string> powers;
    std::vector<bool> used;
    auto answer = whenShown<CAntennaChkDlg>([&](CAntennaChkDlg& antennaDialog) {
      for (int antenna = 0; antenna < 4; ++antenna) {
        powers.push_back(antennaDialog.GetDlgItemText(kAntennaPowerCombos[antenna]));
        used.push_back(antennaDialog.IsDlgButtonChecked(kAntennaUseChecks[antenna]));
      }
      click(antennaDialog, IDOK);
    });
    click(*window, IDC_BUTTON_ANTENNA);
    EXPECT_EQ(used, (std::vector<bool>{true, false, true, false}));
    // The shown powers fit 10 + (index - 1) / 4: index 41 gives 20, index 9 gives 12, and 81, as
    // in the test above, gives 30.
    EXPECT_EQ(powers, (std::vector<std::string>{"20", "30", "12", "30"})) << "the ROSpec configures every antenna";
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryWindowDialogs, OneStockWindowClosedByItsButtonOrWithTheInventoryWindowAndSavedEachTime) {
  auto simulator = startSimulator(loopback::address(152), 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, loopback::address(152));
    ASSERT_NE(window, nullptr);
    click(*window, IDC_BUTTON_STOCK);
    click(*window, IDC_BUTTON_STOCK);
    ASSERT_EQ(shownWindows<CStoreManagementDlg>().size(), 1u) << "the second click raises the first window";
    // This reference is valid only until the window is destroyed, which the wait below brings
    // about. The reopened window therefore needs a reference of its own.
    CStoreManagementDlg& stock = *shownWindows<CStoreManagementDlg>().front();
    stock.SetDlgItemText(IDC_EDIT_PRODUCT_NAME1, "first");
    click(stock, IDC_BUTTON_APPLY_PRODUCTS);
    click(stock, IDOK);
    // IDOK does not destroy the window at once. It still counts as shown here, and goes only when
    // the wait below lets the message be handled.
    EXPECT_EQ(shownWindows<CStoreManagementDlg>().size(), 1u) << "until message 1234 is handled";
    ASSERT_TRUE(waitFor([] { return shownWindows<CStoreManagementDlg>().empty(); }));
    EXPECT_TRUE(folder_.hasSettings()) << "saved when destroyed";

    click(*window, IDC_BUTTON_STOCK);
    ASSERT_EQ(shownWindows<CStoreManagementDlg>().size(), 1u);
    CStoreManagementDlg& reopened = *shownWindows<CStoreManagementDlg>().front();
    // The name applied in the first window is there again in a new one, so it outlived the window
    // it was typed in.
    EXPECT_EQ(reopened.GetDlgItemText(IDC_EDIT_PRODUCT_NAME1), "first");
    reopened.SetDlgItemText(IDC_EDIT_PRODUCT_NAME1, "second");
    click(reopened, IDC_BUTTON_APPLY_PRODUCTS);
    click(*window, IDC_BUTTON_EXIT);
  });
  // Read only after runApplication has returned, because the open stock window saves its table
  // while the application closes.
  const std::vector<std::string> lines = folder_.settingsLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ProductName1=second"), lines.end())
      << "the close steps destroyed the open stock window, which saved its table";
}

// Rows that do not name a tag as a target can name it: no EPC, an EPC whose
// bits are not whole words, or one longer than a target can say. Such a row
// opens no tag dialog, says why, and nothing reaches the reader.
struct RowThatIsNotATarget {
  const char* name;
  // Serves twice: as the text put into the record and as the key by which the test finds the row
  // in the list.
  std::string epcText;
  // Length in bits, set apart from the text because the text can show more digits than the EPC has
  // bits; 0 where there is no EPC.
  uint16_t epcBitCount;
  const char* boxText;
};

// GoogleTest finds this function by its name and prints the case's name in messages, not the bytes
// of the struct.
void PrintTo(const RowThatIsNotATarget& c, std::ostream* out) { *out << c.name; }

// Puts a space before each group but the first, as the list shows an EPC. "AAAAAA" becomes "AAAA
// AA": substr cuts the last group short, and an empty text stays empty.
std::string groupsOfFour(const std::string& digits) {
  std::string text;
  for (size_t i = 0; i < digits.size(); i += 4) text += (i == 0 ? "" : " ") + digits.substr(i, 4);
  return text;
}

// Adds GetParam() to the existing fixture, so the cases share its folder_.
class InventoryWindowRows : public InventoryWindowDialogs, public ::testing::WithParamInterface<RowThatIsNotATarget> {};

TEST_P(InventoryWindowRows, ThatAreNotATagOpenNoAccessAndSayWhy) {
  const RowThatIsNotATarget& c = GetParam();
  // With N=1 the rows appear during the run. The test later compares counts of received messages,
  // which regular keepalive answers would upset.
  folder_.writeSettings("[ROReportSpec]\nN=1\n[Keepalive]\nPeriodMs=0\n");
  auto simulator = startSimulator(loopback::address(153), 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, loopback::address(153));
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = dialogtest::tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    // The row as a report of that kind leaves it in the session's records.
    CReaderSession* session = CReaderSession::GetInstance();
    {
      // The lock guards tagRecords, which the worker fills as well. The block ends before the wait
      // below, so the mutex is free again while the list is expected to pick up the new row.
      std::lock_guard<std::mutex> hold(session->tagListLock);
      TagRecord record;
      record.epcText = c.epcText;
      record.epcBitCount = c.epcBitCount;
      session->tagRecords.merge(std::move(record));
    }
    // The row must be on screen before the stop, because with N=1 a stop does not refresh the
    // list.
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 2; }));
    click(*window, IDC_BUTTON_INVENTORY);
    const std::vector<std::string> epcs = dialogtest::columnTexts(list, kColumnEpc);
    // Found by its text, so the test does not depend on the order in which the two rows are
    // listed.
    const auto row = std::find(epcs.begin(), epcs.end(), c.epcText);
    ASSERT_NE(row, epcs.end());

    // Counted after the stop and directly before the double-click, so messages of the run itself
    // do not look like an access.
    const size_t sent = dialogtest::receivedTypes(*simulator).size();
    bool opened = false;
    // One watcher serves both double-clicks: the flag must stay false for the row without a target
    // and turn true for the reader's tag.
    auto tagDialog = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
      opened = true;
      ui::qtItem<QPushButton>(editor, IDOK)->click();
    });
    ui::testing::MessageBoxAnswerer answerer;
    dialogtest::doubleClickRow(list, static_cast<int>(row - epcs.begin()));
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].text, c.boxText);
    EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
    EXPECT_FALSE(opened);
    EXPECT_EQ(dialogtest::receivedTypes(*simulator).size(), sent) << "something reached the reader";

    // The reader's own tag still opens the dialog.
    dialogtest::doubleClickRow(list, row == epcs.begin() ? 1 : 0);
    // The list has two rows, so the reader's tag is at index 1 if the added row is at 0, and at 0
    // otherwise. The flag was still false before this double-click.
    EXPECT_TRUE(opened);
    click(*window, IDC_BUTTON_EXIT);
  });
}

// The last two cases sit on either side of the word rule: 108 bits are 6.75 words, while 512 bits
// are 32 whole words, one more than the 31 allowed. The case name becomes part of the test name,
// so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InventoryWindowRows,
    ::testing::Values(
        RowThatIsNotATarget{"MissingEpc", "---missing-epc-data---", 0,
                            "この行にはタグのEPCがないため、タグメモリにアクセスできません。"},
        RowThatIsNotATarget{"UnknownEpcType", "---unknown-epc-data-type---", 0,
                            "この行にはタグのEPCがないため、タグメモリにアクセスできません。"},
        // 108 bits show as 14 bytes: seven words on screen, not on the tag.
        RowThatIsNotATarget{"NotWholeWords", groupsOfFour(std::string(28, 'A')), 108,
                            "このタグのEPCはワード単位の長さではないため、タグメモリにアクセスできません。"},
        RowThatIsNotATarget{"LongerThanATargetCanSay", groupsOfFour(std::string(128, 'B')), 512,
                            "このタグのEPCは31ワードを超えるため、タグメモリにアクセスできません。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

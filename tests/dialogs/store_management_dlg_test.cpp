// CStoreManagementDlg: the product table from and to the settings file, the
// stock list recounted every second from the session's tag records, the
// product edits, and closing through the notify window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <mutex>
#include <sstream>

#include "common/loopback_block.h"
#include "common/temporary_folder.h"
#include "common/text_lines.h"
#include "dialogs/store_management_dlg.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "settings/profile.h"
#include "simulated_reader.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

namespace {

using namespace resources;
using dlgtest::eventually;

// Stands for the inventory window: notes the messages posted to it.
class NotifyWindow : public ui::CDialogBase {
 public:
  NotifyWindow() : CDialogBase(FindDialogTemplate(IDD_MAIN_DIALOG)) {}
  // In order of arrival. Posted messages come in through the event loop, so a test processes
  // events before it looks here.
  std::vector<int> messages;

 protected:
  void OnPostedMessage(int message) override { messages.push_back(message); }
};

class StockWindow : public ::testing::Test {
 protected:
  // Settings and tag records a test wants at the start are put in place before this call. It may
  // be called again after close(), which gives a new window that reads the settings file afresh. A
  // failed assertion leaves this helper but not the test.
  void open() {
    window = std::make_unique<CStoreManagementDlg>(&notify);
    ASSERT_TRUE(window->Create());
    ui::qtWindow(*window)->show();
  }
  void close() {
    // Destroying the window is what writes the product table, so the settings file is worth
    // reading after this call and not before.
    window->DestroyWindow();
    window.reset();
  }
  ui::QtReportList* list() const { return ui::qtItem<ui::QtReportList>(*window, IDC_LIST_STOCK); }
  QString count(int row) const { return QString::fromStdString(list()->cellText(row, 1)); }
  // Waits for the recount (every second) to show these counts in rows 1 to 10.
  bool countsBecome(const QStringList& counts) {
    // Compares the whole column, so a missing or extra row fails as a wrong count does. The
    // default limit of eventually() leaves room for many recounts.
    return eventually([&] {
      QStringList shown;
      for (int row = 0; row < list()->rowCount(); ++row) shown << count(row);
      return shown == counts;
    });
  }
  void addRecords(const std::vector<std::string>& epcTexts) {
    // The window's recount reads the same records, so they are changed under the session's own
    // lock.
    std::lock_guard<std::mutex> hold(reader.session().tagListLock);
    for (const std::string& epc : epcTexts) reader.session().tagRecords.merge(TagRecord{epc, -50, 1, 1});
  }
  // Changes the edit alone; the table behind it follows with apply().
  void setEdit(int id, const QString& text) { ui::qtItem<QLineEdit>(*window, id)->setText(text); }
  QString edit(int id) const { return QString::fromStdString(window->GetDlgItemText(id)); }
  void apply() { ui::qtItem<QPushButton>(*window, IDC_BUTTON_APPLY_PRODUCTS)->click(); }

  // The order of these members matters: they are destroyed from last to first, so the window goes
  // before the notify window it points to, and both go before the session and the settings path
  // are taken down.
  dlgtest::SimulatedReader reader;
  NotifyWindow notify;
  std::unique_ptr<CStoreManagementDlg> window;
};

QStringList zerosExcept(std::map<int, QString> counts) {
  QStringList shown;
  // Keys are row numbers from 1, unlike the list's rows from 0: {1, "b"} and {3, "1"} give b, 0, 1
  // and then seven zeros. The map is taken by value because operator[] needs one it may change.
  for (int row = 1; row <= 10; ++row) shown << (counts.count(row) ? counts[row] : "0");
  return shown;
}

TEST_F(StockWindow, OpensWithTheStoredTableAndTenRowsOfZeroCounts) {
  reader.writeSettings("[StoreManagement]\nProductName1=りんご\nMatchDigit1=7\nMatchDigit2=c\n");
  open();
  EXPECT_EQ(edit(IDC_EDIT_PRODUCT_NAME1), "りんご");
  EXPECT_EQ(edit(IDC_EDIT_MATCH_DIGIT1), "7");
  // The edits' ids follow each other, so the id of the first plus n is product n + 1. The stored
  // small c comes back as a capital.
  EXPECT_EQ(edit(IDC_EDIT_MATCH_DIGIT1 + 1), "C");
  EXPECT_EQ(edit(IDC_EDIT_MATCH_DIGIT1 + 2), "FF") << "a product without a digit";
  EXPECT_EQ(edit(IDC_EDIT_PRODUCT_NAME1 + 9), "");
  ASSERT_EQ(list()->rowCount(), 10) << "empty names have rows too";
  EXPECT_EQ(list()->cellText(0, 0), "りんご");
  EXPECT_EQ(list()->model()->headerData(0, Qt::Horizontal).toString(), "名称");
  EXPECT_EQ(list()->model()->headerData(1, Qt::Horizontal).toString(), "在庫数");
  EXPECT_EQ(count(0), "0");
  // Every row whole in the window, none cut off at the bottom.
  for (int row = 0; row < 10; ++row) {
    const QRect shown = list()->visualRect(list()->model()->index(row, 0));
    EXPECT_GE(shown.top(), 0) << row;
    // The bottom of a QRect is its last pixel inside, hence the height less one.
    EXPECT_LE(shown.bottom(), list()->viewport()->height() - 1) << "row " << row << " is cut off";
  }
}

TEST_F(StockWindow, ElevenTagsOfAnInventoryEndingInTheSameDigitShowB) {
  std::vector<sim::Tag> tags;
  // Adding 0x10 leaves the last digit alone: the words run from 0x0107 to 0x01A7 and all end in 7.
  // The tag added after them ends in 8.
  for (uint16_t n = 0; n < 11; ++n) tags.push_back(dlgtest::nearTag({0x3000, 0x1111, 0x2222, uint16_t(0x0107 + 0x10 * n)}));
  tags.push_back(dlgtest::nearTag({0x3000, 0x1111, 0x2222, 0x0008}));
  ASSERT_TRUE(reader.start(loopback::address(140), std::move(tags)));
  ASSERT_TRUE(reader.connect());
  ASSERT_TRUE(reader.runInventory());
  // All twelve tags must be in the records before the window is judged, or a tag the reader missed
  // would look like a counting error.
  ASSERT_EQ(reader.session().CopyTagRecords().size(), 12u);
  reader.writeSettings("[StoreManagement]\nMatchDigit1=7\nMatchDigit3=8\n");
  open();
  // Counts are shown in hexadecimal, so the eleven tags ending in 7 appear as b.
  EXPECT_TRUE(countsBecome(zerosExcept({{1, "b"}, {3, "1"}})));
}

TEST_F(StockWindow, ATagCountsForTheFirstProductWithItsDigitOnly) {
  // Products 2 and 5 share the digit A. The three EPCs ending in A or a all go to product 2, and
  // product 5 stays at 0. The two placeholder texts end in a dash and the last record is empty, so
  // none of these counts anywhere.
  reader.writeSettings("[StoreManagement]\nMatchDigit2=A\nMatchDigit5=A\nMatchDigit6=3\n");
  addRecords({"3000 0000 000A", "3000 0001 000A", "3000 0002 000a", "3000 0003 0003", "---missing-epc-data---",
              "---unknown-epc-data-type---", ""});
  open();
  EXPECT_TRUE(countsBecome(zerosExcept({{2, "3"}, {6, "1"}})));
}

TEST_F(StockWindow, AppliedEditsCountFromTheNextRecount) {
  // One EPC ends in 0 and two end in F, which gives the 1 of the first row and the 2 of the third
  // after apply().
  addRecords({"3000 0000 0000", "3000 0000 000F", "3000 0000 001F"});
  open();
  setEdit(IDC_EDIT_MATCH_DIGIT1, "");       // emptied: digit 0
  setEdit(IDC_EDIT_MATCH_DIGIT1 + 1, "FF");  // still no digit
  setEdit(IDC_EDIT_MATCH_DIGIT1 + 2, "F");
  setEdit(IDC_EDIT_MATCH_DIGIT1 + 3, " 0x1");
  setEdit(IDC_EDIT_PRODUCT_NAME1 + 2, "みかん");
  apply();
  EXPECT_TRUE(countsBecome(zerosExcept({{1, "1"}, {3, "2"}})));
  // The third product: row 2 of the list, as its rows start at 0.
  EXPECT_EQ(list()->cellText(2, 0), "みかん");
  EXPECT_EQ(edit(IDC_EDIT_MATCH_DIGIT1), "") << "the edits stay as typed";
}

TEST_F(StockWindow, TheTableIsSavedInOrderWhenDestroyedAndComesBackWhole) {
  // The phrase has 12 characters; three of them make 36, cut to 32. Each takes three bytes in
  // UTF-8, so the name is 96 bytes long in the file and would show a limit counted in bytes.
  const QString longName = QString("在庫管理用の商品名です。").repeated(3).left(32);
  ASSERT_EQ(longName.size(), 32);
  open();
  setEdit(IDC_EDIT_PRODUCT_NAME1, longName);
  setEdit(IDC_EDIT_MATCH_DIGIT1, "b");
  setEdit(IDC_EDIT_PRODUCT_NAME1 + 1, "unset");
  apply();
  // Typed after apply(), so it must be missing both from the file and from the window opened
  // again.
  setEdit(IDC_EDIT_PRODUCT_NAME1 + 2, "typed, never applied");
  EXPECT_EQ(reader.settingsText(), "") << "nothing is written before the window goes";
  close();

  const std::vector<std::string> lines = linesOf(reader.settingsText());
  // One section line, ten names and ten digits. Digit n is therefore at index 10 + n, from 11 to
  // 20.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "[StoreManagement]");
  EXPECT_EQ(lines[1], "ProductName1=" + longName.toStdString());
  EXPECT_EQ(lines[2], "ProductName2=unset");
  EXPECT_EQ(lines[3], "ProductName3=");
  EXPECT_EQ(lines[11], "MatchDigit1=B");
  // A product without a digit is stored as an empty value and shown as FF when read back. In the
  // edit an empty text means digit 0 instead, so the two must not be mixed up.
  for (int row = 2; row <= 10; ++row) EXPECT_EQ(lines[10 + row], "MatchDigit" + std::to_string(row) + "=");

  open();
  EXPECT_EQ(edit(IDC_EDIT_PRODUCT_NAME1), longName);
  EXPECT_EQ(edit(IDC_EDIT_MATCH_DIGIT1), "B");
  EXPECT_EQ(edit(IDC_EDIT_PRODUCT_NAME1 + 1), "unset");
  EXPECT_EQ(edit(IDC_EDIT_MATCH_DIGIT1 + 1), "FF") << "still without a digit";
  EXPECT_EQ(edit(IDC_EDIT_PRODUCT_NAME1 + 2), "");
}

TEST_F(StockWindow, CountsFallToZeroAfterTheTagRecordsAreCleared) {
  reader.writeSettings("[StoreManagement]\nMatchDigit1=1\n");
  addRecords({"3000 0000 0001", "3000 0000 0011"});
  open();
  // The count of 2 has to be seen first; otherwise the zeros of a newly opened window would pass
  // the last check without any recount.
  ASSERT_TRUE(countsBecome(zerosExcept({{1, "2"}})));
  reader.session().ClearTagRecords();
  EXPECT_TRUE(countsBecome(zerosExcept({})));
}

TEST_F(StockWindow, ClosingOnlyNotifiesAndEnterAndEscapeAreSwallowed) {
  open();
  QTest::keyClick(ui::qtControl(*window, IDC_EDIT_PRODUCT_NAME1), Qt::Key_Escape);
  QTest::keyClick(ui::qtControl(*window, IDC_EDIT_PRODUCT_NAME1), Qt::Key_Return);
  QTest::keyClick(ui::qtWindow(*window), Qt::Key_Escape);
  // Gives a message posted by one of the keys the chance to arrive, so that the empty list below
  // means something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(notify.messages.empty());
  EXPECT_TRUE(ui::qtWindow(*window)->isVisible());

  // The button and the close box take the same way: each posts one message to the notify window
  // and leaves the window standing. Destroying it is left to the receiver.
  ui::qtItem<QPushButton>(*window, IDOK)->click();
  ui::qtWindow(*window)->close();  // the close box
  EXPECT_TRUE(ui::qtWindow(*window)->isVisible()) << "the window waits for the inventory window";
  ASSERT_TRUE(eventually([&] { return notify.messages.size() == 2; }));
  EXPECT_EQ(notify.messages, (std::vector<int>{1234, 1234}));
  EXPECT_FALSE(window->IsWindowDestroyed());
}

// Points the settings file below a plain file, where no one can write it.
class UnwritableSettings {
 public:
  UnwritableSettings() {
    // A path that goes through a plain file cannot be opened, whatever rights the user has, so
    // this also works for root. The path stays set after this object is gone, until the reader
    // fixture sets it again.
    folder_.write("not-a-folder", "");
    settings::setSettingsFilePath(folder_.file("not-a-folder") + "/Veltrane.ini");
  }

 private:
  TemporaryFolder folder_;
};

TEST_F(StockWindow, ATableThatCannotBeSavedIsSaidAtItsCloseAndTheWindowStaysOpenOnce) {
  open();
  setEdit(IDC_EDIT_PRODUCT_NAME1, "みかん");
  apply();
  // Made after open(), so the table was read from the usual file and just the saving fails.
  UnwritableSettings unwritable;
  {
    // This answerer ends with its block, so the boxes of the first close are not mixed with those
    // of the second, which has to bring none.
    ui::testing::MessageBoxAnswerer answerer;
    ui::qtItem<QPushButton>(*window, IDOK)->click();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].text,
              "在庫管理の設定を保存できませんでした。必要なら名称を控えてから、もう一度閉じてください。");
    EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(notify.messages.empty()) << "the window stays open";
  EXPECT_TRUE(ui::qtWindow(*window)->isVisible());
  EXPECT_EQ(edit(IDC_EDIT_PRODUCT_NAME1), "みかん") << "the names can still be copied";

  ui::testing::MessageBoxAnswerer answerer;
  ui::qtWindow(*window)->close();  // the close box, once more
  ASSERT_TRUE(eventually([&] { return notify.messages.size() == 1; }));
  // Destroyed while the answerer still watches: a further failed save at this point must not bring
  // a box either.
  close();
  EXPECT_TRUE(answerer.boxes().empty()) << "the second close closes, as the box said";
}

TEST_F(StockWindow, ATableThatCannotBeSavedWhenTheInventoryWindowClosesIsSaidWhileTheWindowIsShown) {
  open();
  UnwritableSettings unwritable;
  ui::testing::MessageBoxAnswerer answerer;
  // The text here is shorter than at the window's own close, as it offers no second try. The box
  // has to come from this call, while the window is still visible, and close() must not repeat it.
  window->SaveBeforeClosing();
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "在庫管理の設定を保存できませんでした。");
  EXPECT_TRUE(ui::qtWindow(*window)->isVisible());
  close();
  EXPECT_EQ(answerer.boxes().size(), 1u) << "said once";
}

}  // namespace

// The operator's scenarios, one source for both toolkits: connect, inventory,
// a tag's memory read and written, the antenna settings, the stock window,
// the CSV file, the reader's information, a lost reader and the windows'
// language, driven only through the dialogs' own interface.
#include "scenario_driver.h"
#include "scenario_fixture.h"

#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/main_dlg.h"
#include "dialogs/reader_info_dlg.h"
#include "dialogs/store_management_dlg.h"
#include "dialogs/tag_list_rows.h"
#include "llrp/type_numbers.h"
#include "resources/resource_ids.h"
#include "sim/tag.h"
#include "ui/report_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace scenario {
namespace {

using namespace resources;
namespace msg = llrp::msg;

// The inventory window that a connect to the reader opened, or null.
CMainDlg* connect(CVeltraneDlg& dialog, const std::string& address) {
  dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, address);
  click(dialog, IDC_BUTTON_CONNECT);
  // The shown dialogs are looked through once, without waiting, so the inventory window has to be
  // open by the time click returns. After a failed connect the loop finds none, and the callers
  // stop on the null.
  for (ui::CDialogBase* shown : shownDialogs()) {
    if (auto* window = dynamic_cast<CMainDlg*>(shown)) return window;
  }
  return nullptr;
}

ui::CReportList& tagList(CMainDlg& window) { return *window.ReportList(IDC_LIST_TAGS); }

// Gives the cells in row order, top to bottom, as strings of their own, so the result can still be
// compared after the dialog with the list has closed.
std::vector<std::string> column(ui::CReportList& list, int columnIndex) {
  std::vector<std::string> cells;
  for (int row = 0; row < list.rowCount(); ++row) cells.push_back(list.cellText(row, columnIndex));
  return cells;
}

// Starts an inventory, waits for every tag of the reader in the list, stops.
void inventory(CMainDlg& window, size_t tags) {
  // One button both starts and stops, and its label tells which comes next. The ASSERT macros need
  // a function that returns void, and a failed one leaves only this helper, not the test that
  // called it.
  click(window, IDC_BUTTON_INVENTORY);
  ASSERT_EQ(window.GetDlgItemText(IDC_BUTTON_INVENTORY), "インベントリ停止");
  // The count must match exactly: a tag read again and again during the inventory has to stay one
  // row, or the list would pass the number and the wait would fail.
  ASSERT_TRUE(waitFor([&] { return tagList(window).rowCount() == static_cast<int>(tags); }));
  click(window, IDC_BUTTON_INVENTORY);
  // The stop is waited for, unlike the start, so that callers look at the list only once the
  // window shows itself stopped.
  ASSERT_TRUE(waitFor([&] { return window.GetDlgItemText(IDC_BUTTON_INVENTORY) == "インベントリ開始"; }));
}

TEST_F(DialogScenario, ConnectsOverTcpListsEveryTagAndClosesTheLinkInOrder) {
  // The first number differs for each case, 60 to 67 over these tests; the second is how many tags
  // the inventory then has to list.
  startReader(60, 8);
  runApplication([&](CVeltraneDlg& dialog) {
    // Typed here already so that the picture shows the address; connect() writes the same text
    // again.
    dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, readerAddress_);
    saveWindowPicture(dialog, "connection.png");
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(dialog.IsWindowVisible()) << "the connection dialog hides";
    EXPECT_EQ(window->GetWindowText(), "RFID RW デモアプリ ver 1.0.0.0");
    inventory(*window, 8);
    saveWindowPicture(*window, "inventory.png");
    const std::vector<std::string> epcs = column(tagList(*window), kColumnEpc);
    // Sets are compared because the tags may be listed in any order. A set would hide a doubled
    // row, but inventory() has already held the list to 8 rows.
    EXPECT_EQ(std::set<std::string>(epcs.begin(), epcs.end()), readerEpcTexts());
    EXPECT_EQ(window->GetDlgItemText(IDC_EDIT_TAG_COUNT), "8");
    // Only the fixed parts of the figures are compared, since the number of reads and the seconds
    // change from run to run.
    EXPECT_TRUE(window->GetDlgItemText(IDC_STATIC_FIGURES).starts_with("読取回数："))
        << window->GetDlgItemText(IDC_STATIC_FIGURES);
    EXPECT_NE(window->GetDlgItemText(IDC_STATIC_FIGURES).find("経過時間：00:00:"), std::string::npos);
    click(*window, IDC_BUTTON_EXIT);
  });
  // The settings file and the reader's side are looked at after the run, when the click on the
  // exit button has taken effect: the address is saved, one CLOSE_CONNECTION has arrived and no
  // client is left.
  const std::vector<std::string> settings = settingsLines();
  EXPECT_NE(std::find(settings.begin(), settings.end(), "IPAddr=" + readerAddress_), settings.end());
  EXPECT_EQ(receivedCount(msg::CLOSE_CONNECTION), 1u);
  EXPECT_FALSE(reader_->clientConnected());
}

TEST_F(DialogScenario, ATagIsWrittenAndReadBackAndARefusedValueSendsNothing) {
  startReader(61, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    inventory(*window, 1);
    // These live outside the editor's callback, which fills them while the editor is open; they
    // are checked after the double click below has returned.
    std::vector<AnsweredBox> refusals;
    size_t accessSpecsBefore = 0;
    size_t accessSpecsAfter = 0;
    // The callback must be registered before the double click that opens the editor, and it ends
    // with IDOK so that the editor closes again.
    auto editor = whenShown<CEditTagDlg>([&](CEditTagDlg& tag) {
      tag.CheckDlgButton(IDC_RADIO_BANK_EPC, false);
      tag.CheckDlgButton(IDC_RADIO_BANK_USER, true);
      tag.SetDlgItemText(IDC_EDIT_START_WORD, "2");
      tag.SetDlgItemText(IDC_EDIT_DATA, "BEEF 0102");
      click(tag, IDC_BUTTON_WRITE);
      EXPECT_EQ(tag.GetDlgItemText(IDC_STATIC_RESULT), "OK!!!");
      // The field is emptied first, so that the words found in it afterwards can only come from
      // the read. The result text alone would not show this, as the write has already left the
      // same "OK!!!".
      tag.SetDlgItemText(IDC_EDIT_DATA, "");
      tag.SetDlgItemText(IDC_EDIT_WORD_COUNT, "2");
      click(tag, IDC_BUTTON_READ);
      EXPECT_EQ(tag.GetDlgItemText(IDC_STATIC_RESULT), "OK!!!");
      // The dialog puts a blank after each word it read, the last one included.
      EXPECT_EQ(tag.GetDlgItemText(IDC_EDIT_DATA), "BEEF 0102 ");
      saveWindowPicture(tag, "tag-memory.png");

      // Counted after the good write and read, so that their access specs do not enter the
      // comparison with the count after the refused value.
      accessSpecsBefore = receivedCount(msg::ADD_ACCESSSPEC);
      auto boxes = answerMessageBoxes();
      // Four characters, the right length for one word, but G is not a hexadecimal digit.
      tag.SetDlgItemText(IDC_EDIT_DATA, "12G4");
      click(tag, IDC_BUTTON_WRITE);
      EXPECT_TRUE(boxes->wait(1));
      refusals = boxes->boxes();
      accessSpecsAfter = receivedCount(msg::ADD_ACCESSSPEC);
      click(tag, IDOK);
    });
    doubleClickRow(*window, IDC_LIST_TAGS, 0);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].text, "データには16進数を4桁で1ワードとして、1～64ワード入力してください。");
    EXPECT_EQ(accessSpecsAfter, accessSpecsBefore) << "nothing of a refused value goes to the reader";
    // The simulated reader's own memory is checked, not the dialog's view of it. The write began
    // at word 2, so the range from 2 up to but not including 4 holds 0xBEEF and 0x0102; the
    // refused value, aimed at the same start word, has not changed them.
    const std::vector<uint16_t> user = reader_->tags().at(0).bank(sim::kUserBank);
    EXPECT_EQ(std::vector<uint16_t>(user.begin() + 2, user.begin() + 4), (std::vector<uint16_t>{0xBEEF, 0x0102}));
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(DialogScenario, AppliedAntennaSettingsAreSavedInTheSettingsFile) {
  startReader(62, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    std::vector<AnsweredBox> said;
    // No field is changed before the settings are applied, so the lines expected in the file come
    // from the values the dialog opened with.
    auto antennas = whenShown<CAntennaChkDlg>([&](CAntennaChkDlg& settings) {
      EXPECT_EQ(settings.GetDlgItemText(IDC_COMBO_ANTENNA1_POWER), "30");
      saveWindowPicture(settings, "antenna-settings.png");
      auto boxes = answerMessageBoxes();
      click(settings, IDC_BUTTON_APPLY_ANTENNA);
      EXPECT_TRUE(boxes->wait(1));
      said = boxes->boxes();
      click(settings, IDOK);
    });
    click(*window, IDC_BUTTON_ANTENNA);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "アンテナ設定 成功");
    click(*window, IDC_BUTTON_EXIT);
  });
  const std::vector<std::string> settings = settingsLines();
  // Each line is looked for anywhere in the file, whatever its place. TransmitPower1 is expected
  // as 81, not as the 30 that the combo box shows.
  for (const char* line : {"[AntennaConfig]", "OutPutMode=1", "TransmitPower1=81", "UseAntenna1=1"})
    EXPECT_NE(std::find(settings.begin(), settings.end(), line), settings.end()) << line;
}

TEST_F(DialogScenario, TheStockWindowCountsTheListedTagsByTheTypedRulesAndSavesThem) {
  startReader(63, 12);
  struct Product {
    const char* name;
    char digit;
  };
  // The letters are upper-case because the list shows EPCs in upper-case hexadecimal and the
  // characters are compared as they are.
  const Product products[] = {{"りんご", '1'}, {"みかん", '3'}, {"ぶどう", '5'}, {"もも", '7'},
                              {"なし", '9'},   {"メロン", 'B'}, {"いちご", 'D'}, {"バナナ", 'F'}};
  // A product's count: the listed tags whose EPC ends in its digit, in
  // lower-case hexadecimal as the table shows it.
  std::vector<std::string> expectedCounts(CStoreManagementDlg::kProductCount, "0");
  const std::set<std::string> epcs = readerEpcTexts();
  for (size_t row = 0; row < std::size(products); ++row) {
    // For example, two EPCs ending in 3 give "2" in row 1, and ten would give "a".
    const auto count = std::count_if(epcs.begin(), epcs.end(),
                                     [&](const std::string& epc) { return epc.back() == products[row].digit; });
    char text[8];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(count));
    expectedCounts[row] = text;
  }
  // If all counts were "0", the table could match without applying any rule, so the test insists
  // on at least one tag that counts.
  ASSERT_NE(expectedCounts, std::vector<std::string>(CStoreManagementDlg::kProductCount, "0"))
      << "some of the reader's tags end in a product's digit";
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    inventory(*window, 12);
    click(*window, IDC_BUTTON_STOCK);
    CStoreManagementDlg* stock = nullptr;
    for (ui::CDialogBase* shown : shownDialogs()) {
      if (auto* found = dynamic_cast<CStoreManagementDlg*>(shown)) stock = found;
    }
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(window->IsWindowVisible()) << "the inventory window stays";
    ui::CReportList& list = *stock->ReportList(IDC_LIST_STOCK);
    EXPECT_EQ(list.rowCount(), CStoreManagementDlg::kProductCount);
    EXPECT_EQ(list.columnHeader(1), "在庫数");
    for (size_t row = 0; row < std::size(products); ++row) {
      // The edit fields are reached by adding the row to the first one's ID, so the IDs of the
      // eight names, and of the eight digits, must be consecutive.
      stock->SetDlgItemText(IDC_EDIT_PRODUCT_NAME1 + static_cast<int>(row), products[row].name);
      stock->SetDlgItemText(IDC_EDIT_MATCH_DIGIT1 + static_cast<int>(row), std::string(1, products[row].digit));
    }
    click(*stock, IDC_BUTTON_APPLY_PRODUCTS);
    // The whole column is compared at each try, so the wait ends only when all rows are right at
    // the same moment.
    EXPECT_TRUE(waitFor([&] { return column(list, 1) == expectedCounts; })) << "the table counts by the typed rules";
    EXPECT_EQ(list.cellText(0, 0), "りんご");
    saveWindowPicture(*stock, "stock-management.png");
    click(*stock, IDOK);
    // The inventory window deletes the stock window: it is looked for, not
    // asked, from here on.
    EXPECT_TRUE(waitFor([] {
      const std::vector<ui::CDialogBase*> shown = shownDialogs();
      return std::none_of(shown.begin(), shown.end(), [](ui::CDialogBase* dialog) {
        return dynamic_cast<CStoreManagementDlg*>(dialog) != nullptr;
      });
    }));
    click(*window, IDC_BUTTON_EXIT);
  });
  const std::vector<std::string> settings = settingsLines();
  for (const char* line : {"[StoreManagement]", "MatchDigit1=1", "MatchDigit8=F"})
    EXPECT_NE(std::find(settings.begin(), settings.end(), line), settings.end()) << line;
}

TEST_F(DialogScenario, CtrlSSavesTheListAsCsvAndTheReaderTellsOfItself) {
  startReader(64, 4);
  const std::string path = folder_.file("tags.csv");
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    inventory(*window, 4);
    {
      // The answer to the save dialog must be in place before the key is pressed, and the block
      // drops it once the file is there.
      auto save = answerSaveDialog(path);
      pressAccelerator(*window, ui::Accelerator::Save);
      // A file exists as soon as it is created, perhaps before its rows are written; its contents
      // are therefore read only after the application has ended.
      ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder_.file("tags.csv")); }));
    }
    std::vector<std::string> information;
    auto readerInfo = whenShown<CReaderInfoDlg>([&](CReaderInfoDlg& info) {
      information = column(*info.ReportList(IDC_LIST_READER_INFO), 0);
      click(info, IDOK);
    });
    chooseFromContextMenu(*window, "リーダー情報...");
    EXPECT_FALSE(information.empty());
    click(*window, IDC_BUTTON_EXIT);
  });
  const std::string csv = folder_.read("tags.csv");
  // The file begins with the UTF-8 byte order mark. A hexadecimal escape takes in every
  // hexadecimal digit that follows, so the literal works because N is not one; a heading starting
  // with A to F would have to go in a separate literal.
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFNo,EPC,RSSI,AntennaID,回数,")) << csv.substr(0, 80);
  // The last row ends with a line break too, so four tags and the header make five.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << "a header and four tags";
}

TEST_F(DialogScenario, ALostReaderIsSaidOnceAndTheWindowStaysStopped) {
  startReader(65, 2);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    // Set up before the inventory starts, because the message can come at any moment after the
    // reader stops; it stays in place until the window has been closed.
    auto boxes = answerMessageBoxes();
    click(*window, IDC_BUTTON_INVENTORY);
    reader_->stop();
    ASSERT_TRUE(waitFor([&] {
      const std::vector<AnsweredBox> said = boxes->boxes();
      return std::any_of(said.begin(), said.end(),
                         [](const AnsweredBox& box) { return box.text == "リーダーとの接続が切れました"; });
    }));
    // Read without a further wait: by the time the message has been answered, the button must
    // offer to start again.
    EXPECT_EQ(window->GetDlgItemText(IDC_BUTTON_INVENTORY), "インベントリ開始");
    click(*window, IDC_BUTTON_EXIT);
  });
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique among the cases.
struct LanguageCase {
  const char* name;
  const char* override;
  const char* connectionTitle;
  const char* startText;
};

class WindowLanguage : public DialogScenario, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  // Done in the destructor so that it also happens after a failed assertion; otherwise the chosen
  // language would carry over to later tests in the same process.
  ~WindowLanguage() override { setLanguageOverride(""); }
};

TEST_P(WindowLanguage, TheWindowsSpeakTheChosenLanguage) {
  // Both languages run this one body, so the number is picked by the override's first letter: "en"
  // gives 66, "ja" gives 67. A further language would need a number of its own.
  startReader(GetParam().override[0] == 'e' ? 66 : 67, 1);
  // Must come before runApplication, because the language is chosen when the application starts.
  setLanguageOverride(GetParam().override);
  runApplication([&](CVeltraneDlg& dialog) {
    EXPECT_EQ(dialog.GetWindowText(), GetParam().connectionTitle);
    CMainDlg* window = connect(dialog, readerAddress_);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetDlgItemText(IDC_BUTTON_INVENTORY), GetParam().startText);
    click(*window, IDC_BUTTON_EXIT);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WindowLanguage,
    ::testing::Values(LanguageCase{"English", "en", "RFID RW Demo App - Connection", "Start Inventory"},
                      LanguageCase{"Japanese", "ja", "RFID RW デモアプリ　－　接続設定", "インベントリ開始"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario

// The inventory window's additions against the simulator: the list saved as
// CSV (from the context menu and Ctrl+S, whole or not at all), the live
// figures against a report storm, and the reader information window.
#include "application_fixture.h"
#include "context_menu.h"
#include "scoped_home.h"

#include "common/loopback_block.h"
#include "common/temporary_folder.h"
#include "dialogs/reader_info_dlg.h"
#include "dialogs/tag_list_csv.h"
#include "session/session.h"
#include "resources/resource_ids.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace {

using namespace resources;
using dialogtest::chooseFromContextMenu;
using dialogtest::click;
using dialogtest::runApplication;
using dialogtest::tagListOf;
using dialogtest::textOf;
using dialogtest::waitFor;
using dialogtest::whenShown;
using Clock = InventoryFigures::Clock;

// Tests the inventory window by running the whole application against a simulator and comparing
// what the window shows or saves with the list, the simulator's log or fixed texts. The body of
// such a test is a callback given to runApplication(): it connects, runs an inventory, makes its
// checks and clicks the exit button at the end. File dialogs and message boxes block the call that
// opens them, so their answers are always prepared beforehand. Two tests need no window and call
// the file writer and the reader information rows directly.
constexpr int kColumnEpc = 1, kColumnCount = 4;

// Runs an inventory for a second and waits for its stop.
void runOneSecond(CMainDlg& window) {
  window.SetDlgItemText(IDC_EDIT_PERIOD, "1");
  click(window, IDC_BUTTON_INVENTORY);
  // The button shows this start caption again when the run has ended, so the list no longer
  // changes after the wait.
  ASSERT_TRUE(waitFor([&] { return textOf(window, IDC_BUTTON_INVENTORY) == "インベントリ開始"; }));
}

// Answers the next file dialog with this path; remembers what it offered.
struct FileDialogAnswer {
  QString offeredName;
  QString offeredFolder;
  QString title;
  // Stays false if no file dialog appeared; tests check it before they use the other members,
  // which would then be empty.
  bool shown = false;
};

// The caller must keep the returned timer until the dialog has been answered, since destroying a
// QTimer stops it. The answer is captured by reference and has to outlive the timer; the path is
// copied.
std::unique_ptr<QTimer> answerFileDialog(const QString& path, FileDialogAnswer& answer) {
  return whenShown<QFileDialog>([path, &answer](QFileDialog& dialog) {
    answer.shown = true;
    answer.title = dialog.windowTitle();
    answer.offeredFolder = dialog.directory().absolutePath();
    const QStringList selected = dialog.selectedFiles();
    answer.offeredName = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
    // Typed whole into the name field, as an operator may: no wait for the
    // dialog to load another folder.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    // "fileNameEdit" is a child of Qt's own widget dialog; a native platform dialog has no such
    // child and would fail here.
    ASSERT_NE(name, nullptr);
    name->setText(path);
    // QFileDialog::accept() is protected, but QDialog::accept() is public and virtual, so the call
    // through the base still runs the file dialog's override.
    static_cast<QDialog&>(dialog).accept();  // the file dialog checks the name as its Save button does
  });
}

// For "a\r\nb\r\n" the breaks are found at 1 and 4, giving "a" and "b", and begin ends at 6, the
// text's size. A last line without CRLF is not returned and fails the check below.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2)
    lines.push_back(text.substr(begin, end - begin));
  EXPECT_EQ(begin, text.size()) << "every line ends in CRLF";
  return lines;
}

// Splits at each comma and knows no quoting, so a field containing a comma would raise the field
// count that the tests check. Empty fields are kept: "1,,x" gives "1", "" and "x", and an empty
// line gives one empty field.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t begin = 0;
  for (size_t comma; (comma = line.find(',', begin)) != std::string::npos; begin = comma + 1)
    fields.push_back(line.substr(begin, comma - begin));
  fields.push_back(line.substr(begin));
  return fields;
}

class InventoryAdditions : public ::testing::Test {
 protected:
  // Declared first, so the home is set up before the other folders and torn down after them.
  dialogtest::ScopedHome home_;
  dialogtest::ApplicationFolder folder_;
  TemporaryFolder csvFolder_;
};

TEST_F(InventoryAdditions, TheListSavedAsCsvParsesAndHoldsEveryTagWithItsCount) {
  // Written before the application runs. With N=1 the reports arrive during the inventory, in
  // contrast to the N=0 test below.
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  const std::string address = loopback::address(40);
  auto simulator = dialogtest::startSimulator(address, 12);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = dialogtest::connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    runOneSecond(*window);
    ui::QtReportList& list = tagListOf(*window);
    ASSERT_EQ(list.rowCount(), 12);
    // The click changes the sorting before the rows are noted, so a file written in order of
    // arrival instead of display order could be noticed.
    dialogtest::clickColumnHeader(list, kColumnCount);  // saved as shown, in the list's order
    std::vector<std::vector<std::string>> shown;
    for (int row = 0; row < list.rowCount(); ++row) {
      std::vector<std::string> cells;
      // kColumnCount is the index of the read count column, not the number of columns, hence the
      // inclusive bound: cells 0 to 4.
      for (int column = 0; column <= kColumnCount; ++column) cells.push_back(list.cellText(row, column));
      shown.push_back(cells);
    }

    const QString path = QString::fromStdString(csvFolder_.file("tags.csv"));
    FileDialogAnswer answer;
    // Has to come before the menu call, which returns only after the item's handler, and with it
    // the file dialog, has finished.
    auto fileDialog = answerFileDialog(path, answer);
    const QStringList offered = chooseFromContextMenu(*ui::qtWindow(*window), "CSV保存...");
    EXPECT_EQ(offered, QStringList({"CSV保存...", "リーダー情報..."}));
    ASSERT_TRUE(answer.shown);
    EXPECT_EQ(answer.title.toStdString(), "CSV保存");
    EXPECT_TRUE(QRegularExpression("^inventory-\\d{8}-\\d{6}\\.csv$").match(answer.offeredName).hasMatch())
        << answer.offeredName.toStdString();
    EXPECT_EQ(answer.offeredFolder.toStdString(), home_.documents());

    const std::string bytes = csvFolder_.read("tags.csv");
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "byte-order mark";
    const std::vector<std::string> lines = crlfLines(bytes.substr(3));
    // One header line and one line for each row shown.
    ASSERT_EQ(lines.size(), shown.size() + 1);
    // The reader gives the time of a tag's first read, not of its latest.
    EXPECT_EQ(lines[0], "No,EPC,RSSI,AntennaID,回数,初回読取時刻,最終受信時刻");
    const QRegularExpression time("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$");
    for (size_t row = 0; row < shown.size(); ++row) {
      SCOPED_TRACE(row);
      const std::vector<std::string> fields = fieldsOf(lines[row + 1]);
      ASSERT_EQ(fields.size(), 7u);
      std::string epc = shown[row][kColumnEpc];
      // The list shows the EPC in groups divided by blanks; they are removed here because the file
      // holds it without them.
      epc.erase(std::remove(epc.begin(), epc.end(), ' '), epc.end());
      EXPECT_EQ(fields[kColumnEpc], epc) << "EPC without blanks";
      for (int column : {0, 2, 3, 4}) EXPECT_EQ(fields[size_t(column)], shown[row][size_t(column)]);
      EXPECT_TRUE(time.match(QString::fromStdString(fields[5])).hasMatch()) << fields[5];
      EXPECT_TRUE(time.match(QString::fromStdString(fields[6])).hasMatch()) << fields[6];
      // A plain string comparison is enough: the time pattern has a fixed width and runs from year
      // down to milliseconds, so text order is time order.
      EXPECT_LE(fields[5], fields[6]) << "first seen before last seen";
    }

    // Ctrl+S, typed in the list, saves the same list.
    const QString again = QString::fromStdString(csvFolder_.file("again.csv"));
    FileDialogAnswer second;
    auto secondDialog = answerFileDialog(again, second);
    QTest::keyClick(&tagListOf(*window), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(second.shown);
    // Nothing was read between the two saves, so the files must agree byte for byte, including the
    // times.
    EXPECT_EQ(csvFolder_.read("again.csv"), bytes);
    click(*window, IDC_BUTTON_EXIT);
  });
}

// With N 0 every report comes at the stop: the first time is still the
// reader's, when it first read the tag, well before the reports arrived.
TEST_F(InventoryAdditions, WithTheReportsAtTheStopTheFirstReadTimeIsTheReadersAndComesBeforeTheirReceipt) {
  folder_.writeSettings("[ROReportSpec]\nN=0\n");
  const std::string address = loopback::address(44);
  auto simulator = dialogtest::startSimulator(address, 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = dialogtest::connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    runOneSecond(*window);
    ASSERT_EQ(tagListOf(*window).rowCount(), 3);
    const QString path = QString::fromStdString(csvFolder_.file("tags.csv"));
    FileDialogAnswer answer;
    auto fileDialog = answerFileDialog(path, answer);
    chooseFromContextMenu(*ui::qtWindow(*window), "CSV保存...");
    ASSERT_TRUE(answer.shown);
    // Skips the three bytes of the byte-order mark, which would otherwise stick to the first
    // header field.
    const std::vector<std::string> lines = crlfLines(csvFolder_.read("tags.csv").substr(3));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "No,EPC,RSSI,AntennaID,回数,初回読取時刻,最終受信時刻");
    for (size_t row = 1; row < lines.size(); ++row) {
      const std::vector<std::string> fields = fieldsOf(lines[row]);
      ASSERT_EQ(fields.size(), 7u);
      const QString format = QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz");
      const QDateTime first = QDateTime::fromString(QString::fromStdString(fields[5]), format);
      const QDateTime received = QDateTime::fromString(QString::fromStdString(fields[6]), format);
      ASSERT_TRUE(first.isValid() && received.isValid()) << lines[row];
      // The run lasts about 1000 ms and the tags are read early in it, while the reports come at
      // its end. A first time taken at receipt would give a difference near 0; 500 ms separates
      // the two cases with room for a slow machine.
      EXPECT_GE(first.msecsTo(received), 500) << "the first read was taken for the time of the stop: " << lines[row];
    }
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryAdditions, AFailedSaveSaysSoAndLeavesNoFile) {
  const std::string address = loopback::address(41);
  auto simulator = dialogtest::startSimulator(address, 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = dialogtest::connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    runOneSecond(*window);
    // A folder that nobody may write in, root included.
    const QString path = QStringLiteral("/proc/veltrane-inventory.csv");
    FileDialogAnswer answer;
    auto fileDialog = answerFileDialog(path, answer);
    // Two answers are prepared for a single menu call: the file dialog comes first and the error
    // box follows once its path has been accepted.
    ui::testing::MessageBoxAnswerer answerer;
    chooseFromContextMenu(*ui::qtWindow(*window), "CSV保存...");
    ASSERT_TRUE(answerer.wait(1));
    // Only the heading and the path are compared, since the reason after them is worded by the
    // system.
    EXPECT_TRUE(answerer.boxes()[0].text.starts_with("CSV保存エラー\n/proc/veltrane-inventory.csv\n"))
        << answerer.boxes()[0].text;
    EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
    EXPECT_FALSE(std::filesystem::exists("/proc/veltrane-inventory.csv"));
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryAdditions, AWriteThatFailsLeavesTheFolderAsItWas) {
  // The target is a folder: nothing may be written in its place, and no
  // temporary file may stay beside it.
  std::filesystem::create_directory(csvFolder_.file("taken.csv"));
  // Gives the second write an existing file to replace, so success is tested on an overwrite and
  // not just on a new file.
  csvFolder_.write("old.csv", "old");
  std::string reason;
  EXPECT_FALSE(writeFileWhole(csvFolder_.file("taken.csv"), "new", reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(writeFileWhole(csvFolder_.file("old.csv"), "new", reason));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(csvFolder_.path()))
    names.push_back(entry.path().filename().string());
  // directory_iterator returns entries in no particular order, so the names are sorted before they
  // are compared. Exactly two names also means that neither the failed nor the successful write
  // left a temporary file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.csv", "taken.csv"}));
  EXPECT_TRUE(std::filesystem::is_directory(csvFolder_.file("taken.csv")));
  EXPECT_EQ(csvFolder_.read("old.csv"), "new");
}

// What the simulator sent, TagReportData by TagReportData, and when each
// read reached the session.
class ReadLedger {
 public:
  // Fed with the simulator's log texts. The count is made before the lock is taken, so the mutex
  // is held only for the addition.
  void sent(const std::string& logText) {
    // rfind() with position 0 can match only at the very start, so this is a prefix test; log
    // entries other than sent reports are ignored.
    if (logText.rfind(">>> sent\nRO_ACCESS_REPORT", 0) != 0) return;
    size_t count = 0;
    // The ++at moves past the start of the match just found; otherwise find() would return the
    // same position for ever.
    for (size_t at = 0; (at = logText.find("TagReportData (", at)) != std::string::npos; ++at) ++count;
    std::lock_guard<std::mutex> hold(mutex_);
    sent_ += count;
  }
  void arrived() {
    std::lock_guard<std::mutex> hold(mutex_);
    arrivals_.push_back(Clock::now());
  }
  size_t sentCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sent_;
  }
  // Counts the span without its start and with its end, so a read on the border of two adjoining
  // spans belongs to one of them only. An empty from is the clock's epoch and therefore takes in
  // all arrivals up to the end.
  size_t arrivedWithin(Clock::time_point from, Clock::time_point to) {
    std::lock_guard<std::mutex> hold(mutex_);
    return size_t(std::count_if(arrivals_.begin(), arrivals_.end(),
                                [&](Clock::time_point at) { return at > from && at <= to; }));
  }

 private:
  std::mutex mutex_;
  size_t sent_ = 0;
  std::vector<Clock::time_point> arrivals_;
};

TEST_F(InventoryAdditions, TheFiguresFollowAReportStormAndClearResetsThem) {
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  // Declared before the simulator, whose log callback refers to it, so it is still alive while the
  // simulator is being destroyed.
  ReadLedger ledger;
  sim::SimulatorOptions options;
  options.bindAddress = loopback::address(42);
  options.reportRate = 200;  // storm tags only: every read is a new tag
  options.log = [&ledger](const std::string& text) { ledger.sent(text); };
  sim::Simulator simulator(std::move(options));
  ASSERT_EQ(simulator.start(), 0) << simulator.error();

  struct RateSample {
    Clock::time_point from, to;
    double shown;
  };
  std::vector<RateSample> samples;
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = dialogtest::connectTo(dialog, loopback::address(42));
    ASSERT_NE(window, nullptr);
    // Set before the inventory starts, so that the ledger does not miss the first reads.
    CReaderSession::GetInstance()->tagReportObserver = [&ledger](const llrp::Element&) { ledger.arrived(); };
    EXPECT_TRUE(QRegularExpression("^読取回数：0　読取速度：0\\.0 回/秒　経過時間：00:00:00$")
                    .match(QString::fromStdString(textOf(*window, IDC_STATIC_FIGURES)))
                    .hasMatch())
        << textOf(*window, IDC_STATIC_FIGURES);
    click(*window, IDC_BUTTON_INVENTORY);
    const InventoryFigures& figures = window->figures();
    // Every rebuild after the first second gives a rate over a full second.
    ASSERT_TRUE(waitFor([&] {
      // A sample is taken only when the end of the rate span has moved. The condition is polled
      // more often than the figures may change, and one rebuild would otherwise fill all four
      // samples.
      if (figures.elapsed() >= std::chrono::milliseconds(1200) &&
          (samples.empty() || samples.back().to != figures.rateTo()))
        samples.push_back({figures.rateFrom(), figures.rateTo(), figures.readsPerSecond()});
      return samples.size() >= 4;
    }));
    // Stops new storm tags; without this the counts compared next would keep moving.
    simulator.setReportRate(0);
    // Once the storm is over, the window counts every read the simulator sent.
    ASSERT_TRUE(waitFor([&] {
      const size_t sent = ledger.sentCount();
      // The first term is needed because three zeros would also agree. After that the simulator's
      // sent reads, the window's total and the reads that reached the session must be equal.
      return sent > 0 && figures.totalReads() == sent && ledger.arrivedWithin({}, Clock::now()) == sent;
    }));
    const size_t sent = ledger.sentCount();
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), std::to_string(sent)) << "each storm tag is read once";
    EXPECT_EQ(tagListOf(*window).rowCount(), int(sent));
    const QString figuresText = QString::fromStdString(textOf(*window, IDC_STATIC_FIGURES));
    EXPECT_TRUE(figuresText.startsWith(QStringLiteral("読取回数：%1　読取速度：").arg(sent)))
        << figuresText.toStdString();

    for (const RateSample& sample : samples) {
      const std::chrono::duration<double> span = sample.to - sample.from;
      ASSERT_GE(span.count(), 1.0);
      // The reads that reached the session in the span the window measured.
      const double expected = double(ledger.arrivedWithin(sample.from, sample.to)) / span.count();
      ASSERT_GT(expected, 0.0);
      EXPECT_NEAR(sample.shown, expected, expected * 0.1) << "over " << span.count() << " s";
    }

    // The same button stops a running inventory. The clear button is enabled again only after the
    // stop, so the next line waits for that.
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_CLEAR)->isEnabled(); }));
    const auto ranFor = figures.elapsed();
    EXPECT_GE(ranFor, std::chrono::milliseconds(2500));
    QTest::qWait(600);
    // Compared after a further 600 ms, in which a clock that was still running would have moved
    // on.
    EXPECT_EQ(figures.elapsed(), ranFor) << "the elapsed time stops with the run";
    click(*window, IDC_BUTTON_CLEAR);
    EXPECT_EQ(figures.totalReads(), 0u);
    EXPECT_EQ(textOf(*window, IDC_STATIC_FIGURES), "読取回数：0　読取速度：0.0 回/秒　経過時間：00:00:00");
    click(*window, IDC_BUTTON_EXIT);
  });
}

TEST_F(InventoryAdditions, TheReaderInformationShowsTheSimulatorsModelAndFirmwareAndCopiesThem) {
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  const std::string address = loopback::address(43);
  auto simulator = dialogtest::startSimulator(address, 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = dialogtest::connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    std::map<std::string, std::string> rows;
    QString copied;
    auto readerInfo = whenShown<CReaderInfoDlg>([&](CReaderInfoDlg& info) {
      const ui::QtReportList& list = *ui::qtItem<ui::QtReportList>(info, IDC_LIST_READER_INFO);
      for (int row = 0; row < list.rowCount(); ++row)
        rows[list.cellText(row, 0)] = list.cellText(row, 1);
      // Emptied first, so the text checked later can only come from the copy button.
      QApplication::clipboard()->clear();
      click(info, IDC_BUTTON_COPY_READER_INFO);
      copied = QApplication::clipboard()->text();
      click(info, IDOK);
    });
    // Opened on the list this time, not on the window, so the menu must be available there too.
    chooseFromContextMenu(tagListOf(*window), "リーダー情報...");
    EXPECT_EQ(rows["メーカー番号"], "64206");
    EXPECT_EQ(rows["モデル番号"], "4");
    EXPECT_EQ(rows["ファームウェア"], "veltrane-sim 1.0.0");
    EXPECT_EQ(rows["アンテナ数"], "4");
    EXPECT_EQ(rows["送信出力"], "81 段階、10.00 ～ 30.00 dBm");
    EXPECT_EQ(rows["周波数"], "916.8, 918.0, 919.2, 920.4 MHz");
    EXPECT_EQ(rows["地域"], "国コード 392、Japan ARIB STD-T89");
    // The copy holds one line for each row, with item and value divided by a tab, so it can be
    // pasted into a spreadsheet as two columns.
    EXPECT_TRUE(copied.contains("モデル番号\t4\n")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("ファームウェア\tveltrane-sim 1.0.0\n")) << copied.toStdString();

    // While an inventory has the link, the window says so instead.
    click(*window, IDC_BUTTON_INVENTORY);
    ui::testing::MessageBoxAnswerer answerer;
    chooseFromContextMenu(*ui::qtWindow(*window), "リーダー情報...");
    ASSERT_TRUE(answerer.wait(1));
    EXPECT_EQ(answerer.boxes()[0].text, "インベントリ実行中です。停止してからやり直してください。");
    // Stops the inventory before the window is left.
    click(*window, IDC_BUTTON_INVENTORY);
    click(*window, IDC_BUTTON_EXIT);
  });
}

// A reader whose weakest level lies below 0 dBm: the range keeps the sign,
// weakest first, and a standard without a name shows its number.
TEST(ReaderInformation, PowerLevelsBelowZeroDbmKeepTheirSignAndAnUnnamedStandardShowsItsNumber) {
  ReaderCapabilities capabilities;
  // Pairs of level index and power in hundredths of a dBm, deliberately out of order: the weakest
  // is the third entry, the strongest the first. For -1025 both the quotient -10 and the remainder
  // -25 are negative in C++, so the sign has to be written once only to give -10.25.
  capabilities.powerLevels = {{1, 3000}, {2, -500}, {3, -1025}, {4, 0}};
  capabilities.hasRegulatory = true;
  capabilities.countryCode = 840;
  capabilities.communicationsStandard = 12;
  // Built from the capabilities alone, so neither a simulator nor a connection is needed.
  const CReaderInfoDlg info(capabilities, nullptr);
  std::map<std::string, std::string> rows;
  for (const auto& [item, value] : info.rows()) rows[item] = value;
  EXPECT_EQ(rows["送信出力"], "4 段階、-10.25 ～ 30.00 dBm");
  EXPECT_EQ(rows["地域"], "国コード 840、12");
}

}  // namespace

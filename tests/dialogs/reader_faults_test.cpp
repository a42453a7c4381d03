// Reader faults as the operator meets them, through the whole application
// against the simulator: the connection lost during an inventory and during
// a tag read, and a report storm while the inventory window refreshes. The
// windows end in the states and message boxes the operator is meant to see,
// nothing hangs, and a new connection works afterwards.
#include "application_fixture.h"

#include "common/loopback_block.h"
#include "dialogs/edit_tag_dlg.h"
#include "llrp/type_numbers.h"
#include "resources/resource_ids.h"
#include "session/session.h"
#include "session/stop_protocol.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace resources;
using dialogtest::click;
using dialogtest::connectTo;
using dialogtest::runApplication;
using dialogtest::startSimulator;
using dialogtest::tagListOf;
using dialogtest::textOf;
using dialogtest::waitFor;
using dialogtest::whenShown;
using namespace std::chrono_literals;

constexpr int kColumnEpc = 1, kColumnReadCount = 4;
constexpr const char* kStart = "インベントリ開始";
constexpr const char* kStop = "インベントリ停止";
constexpr const char* kWorkerBusyText = "前のインベントリがまだ停止していません。停止するまでお待ちください。";

class ReaderFaults : public ::testing::Test {
 protected:
  bool logged(const std::string& line) const { return folder_.logText().find(line) != std::string::npos; }

  // A second run of the application connects to the healed reader and a
  // timed inventory lists its tags: what the operator does after a lost
  // connection.
  void expectANewConnectionInventories(sim::Simulator& simulator, const std::string& address, size_t tags) {
    simulator.setFaults({});
    runApplication([&](CVeltraneDlg& dialog) {
      CMainDlg* window = connectTo(dialog, address);
      ASSERT_NE(window, nullptr) << "the reconnection failed";
      window->SetDlgItemText(IDC_EDIT_PERIOD, "1");
      click(*window, IDC_BUTTON_INVENTORY);
      EXPECT_TRUE(waitFor([&] { return textOf(*window, IDC_BUTTON_INVENTORY) == kStart; }));
      EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), std::to_string(tags));
      click(*window, IDC_BUTTON_EXIT);
    });
  }

  dialogtest::ApplicationFolder folder_;
};

TEST_F(ReaderFaults, AConnectionLostDuringAnInventoryIsSaidAtOnceKeepsTheListAndTheNextStartReportsAFailure) {
  const std::string address = loopback::address(40);
  folder_.writeSettings("[ROReportSpec]\nN=1\n");  // rows while the inventory runs
  auto simulator = startSimulator(address, 5);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 5; }));

    // The operator does nothing: the window notices the loss by itself.
    ui::testing::MessageBoxAnswerer answerer;
    simulator->dropClient();
    ASSERT_TRUE(answerer.wait(1, 30s)) << "the loss was not said";
    EXPECT_EQ(answerer.boxes()[0].text, "リーダーとの接続が切れました");
    EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
    EXPECT_TRUE(logged("ERROR: the connection to the reader was lost during the inventory, link result "));
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStart) << "back in the stopped state";
    EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled());
    EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_ANTENNA)->isEnabled());
    EXPECT_TRUE(logged("disableROSpec error\r\n"));
    EXPECT_EQ(list.rowCount(), 5) << "the tags read before the loss stay listed";
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "5");

    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(answerer.boxes().size(), 2u);
    EXPECT_EQ(answerer.boxes()[1].text, "インベントリ開始エラー");
    EXPECT_EQ(answerer.boxes()[1].caption, "RFIDデモアプリ");
    EXPECT_TRUE(logged("enableROSpec error\r\n"));
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStart);
    EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled());

    click(*window, IDC_BUTTON_EXIT);  // the teardown's messages fail on the dead link; the application still ends
  });
  expectANewConnectionInventories(*simulator, address, 5);
}

struct TagReadLoss {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  uint32_t closingMessageOfTheRead;  // the read sends DELETE_ACCESSSPEC, ADD_ACCESSSPEC, ENABLE_ACCESSSPEC, ENABLE_ROSPEC
  const char* boxText;               // empty: no box
  const char* logLine;
};

class ReaderFaultsDuringATagRead : public ReaderFaults, public ::testing::WithParamInterface<TagReadLoss> {};

TEST_P(ReaderFaultsDuringATagRead, EndInNGWithTheBoxesOfTheStepThatFailedAndTheDialogStaysUsable) {
  const TagReadLoss& loss = GetParam();
  // No keepalives: their answers would count among the messages the fault counts.
  folder_.writeSettings("[ROReportSpec]\nN=1\n[Keepalive]\nPeriodMs=0\n");
  auto simulator = startSimulator(loopback::address(loss.host), 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, loopback::address(loss.host));
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    click(*window, IDC_BUTTON_INVENTORY);

    sim::Faults faults;
    faults.closeAfter = static_cast<uint32_t>(simulator->received().count()) + loss.closingMessageOfTheRead;
    simulator->setFaults(faults);
    std::vector<ui::testing::AnsweredMessageBox> boxes;
    std::string result, data;
    bool buttonsEnabled = false, opened = false;
    auto tagDialog = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
      opened = true;
      ui::testing::MessageBoxAnswerer answerer;
      ui::qtItem<QPushButton>(editor, IDC_BUTTON_READ)->click();
      boxes = answerer.boxes();
      result = editor.GetDlgItemText(IDC_STATIC_RESULT);
      data = editor.GetDlgItemText(IDC_EDIT_DATA);
      buttonsEnabled = ui::qtControl(editor, IDC_BUTTON_READ)->isEnabled() && ui::qtControl(editor, IDC_BUTTON_WRITE)->isEnabled();
      ui::qtItem<QPushButton>(editor, IDOK)->click();
    });
    dialogtest::doubleClickRow(list, 0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(result, "NG!!!");
    EXPECT_EQ(data, "");
    EXPECT_TRUE(buttonsEnabled);
    if (std::string(loss.boxText).empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, loss.boxText);
      EXPECT_EQ(boxes[0].caption, "RFIDデモアプリ");
    }
    EXPECT_TRUE(logged(loss.logLine));
    EXPECT_TRUE(dialogtest::shownWindows<CEditTagDlg>().empty());
    click(*window, IDC_BUTTON_EXIT);
  });
  expectANewConnectionInventories(*simulator, loopback::address(loss.host), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReaderFaultsDuringATagRead,
    ::testing::Values(TagReadLoss{"OnDeleteAccessSpec", 41, 1, "deleteAllAccessSpecsエラー",
                                  "deleteAllAccessSpecs error\r\n"},
                      // The AccessSpec of the read cannot be deleted from a reader that is gone: said so.
                      TagReadLoss{"OnEnableROSpec", 42, 4, "deleteAllAccessSpecsエラー", "enableROSpec error\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

sim::Faults enableFault(sim::MessageFault::Kind kind, uint32_t delayMs = 0) {
  sim::MessageFault fault;
  fault.kind = kind;
  fault.messageType = llrp::msg::ENABLE_ROSPEC;
  fault.statusCode = 100;  // M_ParameterError, for a refusal
  fault.delayMs = delayMs;
  sim::Faults faults;
  faults.perMessage.push_back(fault);
  return faults;
}

struct FailedStart {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  sim::MessageFault::Kind fault;
  bool afterASuccessfulRun;
};

void PrintTo(const FailedStart& c, std::ostream* out) { *out << c.name; }

class ReaderFaultsAtAStart : public ReaderFaults, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(ReaderFaultsAtAStart, ARefusedOrUnansweredEnableShowsTheStartErrorEveryTimeAndLeavesTheWindowStopped) {
  const FailedStart& c = GetParam();
  const std::string address = loopback::address(c.host);
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  auto simulator = startSimulator(address, 3);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    if (c.afterASuccessfulRun) {
      click(*window, IDC_BUTTON_INVENTORY);
      ASSERT_TRUE(waitFor([&] { return list.rowCount() == 3; }));
      click(*window, IDC_BUTTON_INVENTORY);
    }
    simulator->setFaults(enableFault(c.fault));

    for (int attempt = 1; attempt <= 2; ++attempt) {
      ui::testing::MessageBoxAnswerer answerer;
      click(*window, IDC_BUTTON_INVENTORY);
      ASSERT_EQ(answerer.boxes().size(), 1u) << "attempt " << attempt;
      EXPECT_EQ(answerer.boxes()[0].text, "インベントリ開始エラー");
      EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
      EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStart);
      // Usable again once the worker has given the enable up.
      EXPECT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled(); }));
      EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_ANTENNA)->isEnabled());
      EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_CLEAR)->isEnabled());
    }

    simulator->setFaults({});
    ui::testing::MessageBoxAnswerer answerer;
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStop);
    EXPECT_TRUE(waitFor([&] { return list.rowCount() == 3; }));
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_TRUE(answerer.boxes().empty()) << "a stop after failed starts waits for nothing";
    click(*window, IDC_BUTTON_EXIT);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReaderFaultsAtAStart,
    ::testing::Values(FailedStart{"RefusedFirstStart", 200, sim::MessageFault::Kind::Status, false},
                      FailedStart{"RefusedLaterStart", 201, sim::MessageFault::Kind::Status, true},
                      FailedStart{"UnansweredFirstStart", 202, sim::MessageFault::Kind::Drop, false},
                      FailedStart{"UnansweredLaterStart", 203, sim::MessageFault::Kind::Drop, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderFaults, AfterALateEnableTheWindowKeepsOffTheLinkUntilTheWorkerHasLeftIt) {
  const std::string address = loopback::address(204);
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  auto simulator = startSimulator(address, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    click(*window, IDC_BUTTON_INVENTORY);

    // The reader answers the enable after 5 s: the window's 2 s start wait
    // runs out first, and the worker stays in the exchange for 3 s more.
    simulator->setFaults(enableFault(sim::MessageFault::Kind::Delay, 5000));
    const size_t first = dialogtest::receivedTypes(*simulator).size();
    {
      ui::testing::MessageBoxAnswerer answerer;
      click(*window, IDC_BUTTON_INVENTORY);
      ASSERT_EQ(answerer.boxes().size(), 1u);
      EXPECT_EQ(answerer.boxes()[0].text, "インベントリ開始エラー");
    }
    simulator->setFaults({});
    // Right away, the operator starts again and double-clicks the tag.
    bool opened = false;
    auto early = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
      opened = true;
      ui::qtItem<QPushButton>(editor, IDOK)->click();
    });
    EXPECT_FALSE(ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled());
    EXPECT_FALSE(ui::qtControl(*window, IDC_BUTTON_ANTENNA)->isEnabled());
    EXPECT_FALSE(ui::qtControl(*window, IDC_BUTTON_CLEAR)->isEnabled());
    ui::qtItem<QPushButton>(*window, IDC_BUTTON_INVENTORY)->click();
    {
      ui::testing::MessageBoxAnswerer answerer;
      dialogtest::doubleClickRow(list, 0);
      ASSERT_EQ(answerer.boxes().size(), 1u) << "the refused double-click is said";
      EXPECT_EQ(answerer.boxes()[0].text, kWorkerBusyText);
      EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
    }
    ASSERT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled(); }));
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStart);
    EXPECT_TRUE(waitFor([&] { return dialogtest::receivedTypes(*simulator).size() >= first + 2; }));
    std::vector<uint16_t> types = dialogtest::receivedTypes(*simulator);
    types.erase(types.begin(), types.begin() + static_cast<long>(first));
    EXPECT_FALSE(opened) << "the tag dialog opened while the worker was still in the enable";
    // The late enable, then the worker's stop: nothing of the window's between them.
    EXPECT_EQ(types, (std::vector<uint16_t>{llrp::msg::ENABLE_ROSPEC, llrp::msg::DISABLE_ROSPEC}));

    // Once the worker is at rest a tag read works as ever.
    std::string result;
    auto reading = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
      ui::qtItem<QPushButton>(editor, IDC_BUTTON_READ)->click();
      result = editor.GetDlgItemText(IDC_STATIC_RESULT);
      ui::qtItem<QPushButton>(editor, IDOK)->click();
    });
    early.reset();
    dialogtest::doubleClickRow(list, 0);
    EXPECT_EQ(result, "OK!!!");
    click(*window, IDC_BUTTON_EXIT);
  });
  EXPECT_FALSE(logged("Ignored unexpected message"));
  EXPECT_FALSE(logged("transact failed"));
}

TEST_F(ReaderFaults, WhenTheTagDialogReturnsWhileTheWorkerStillHoldsTheLinkTheWindowKeepsOffItAndSaysSo) {
  const std::string address = loopback::address(187);
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  auto simulator = startSimulator(address, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    click(*window, IDC_BUTTON_INVENTORY);

    // As after an access that outlasted its wait: the worker still holds the
    // link (here in an enable answered 5 s late) when the operator goes back.
    simulator->setFaults(enableFault(sim::MessageFault::Kind::Delay, 5000));
    auto tagDialog = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
      ASSERT_EQ(CReaderSession::GetInstance()->StartInventory(), 0);
      ui::qtItem<QPushButton>(editor, IDOK)->click();
    });
    dialogtest::doubleClickRow(list, 0);
    EXPECT_FALSE(ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled());
    EXPECT_FALSE(ui::qtControl(*window, IDC_BUTTON_ANTENNA)->isEnabled());
    EXPECT_FALSE(ui::qtControl(*window, IDC_BUTTON_CLEAR)->isEnabled());
    {
      ui::testing::MessageBoxAnswerer answerer;
      bool reopened = false;
      auto again = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
        reopened = true;
        ui::qtItem<QPushButton>(editor, IDOK)->click();
      });
      dialogtest::doubleClickRow(list, 0);
      ASSERT_EQ(answerer.boxes().size(), 1u);
      EXPECT_EQ(answerer.boxes()[0].text, kWorkerBusyText);
      EXPECT_FALSE(reopened);
    }
    simulator->setFaults({});
    requestInventoryStop(*CReaderSession::GetInstance());
    CReaderSession::GetInstance()->roSpecEnabled = 0;
    ASSERT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled(); }));
    EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_ANTENNA)->isEnabled());
    EXPECT_TRUE(ui::qtControl(*window, IDC_BUTTON_CLEAR)->isEnabled());
    click(*window, IDC_BUTTON_EXIT);
  });
}

struct StaleAccess {
  const char* name;
  int host;                 // the reader listens on loopback::address(host)
  uint32_t refusedDeletes;  // DELETE_ACCESSSPECs refused after the write's ADD_ACCESSSPEC
};

void PrintTo(const StaleAccess& c, std::ostream* out) { *out << c.name; }

class ReaderFaultsAfterAWrite : public ReaderFaults, public ::testing::WithParamInterface<StaleAccess> {};

// The write's AccessSpec never meets its tag, and the reader refuses to
// delete it at the end of the run (the worker's delete and the run's own).
// It must not be carried out by the next inventory once the tag is back.
TEST_P(ReaderFaultsAfterAWrite, AnAccessSpecThatCouldNotBeDeletedIsDeletedBeforeTheNextInventoryOrThereIsNone) {
  const StaleAccess& c = GetParam();
  const std::string address = loopback::address(c.host);
  folder_.writeSettings("[ROReportSpec]\nN=1\n");
  auto simulator = startSimulator(address, 1);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    click(*window, IDC_BUTTON_INVENTORY);

    const std::vector<sim::Tag> tags = simulator->tags();
    simulator->setTags({});
    sim::Faults faults;
    std::string error;
    ASSERT_TRUE(sim::parseFault(simulator->registry(),
                                "refuse-after:ADD_ACCESSSPEC:DELETE_ACCESSSPEC:" + std::to_string(c.refusedDeletes),
                                faults, error))
        << error;
    simulator->setFaults(faults);
    std::vector<ui::testing::AnsweredMessageBox> boxes;
    std::string result;
    auto tagDialog = whenShown<CEditTagDlg>([&](CEditTagDlg& editor) {
      ui::testing::MessageBoxAnswerer answerer;
      editor.CheckDlgButton(IDC_RADIO_BANK_USER, true);
      editor.SetDlgItemText(IDC_EDIT_START_WORD, "0");
      editor.SetDlgItemText(IDC_EDIT_DATA, "DEAD BEEF");
      ui::qtItem<QPushButton>(editor, IDC_BUTTON_WRITE)->click();
      boxes = answerer.boxes();
      result = editor.GetDlgItemText(IDC_STATIC_RESULT);
      ui::qtItem<QPushButton>(editor, IDOK)->click();
    });
    dialogtest::doubleClickRow(list, 0);
    EXPECT_EQ(result, "NG!!!");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "deleteAllAccessSpecsエラー");

    simulator->setTags(tags);
    ui::testing::MessageBoxAnswerer answerer;
    size_t first = dialogtest::receivedTypes(*simulator).size();
    if (c.refusedDeletes > 2) {
      click(*window, IDC_BUTTON_INVENTORY);
      ASSERT_EQ(answerer.boxes().size(), 1u);
      EXPECT_EQ(answerer.boxes()[0].text, "インベントリ開始エラー");
      EXPECT_TRUE(logged("deleteAllAccessSpecs error\r\n"));
      std::vector<uint16_t> types = dialogtest::receivedTypes(*simulator);
      types.erase(types.begin(), types.begin() + static_cast<long>(first));
      EXPECT_EQ(types, std::vector<uint16_t>{llrp::msg::DELETE_ACCESSSPEC}) << "no inventory without the delete";
      ASSERT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled(); }));
      first = dialogtest::receivedTypes(*simulator).size();
    }
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStop);
    EXPECT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    click(*window, IDC_BUTTON_INVENTORY);
    EXPECT_EQ(answerer.boxes().size(), c.refusedDeletes > 2 ? 1u : 0u);
    std::vector<uint16_t> types = dialogtest::receivedTypes(*simulator);
    types.erase(types.begin(), types.begin() + static_cast<long>(first));
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(std::vector<uint16_t>(types.begin(), types.begin() + 2),
              (std::vector<uint16_t>{llrp::msg::DELETE_ACCESSSPEC, llrp::msg::ENABLE_ROSPEC}));
    for (uint8_t bank = 0; bank <= 3; ++bank)
      EXPECT_EQ(simulator->tags().at(0).bank(bank), tags.at(0).bank(bank)) << "bank " << int(bank);
    click(*window, IDC_BUTTON_EXIT);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, ReaderFaultsAfterAWrite,
    ::testing::Values(StaleAccess{"DeletedByTheNextStart", 183, 2}, StaleAccess{"NextStartRefusedUntilDeleted", 184, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The storm's EPCs: a fixed prefix, then a 64-bit serial counted from 0.
constexpr const char* kStormPrefix = "DEAD 570E ";

uint64_t stormSerialOf(const QString& epcText) {
  QString digits = epcText.mid(QString(kStormPrefix).size());
  digits.remove(' ');
  bool ok = false;
  const uint64_t serial = digits.toULongLong(&ok, 16);
  EXPECT_TRUE(ok) << epcText.toStdString();
  return serial;
}

TEST_F(ReaderFaults, AReportStormOfTenSecondsKeepsTheWindowResponsiveAndListsEveryTagOnce) {
  constexpr double kTagsPerSecond = 50000;
  const std::string address = loopback::address(43);
  folder_.writeSettings("[ROReportSpec]\nN=100\n");
  auto simulator = startSimulator(address, 0);
  simulator->setReportRate(kTagsPerSecond);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    window->SetDlgItemText(IDC_EDIT_PERIOD, "10");
    click(*window, IDC_BUTTON_INVENTORY);

    // Between refreshes the window keeps taking events: a posted one runs
    // well within a few refresh periods, and each refresh shows more tags.
    int refreshesSeen = 0;
    int lastCount = 0;
    while (textOf(*window, IDC_BUTTON_INVENTORY) == kStop) {
      bool posted = false;
      QTimer::singleShot(0, ui::qtWindow(*window), [&] { posted = true; });
      ASSERT_TRUE(waitFor([&] { return posted; }, 5s)) << "the window took no event for 5 s";
      const bool refreshed = waitFor(
          [&] {
            return textOf(*window, IDC_BUTTON_INVENTORY) != kStop ||
                   std::stoi(textOf(*window, IDC_EDIT_TAG_COUNT)) > lastCount;
          },
          5s);
      ASSERT_TRUE(refreshed) << "no refresh for 5 s";
      const int count = std::stoi(textOf(*window, IDC_EDIT_TAG_COUNT));
      if (count > lastCount) ++refreshesSeen;
      lastCount = count;
    }
    EXPECT_GE(refreshesSeen, 5) << "the list was rebuilt while the storm ran";

    // With N above 0 the stop keeps the last rebuild: its rows are the first
    // tags of the session's records, each once and read once, in the order
    // the storm sent them.
    const int rows = list.rowCount();
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), std::to_string(rows));
    EXPECT_GE(rows, static_cast<int>(kTagsPerSecond)) << "at least a second's worth of the storm was listed";
    for (int row = 0; row < rows; ++row) {
      const std::string epc = list.cellText(row, kColumnEpc);
      ASSERT_TRUE(epc.starts_with(kStormPrefix)) << epc;
      ASSERT_EQ(stormSerialOf(QString::fromStdString(epc)), static_cast<uint64_t>(row)) << "row " << row;
      ASSERT_EQ(list.cellText(row, kColumnReadCount), "1") << "row " << row;
    }
    const std::vector<TagRecord> records = CReaderSession::GetInstance()->CopyTagRecords();
    EXPECT_GE(records.size(), static_cast<size_t>(rows));
    for (size_t k = 0; k < records.size(); ++k) {
      ASSERT_EQ(stormSerialOf(QString::fromStdString(records[k].epcText)), k) << "record " << k;
      ASSERT_EQ(records[k].readCount, 1) << "record " << k;
    }
    click(*window, IDC_BUTTON_EXIT);
  });
}

// A reader that hangs with its connection open: nothing comes, neither
// reports nor keepalives. The window asks for keepalives after connecting
// and says the reader is lost three periods into the silence, during an
// inventory or between two, with the list kept; the link is then closed,
// so that the next start fails at once.
struct ReaderHang {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  const char* period;  // the inventory's period field: "0" runs until the hang
  const char* freezeAfter;
};

void PrintTo(const ReaderHang& c, std::ostream* out) { *out << c.name; }

class ReaderFaultsOnAHang : public ReaderFaults, public ::testing::WithParamInterface<ReaderHang> {};

TEST_P(ReaderFaultsOnAHang, IsSaidThreeKeepalivePeriodsIntoTheSilenceWithTheListKeptAndTheWindowStopped) {
  const ReaderHang& c = GetParam();
  const std::string address = loopback::address(c.host);
  folder_.writeSettings("[ROReportSpec]\nN=1\n[Keepalive]\nPeriodMs=200\n");
  auto simulator = startSimulator(address, 4);
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(simulator->registry(), c.freezeAfter, faults, error)) << error;
  simulator->setFaults(faults);
  runApplication([&](CVeltraneDlg& dialog) {
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    ui::QtReportList& list = tagListOf(*window);
    ui::testing::MessageBoxAnswerer answerer;
    window->SetDlgItemText(IDC_EDIT_PERIOD, c.period);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 4; }));

    ASSERT_TRUE(answerer.wait(1, 30s)) << "the hang was not said";
    EXPECT_EQ(answerer.boxes()[0].text, "リーダーとの接続が切れました");
    EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
    EXPECT_TRUE(logged("ERROR: the connection to the reader was lost: nothing received for 600 ms\r\n"));
    EXPECT_EQ(textOf(*window, IDC_BUTTON_INVENTORY), kStart) << "back in the stopped state";
    EXPECT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_INVENTORY)->isEnabled(); }));
    EXPECT_EQ(list.rowCount(), 4) << "the tags read before the hang stay listed";

    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_EQ(answerer.boxes().size(), 2u) << "the loss is said once; the next start fails at once";
    EXPECT_EQ(answerer.boxes()[1].text, "インベントリ開始エラー");
    click(*window, IDC_BUTTON_EXIT);
  });
}

INSTANTIATE_TEST_SUITE_P(Moments, ReaderFaultsOnAHang,
                         ::testing::Values(ReaderHang{"DuringAnInventory", 60, "0", "freeze-after:1"},
                                           // A one-second inventory ends before the reader hangs.
                                           ReaderHang{"BetweenInventories", 61, "1", "freeze-after:2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The keepalive request is a message of its own after the connect sequence;
// a reader that answers its keepalives is never taken for lost, however long
// the window stays idle or inventories. Its keepalives are answered with
// their message IDs while the window is idle, too.
TEST_F(ReaderFaults, AReaderThatSendsItsKeepalivesStaysConnectedThroughIdleAndInventoryPeriods) {
  const std::string address = loopback::address(62);
  folder_.writeSettings("[ROReportSpec]\nN=1\n[Keepalive]\nPeriodMs=100\n");
  auto simulator = startSimulator(address, 2);
  runApplication([&](CVeltraneDlg& dialog) {
    ui::testing::MessageBoxAnswerer answerer;
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    const std::vector<uint16_t> types = dialogtest::receivedTypes(*simulator);
    const auto install = std::find(types.begin(), types.end(), llrp::msg::ADD_ROSPEC);
    ASSERT_NE(install, types.end());
    EXPECT_EQ(std::vector<uint16_t>(install + 1, types.end()), std::vector<uint16_t>{llrp::msg::SET_READER_CONFIG})
        << "the keepalive request follows the connect sequence, a message of its own";

    // Twenty periods idle, well past the three of silence that end a link.
    auto acks = [&] { return simulator->received().ofType(llrp::msg::KEEPALIVE_ACK).size(); };
    ASSERT_TRUE(waitFor([&] { return acks() >= 20; })) << "the idle window answers no keepalives";
    window->SetDlgItemText(IDC_EDIT_PERIOD, "1");
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return textOf(*window, IDC_BUTTON_INVENTORY) == kStart; }));
    const size_t afterInventory = acks();
    ASSERT_TRUE(waitFor([&] { return acks() >= afterInventory + 20; }));
    EXPECT_TRUE(answerer.boxes().empty()) << "a reader that keeps sending was taken for lost";
    EXPECT_FALSE(logged("lost"));
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "2");
    click(*window, IDC_BUTTON_EXIT);
  });
}

struct KeepaliveSetting {
  const char* name;
  int host;
  const char* settings;
  const char* fault;  // empty: none
  size_t requests;    // SET_READER_CONFIG messages the reader receives
  bool refusalLogged;
};

void PrintTo(const KeepaliveSetting& c, std::ostream* out) { *out << c.name; }

class ReaderFaultsWithKeepalives : public ReaderFaults, public ::testing::WithParamInterface<KeepaliveSetting> {};

// A reader that refuses keepalives is logged once and still inventories; a
// period of 0 asks for none.
TEST_P(ReaderFaultsWithKeepalives, TheRequestIsSentAsSetAndARefusalIsLoggedWithoutAMessageBox) {
  const KeepaliveSetting& c = GetParam();
  const std::string address = loopback::address(c.host);
  folder_.writeSettings(std::string("[ROReportSpec]\nN=1\n") + c.settings);
  auto simulator = startSimulator(address, 2);
  if (*c.fault != '\0') {
    sim::Faults faults;
    std::string error;
    ASSERT_TRUE(sim::parseFault(simulator->registry(), c.fault, faults, error)) << error;
    simulator->setFaults(faults);
  }
  runApplication([&](CVeltraneDlg& dialog) {
    ui::testing::MessageBoxAnswerer answerer;
    CMainDlg* window = connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    window->SetDlgItemText(IDC_EDIT_PERIOD, "1");
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return textOf(*window, IDC_BUTTON_INVENTORY) == kStart; }));
    EXPECT_EQ(textOf(*window, IDC_EDIT_TAG_COUNT), "2");
    EXPECT_TRUE(answerer.boxes().empty());
    click(*window, IDC_BUTTON_EXIT);
  });
  EXPECT_EQ(simulator->received().ofType(llrp::msg::SET_READER_CONFIG).size(), c.requests);
  const std::string refusal = "WARNING: the reader refused keepalives; TCP keepalive watches the connection instead\r\n";
  EXPECT_EQ(logged(refusal), c.refusalLogged);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReaderFaultsWithKeepalives,
    // The factory reset of the connect sequence is a SET_READER_CONFIG too.
    ::testing::Values(KeepaliveSetting{"Refused", 63, "", "refuse-after:ADD_ROSPEC:SET_READER_CONFIG:1", 2, true},
                      KeepaliveSetting{"Off", 64, "[Keepalive]\nPeriodMs=0\n", "", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

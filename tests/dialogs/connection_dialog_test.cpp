// The connection dialog: its controls from the settings file, the connect
// algorithm with its two message boxes, the serial port's rate, keys, the
// about box (from F1 and from the context menu of the dialog and of every
// control, Qt's own menu items in Japanese), the session's message boxes,
// and what it saves when the application ends.
#include "application_fixture.h"

#include "common/loopback_block.h"
#include "dialogs/about_dlg.h"
#include "link/pseudo_terminal.h"
#include "resources/resource_ids.h"
#include "session/message_box_hook.h"
#include "session/session.h"
#include "ui/control_builder.h"
#include "ui/message_box_answerer.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <thread>

namespace {

using namespace resources;
using dialogtest::click;
using dialogtest::inventoryWindowOf;
using dialogtest::runApplication;
using dialogtest::startSimulator;
using dialogtest::textOf;
using dialogtest::waitFor;

// The folder is a member, so it outlives the dialogs and simulators local to a test, and what a
// dialog saves while closing still lands in it.
class ConnectionDialog : public ::testing::Test {
 protected:
  dialogtest::ApplicationFolder folder_;
};

TEST_F(ConnectionDialog, StartsWithTheDefaultsWithoutASettingsFileAndSavesTheFourKeysInOrderAtTheEnd) {
  auto simulator = startSimulator(loopback::address(1), 3);
  runApplication([&](CVeltraneDlg& dialog) {
    EXPECT_EQ(ui::qtWindow(dialog)->windowTitle().toStdString(), "RFID RW デモアプリ　－　接続設定");
    EXPECT_TRUE(dialog.IsDlgButtonChecked(IDC_RADIO_LAN));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(IDC_RADIO_SERIAL));
    EXPECT_EQ(ui::qtItem<QAbstractButton>(dialog, IDC_RADIO_LAN)->text().toStdString(), "LAN(WLAN)接続");
    EXPECT_EQ(textOf(dialog, IDC_EDIT_IP_ADDRESS), "192.168.0.2");
    EXPECT_TRUE(ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS)->isEnabled());
    EXPECT_EQ(textOf(dialog, IDC_EDIT_PORT_NO), "5084");
    EXPECT_FALSE(ui::qtControl(dialog, IDC_EDIT_PORT_NO)->isEnabled());
    EXPECT_EQ(textOf(dialog, IDC_COMBO_COM_PORT), "COM1");
    EXPECT_FALSE(ui::qtControl(dialog, IDC_COMBO_COM_PORT)->isEnabled());
    EXPECT_EQ(textOf(dialog, IDC_COMBO_BAUDRATE), "115200bps");
    EXPECT_EQ(textOf(dialog, IDC_COMBO_DATA_BITS), "8 bit");
    EXPECT_EQ(textOf(dialog, IDC_COMBO_PARITY), "none");
    EXPECT_EQ(textOf(dialog, IDC_COMBO_STOP_BITS), "1bit");
    EXPECT_EQ(textOf(dialog, IDC_COMBO_FLOW), "Hard");
    EXPECT_FALSE(ui::qtWindow(dialog)->windowIcon().isNull());
    EXPECT_TRUE(folder_.hasLog()) << "the event log is opened at initialisation";
    // runApplication expects the application to end by itself, so the scenario closes the dialog
    // as its last step; the settings are saved on that way out and read afterwards.
    click(dialog, IDCANCEL);
  });
  EXPECT_EQ(folder_.settingsLines(), (std::vector<std::string>{"[ConnectionConfig]", "ConnectionType=1",
                                                               "IPAddr=192.168.0.2", "ComPort=1", "Baudrate=115200"}));
  EXPECT_EQ(simulator->received().count(), 0u) << "closing before any connection sends nothing";
}

// Baudrate is already in the file, so it keeps its first place and only its value changes, while
// the three missing keys are appended in saving order.
TEST_F(ConnectionDialog, TheRadioButtonsChooseBetweenAddressAndPortAndTheChoiceIsSaved) {
  folder_.writeSettings("[ConnectionConfig]\nBaudrate=9600\n");
  runApplication([&](CVeltraneDlg& dialog) {
    click(dialog, IDC_RADIO_SERIAL);
    EXPECT_FALSE(ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS)->isEnabled());
    EXPECT_TRUE(ui::qtControl(dialog, IDC_COMBO_COM_PORT)->isEnabled());
    // Positions count from 0, so 29 is COM30, which is saved as ComPort=30. The choice survives
    // the switch to LAN and back.
    dialog.SelectComboPosition(IDC_COMBO_COM_PORT, 29);
    click(dialog, IDC_RADIO_LAN);
    EXPECT_TRUE(ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS)->isEnabled());
    EXPECT_FALSE(ui::qtControl(dialog, IDC_COMBO_COM_PORT)->isEnabled());
    click(dialog, IDC_RADIO_SERIAL);
    // The field is disabled by now, but its text is saved all the same.
    dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, "reader.example");
    EXPECT_EQ(textOf(dialog, IDC_COMBO_BAUDRATE), "115200bps") << "Baudrate is never read";
    click(dialog, IDCANCEL);
  });
  EXPECT_EQ(folder_.settingsLines(), (std::vector<std::string>{"[ConnectionConfig]", "Baudrate=115200",
                                                               "ConnectionType=2", "IPAddr=reader.example",
                                                               "ComPort=30"}));
}

// The settings file decides the first choices; "Session", "TagPopulation"
// and "N" reach the session at the connect.
struct SettingsCase {
  const char* name;
  const char* settings;
  bool serialChosen;
  const char* comPort;
  uint8_t singulationSession;
  uint16_t tagPopulation;
  uint16_t reportN;
};

// In these rows the connection types 0, 2 and 7 all choose serial, and ports outside 1 to 30 fall
// back to COM1. Session is cut to eight bits before it is limited to 3: 256 becomes 0, where
// limiting first would give 3, and 5 becomes 3. The last two rows keep the low sixteen bits: 65537
// - 65536 = 1 and 65541 - 65536 = 5.
const SettingsCase kSettingsCases[] = {
    {"Defaults", "", false, "COM1", 2, 32, 0},
    {"ConnectionType2", "[ConnectionConfig]\nConnectionType=2\n", true, "COM1", 2, 32, 0},
    {"ConnectionType0", "[ConnectionConfig]\nConnectionType=0\n", true, "COM1", 2, 32, 0},
    {"ConnectionType7", "[ConnectionConfig]\nConnectionType=7\n", true, "COM1", 2, 32, 0},
    {"ComPort30", "[ConnectionConfig]\nComPort=30\n", false, "COM30", 2, 32, 0},
    {"ComPort0", "[ConnectionConfig]\nComPort=0\n", false, "COM1", 2, 32, 0},
    {"ComPort31", "[ConnectionConfig]\nComPort=31\n", false, "COM1", 2, 32, 0},
    {"ComPortMinus1", "[ConnectionConfig]\nComPort=-1\n", false, "COM1", 2, 32, 0},
    {"Session5", "[AntennaConfig]\nSession=5\n", false, "COM1", 3, 32, 0},
    {"Session256", "[AntennaConfig]\nSession=256\n", false, "COM1", 0, 32, 0},
    {"Session1", "[AntennaConfig]\nSession=1\n", false, "COM1", 1, 32, 0},
    {"TagPopulationLow16Bits", "[AntennaConfig]\nTagPopulation=65537\n", false, "COM1", 2, 1, 0},
    {"ReportNLow16Bits", "[ROReportSpec]\nN=65541\n", false, "COM1", 2, 32, 5},
};

// One simulator serves every row. Each row builds its own dialog from the settings just written
// and destroys it at the end, so the next row can connect anew.
TEST_F(ConnectionDialog, SettingsChooseTheControlsAndTheSessionValues) {
  const std::string address = loopback::address(2);
  auto simulator = startSimulator(address, 1);
  for (const SettingsCase& row : kSettingsCases) {
    SCOPED_TRACE(row.name);
    folder_.writeSettings(row.settings);
    CVeltraneDlg dialog;
    ASSERT_TRUE(dialog.Create());
    ui::qtWindow(dialog)->show();
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_RADIO_SERIAL), row.serialChosen);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_RADIO_LAN), !row.serialChosen);
    EXPECT_EQ(ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS)->isEnabled(), !row.serialChosen);
    EXPECT_EQ(ui::qtControl(dialog, IDC_COMBO_COM_PORT)->isEnabled(), row.serialChosen);
    EXPECT_EQ(textOf(dialog, IDC_COMBO_COM_PORT), row.comPort);

    // Some rows start on serial, so LAN is chosen before the address is filled in and the connect
    // pressed; the controls were checked before this.
    click(dialog, IDC_RADIO_LAN);
    dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, address);
    // The simulator may notice the end of the previous row's connection a little late, so the next
    // connect waits until it has no client.
    ASSERT_TRUE(waitFor([&] { return !simulator->clientConnected(); }));
    click(dialog, IDC_BUTTON_CONNECT);
    ASSERT_NE(inventoryWindowOf(dialog), nullptr) << "connected";
    const CReaderSession* session = CReaderSession::GetInstance();
    // The session is looked at before DestroyWindow, while the connection is still up.
    EXPECT_EQ(session->singulationSession, row.singulationSession);
    EXPECT_EQ(session->tagPopulation, row.tagPopulation);
    EXPECT_EQ(session->reportN, row.reportN);
    dialog.DestroyWindow();
  }
}

// The stored address has a simulator listening on it, so a dialog that fell back from the empty
// field to the stored value would connect and be noticed.
TEST_F(ConnectionDialog, AnEmptyAddressAsksForOneAndAttemptsNothing) {
  const std::string address = loopback::address(3);
  auto simulator = startSimulator(address, 1);
  folder_.writeSettings("[ConnectionConfig]\nIPAddr=" + address + "\n");
  CVeltraneDlg dialog;
  ASSERT_TRUE(dialog.Create());
  ui::qtWindow(dialog)->show();
  dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, "");

  ui::testing::MessageBoxAnswerer answerer;
  click(dialog, IDC_BUTTON_CONNECT);
  ASSERT_TRUE(answerer.wait(1));
  EXPECT_EQ(answerer.boxes()[0].text, "IPアドレスを記入してください");
  EXPECT_EQ(answerer.boxes()[0].caption, "RFID RW デモアプリ　－　接続設定");
  EXPECT_TRUE(ui::qtWindow(dialog)->isVisible());
  EXPECT_EQ(inventoryWindowOf(dialog), nullptr);
  EXPECT_FALSE(simulator->clientConnected());
  EXPECT_EQ(simulator->received().count(), 0u);
  dialog.DestroyWindow();
  EXPECT_EQ(simulator->received().count(), 0u) << "no session is left to tear down";
}

// Nothing listens on the address at first, so the connect is refused. The simulator then starts on
// the same address and the same dialog tries again, which shows that a failed attempt leaves
// nothing behind that blocks the next one.
TEST_F(ConnectionDialog, ARefusedConnectionShowsTheErrorAndASecondAttemptWorks) {
  const std::string address = loopback::address(4);
  folder_.writeSettings("[ConnectionConfig]\nIPAddr=" + address + "\n");
  CVeltraneDlg dialog;
  ASSERT_TRUE(dialog.Create());
  ui::qtWindow(dialog)->show();

  ui::testing::MessageBoxAnswerer answerer;
  click(dialog, IDC_BUTTON_CONNECT);
  ASSERT_TRUE(answerer.wait(1));
  EXPECT_EQ(answerer.boxes()[0].text, "Connect to RFID reader error");
  EXPECT_EQ(answerer.boxes()[0].caption, "ERROR");
  EXPECT_TRUE(ui::qtWindow(dialog)->isVisible());
  EXPECT_EQ(textOf(dialog, IDC_EDIT_IP_ADDRESS), address) << "the inputs stay";
  EXPECT_EQ(inventoryWindowOf(dialog), nullptr);

  auto simulator = startSimulator(address, 1);
  click(dialog, IDC_BUTTON_CONNECT);
  // Still the one box of the first attempt: the second has added none.
  EXPECT_EQ(answerer.boxes().size(), 1u);
  EXPECT_FALSE(ui::qtWindow(dialog)->isVisible()) << "the connection dialog hides";
  CMainDlg* window = inventoryWindowOf(dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ui::qtWindow(*window)->isVisible());
  dialog.DestroyWindow();
}

// An empty field brings the request for an address; a single blank does not count as empty and
// goes on to the connection attempt, hence the other message.
TEST_F(ConnectionDialog, AnAddressOfOneBlankIsTriedAndFails) {
  CVeltraneDlg dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, " ");
  ui::testing::MessageBoxAnswerer answerer;
  click(dialog, IDC_BUTTON_CONNECT);
  ASSERT_TRUE(answerer.wait(1));
  EXPECT_EQ(answerer.boxes()[0].text, "Connect to RFID reader error");
  dialog.DestroyWindow();
}

// Return and the keypad's Enter are sent to an edit field, a list and the window itself, since a
// dialog usually treats them as a press of its default button.
TEST_F(ConnectionDialog, EnterIsIgnoredAndEscapeEndsTheApplication) {
  const std::string address = loopback::address(5);
  auto simulator = startSimulator(address, 1);
  folder_.writeSettings("[ConnectionConfig]\nIPAddr=" + address + "\n");
  runApplication([&](CVeltraneDlg& dialog) {
    QTest::keyClick(ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS), Qt::Key_Return);
    // The port list takes keys only while it is enabled, which the serial choice brings about.
    click(dialog, IDC_RADIO_SERIAL);
    QTest::keyClick(ui::qtControl(dialog, IDC_COMBO_COM_PORT), Qt::Key_Return);
    QTest::keyClick(ui::qtWindow(dialog), Qt::Key_Enter);
    EXPECT_TRUE(ui::qtWindow(dialog)->isVisible());
    EXPECT_EQ(inventoryWindowOf(dialog), nullptr);
    QTest::keyClick(ui::qtControl(dialog, IDC_COMBO_COM_PORT), Qt::Key_Escape);
  });
  EXPECT_EQ(simulator->received().count(), 0u);
  EXPECT_EQ(folder_.settingsLines(), (std::vector<std::string>{"[ConnectionConfig]", "IPAddr=" + address,
                                                               "ConnectionType=2", "ComPort=1", "Baudrate=115200"}));
}

// The click does not return until the attempt is over, so the far end of the line is played by a
// thread: it takes the opening command, answers with a message that is not the expected event, and
// takes the closing command.
TEST_F(ConnectionDialog, ASerialConnectOpensTheChosenPortAndClosesTheLinkAfterAFailure) {
  const std::vector<uint8_t> linkConnect = {0x02, 0x80, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x7C};
  const std::vector<uint8_t> linkDisconnect = {0x02, 0x80, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x7B};
  // A KEEPALIVE in a data frame: a message, but not the connection event.
  const std::vector<uint8_t> keepaliveFrame = {0x02, 0x81, 0x00, 0x0A, 0x04, 0x3E, 0x00, 0x00,
                                               0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x29};
  PseudoTerminal line;
  ASSERT_TRUE(line.ready());
  // The SerialPorts section maps the port name COM3 to the pseudo terminal's device, so the dialog
  // opens that instead of real hardware.
  folder_.writeSettings("[ConnectionConfig]\nConnectionType=2\nComPort=3\n[SerialPorts]\nCOM3=" + line.slavePath() +
                        "\n");
  std::vector<uint8_t> opening;
  std::vector<uint8_t> closing;
  std::thread farEnd([&] {
    opening = line.receive(linkConnect.size());
    line.send(keepaliveFrame);
    closing = line.receive(linkDisconnect.size());
  });
  CVeltraneDlg dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(textOf(dialog, IDC_COMBO_COM_PORT), "COM3");
  ui::testing::MessageBoxAnswerer answerer;
  click(dialog, IDC_BUTTON_CONNECT);
  // The thread writes opening and closing, so they may be read only after the join.
  farEnd.join();
  EXPECT_EQ(opening, linkConnect);
  EXPECT_EQ(closing, linkDisconnect);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "Connect to RFID reader error");
  dialog.DestroyWindow();
}

// The port opens at the rate chosen in the list, whatever the default.
TEST_F(ConnectionDialog, ASerialConnectOpensThePortAtTheRateChosenInTheList) {
  const std::vector<uint8_t> linkConnect = {0x02, 0x80, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x7C};
  const std::vector<uint8_t> linkDisconnect = {0x02, 0x80, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x7B};
  const std::vector<uint8_t> keepaliveFrame = {0x02, 0x81, 0x00, 0x0A, 0x04, 0x3E, 0x00, 0x00,
                                               0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x29};
  struct RateCase {
    const char* entry;
    speed_t speed;
  };
  // One rate below and one above the default 115200, so a port left at the default fails both.
  for (const RateCase& c : {RateCase{"9600bps", B9600}, RateCase{"230400bps", B230400}}) {
    SCOPED_TRACE(c.entry);
    PseudoTerminal line;
    ASSERT_TRUE(line.ready());
    folder_.writeSettings("[ConnectionConfig]\nConnectionType=2\nComPort=3\n[SerialPorts]\nCOM3=" +
                          line.slavePath() + "\n");
    CVeltraneDlg dialog;
    ASSERT_TRUE(dialog.Create());
    const int position = ui::qtItem<QComboBox>(dialog, IDC_COMBO_BAUDRATE)->findText(c.entry);
    ASSERT_TRUE(dialog.SelectComboPosition(IDC_COMBO_BAUDRATE, position));
    // The port is set up before the link-connect command is written.
    speed_t speed = B0;
    std::thread farEnd([&] {
      if (line.receive(linkConnect.size()) == linkConnect) {
        // The terminal settings belong to the device and not to a descriptor, so a second open
        // sees the rate the dialog set. O_NOCTTY keeps the terminal from becoming the test's
        // controlling terminal, and O_NONBLOCK keeps open from waiting for a carrier.
        const int slave = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        // If the open or the query fails, speed stays B0, which matches neither case.
        if (slave >= 0 && ::tcgetattr(slave, &settings) == 0) speed = ::cfgetospeed(&settings);
        if (slave >= 0) ::close(slave);
      }
      // The answer is sent whether or not the rate could be read, so the dialog's attempt comes to
      // its end and the click returns.
      line.send(keepaliveFrame);
      line.receive(linkDisconnect.size());
    });
    ui::testing::MessageBoxAnswerer answerer;
    click(dialog, IDC_BUTTON_CONNECT);
    farEnd.join();
    EXPECT_EQ(speed, c.speed);
    dialog.DestroyWindow();
  }
}

// Watches for the about box's context menu and the about box itself, on a
// timer that runs inside their loops: chooses the menu's item, and closes
// the box with its OK button.
class AboutBoxDriver : public QObject {
 public:
  AboutBoxDriver() { startTimer(20); }
  std::vector<std::string> menuItems;
  std::vector<std::string> aboutCaptions;

 protected:
  void timerEvent(QTimerEvent*) override {
    // One tick does one step. The menu comes first and returns; the about box that its item opens
    // is closed by a later tick.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (const QAction* action : menu->actions()) menuItems.push_back(action->text().toStdString());
      // value(0) gives null for a menu without items, where indexing would be invalid.
      menu->setActiveAction(menu->actions().value(0));
      QTest::keyClick(menu, Qt::Key_Return);
      return;
    }
    if (auto* about = dynamic_cast<CAboutDlg*>(ui::dialogOfQtWindow(QApplication::activeModalWidget()))) {
      aboutCaptions.push_back(ui::qtWindow(*about)->windowTitle().toStdString());
      ui::qtItem<QPushButton>(*about, IDOK)->click();
    }
  }
};

TEST_F(ConnectionDialog, TheAboutBoxOpensFromTheContextMenuAndFromF1) {
  runApplication([&](CVeltraneDlg& dialog) {
    AboutBoxDriver driver;
    // F1 opens the box modally, so keyClick returns only after the driver has closed it, and the
    // caption is already recorded.
    QTest::keyClick(ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS), Qt::Key_F1);
    EXPECT_EQ(driver.aboutCaptions, (std::vector<std::string>{"バージョン情報 Veltrane"}));

    const QPoint inside(4, 4);
    // The point lies near the window's corner and the event goes to the window itself, so this is
    // the dialog's own menu and not a control's.
    QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, inside, ui::qtWindow(dialog)->mapToGlobal(inside));
    QApplication::sendEvent(ui::qtWindow(dialog), &menuRequest);
    EXPECT_EQ(driver.menuItems, (std::vector<std::string>{"バージョン情報 Veltrane(&A)..."}));
    EXPECT_EQ(driver.aboutCaptions.size(), 2u);
    EXPECT_TRUE(ui::qtWindow(dialog)->isVisible()) << "the connection dialog goes on";
    click(dialog, IDCANCEL);
  });
}

// The ampersand marks the access key and is part of the action's text, so it has to be in the
// comparison.
const std::string kVersionItem = "バージョン情報 Veltrane(&A)...";

// Watches for context menus on a timer that runs inside their loops: records
// each menu's items (a separator as "") and closes it, or chooses its version
// item when asked to; closes the about box with its OK button.
class ContextMenuDriver : public QObject {
 public:
  explicit ContextMenuDriver(bool chooseVersionItem) : chooseVersionItem_(chooseVersionItem) { startTimer(20); }
  std::vector<std::vector<std::string>> menus;
  int aboutBoxes = 0;

 protected:
  void timerEvent(QTimerEvent*) override {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      // The reference is good only until menus grows again, which does not happen while this
      // menu's items are being recorded.
      std::vector<std::string>& items = menus.emplace_back();
      QAction* version = nullptr;
      for (QAction* action : menu->actions()) {
        items.push_back(action->isSeparator() ? "" : action->text().toStdString());
        if (items.back() == kVersionItem) version = action;
      }
      // A menu without the version item is closed as well, since an open one would keep its loop
      // running and the test would hang.
      if (chooseVersionItem_ && version != nullptr) {
        menu->setActiveAction(version);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        menu->close();
      }
      return;
    }
    if (auto* about = dynamic_cast<CAboutDlg*>(ui::dialogOfQtWindow(QApplication::activeModalWidget()))) {
      ++aboutBoxes;
      ui::qtItem<QPushButton>(*about, IDOK)->click();
    }
  }

 private:
  bool chooseVersionItem_;
};

// sendEvent delivers the event at once, and the menu runs its own loop inside it; when this
// returns, the menu and the about box it may have led to are closed. A driver must therefore be
// alive before the call.
void requestContextMenu(QWidget& control) {
  const QPoint inside = control.rect().center();
  QContextMenuEvent request(QContextMenuEvent::Mouse, inside, control.mapToGlobal(inside));
  QApplication::sendEvent(&control, &request);
}

TEST_F(ConnectionDialog, EveryControlsContextMenuEndsWithTheVersionItemWhetherEnabledOrNot) {
  runApplication([&](CVeltraneDlg& dialog) {
    // Direct children only: the inner widgets of a list, such as its line edit, are not controls
    // of the dialog.
    const QList<QWidget*> controls = ui::qtWindow(dialog)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(controls.size(), 20) << "radio buttons, edits, lists, labels and buttons";
    // Either choice disables some of the controls.
    for (int choice : {IDC_RADIO_LAN, IDC_RADIO_SERIAL}) {
      click(dialog, choice);
      for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className() + (" " + textOf(dialog, ui::controlIdOf(control))));
        // A new driver for each control, so menus holds just the one menu this control opened.
        ContextMenuDriver driver(false);
        requestContextMenu(*control);
        ASSERT_EQ(driver.menus.size(), 1u);
        EXPECT_EQ(driver.menus[0].back(), kVersionItem);
      }
    }
    click(dialog, IDC_RADIO_LAN);
    ContextMenuDriver driver(true);
    requestContextMenu(*ui::qtControl(dialog, IDC_BUTTON_CONNECT));
    requestContextMenu(*ui::qtControl(dialog, IDC_COMBO_FLOW));
    EXPECT_EQ(driver.aboutBoxes, 2);
    click(dialog, IDCANCEL);
  });
}

TEST_F(ConnectionDialog, AnEditFieldsContextMenuIsQtsOwnInJapaneseWithTheVersionItemAtItsEnd) {
  runApplication([&](CVeltraneDlg& dialog) {
    ContextMenuDriver driver(true);
    requestContextMenu(*ui::qtControl(dialog, IDC_EDIT_IP_ADDRESS));
    ASSERT_EQ(driver.menus.size(), 1u);
    // Qt puts the shortcut into the action's text after a tab, and the empty entries are
    // separators, the last of which sets the version item apart from Qt's own.
    EXPECT_EQ(driver.menus[0],
              (std::vector<std::string>{"元に戻す(&U)\tCtrl+Z", "やり直す(&R)\tCtrl+Y", "", "切り取り(&T)\tCtrl+X",
                                        "コピー(&C)\tCtrl+C", "貼り付け(&P)\tCtrl+V", "削除", "",
                                        "すべてを選択\tCtrl+A", "", kVersionItem}));
    EXPECT_EQ(driver.aboutBoxes, 1) << "its version item opens the about box";
    // The driver chose the version item and no editing action, so the text is as before.
    EXPECT_EQ(textOf(dialog, IDC_EDIT_IP_ADDRESS), "192.168.0.2");
    click(dialog, IDCANCEL);
  });
}

TEST_F(ConnectionDialog, TheSessionsConstructionFailuresAreShownAsMessageBoxes) {
  ui::testing::MessageBoxAnswerer answerer;
  {
    // Constructing the dialog is enough to have the session's messages shown as boxes; no window
    // is created here.
    CVeltraneDlg dialog;
    session::showMessageBox("タイプレジストリ", "ERROR");
    ASSERT_TRUE(answerer.wait(1));
    EXPECT_EQ(answerer.boxes()[0].text, "タイプレジストリ");
    EXPECT_EQ(answerer.boxes()[0].caption, "ERROR");
  }
}

}  // namespace

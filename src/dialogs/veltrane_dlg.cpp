// The connection dialog: settings in, controls, the connect algorithm with
// its two message boxes, the hand-over to the inventory window and the
// teardown in its fixed order.
#include "dialogs/veltrane_dlg.h"

#include "dialogs/about_dlg.h"
#include "dialogs/main_dlg.h"
#include "dialogs/number_text.h"
#include "eventlog/event_log.h"
#include "link/tcp_link.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "session/hex_text.h"
#include "session/message_box_hook.h"
#include "session/operations.h"
#include "session/reader_watch.h"
#include "session/session.h"
#include "session/stop_protocol.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "ui/busy_cursor.h"
#include "ui/message_box.h"
#include "ui/translate.h"
#include "ui/translation_mark.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

using namespace resources;

namespace {

const char* const kEnterAddressText = QT_TRANSLATE_NOOP("CVeltraneDlg", "IPアドレスを記入してください");
// The same in both languages, listed in the catalogue all the same.
const char* const kConnectErrorText = QT_TRANSLATE_NOOP("CVeltraneDlg", "Connect to RFID reader error");
const char* const kErrorCaption = QT_TRANSLATE_NOOP("CVeltraneDlg", "ERROR");
const char* const kKeepalivesRefusedLog =
    "WARNING: the reader refused keepalives; TCP keepalive watches the connection instead\r\n";

// The device-namespace form of a port name: "\\.\" + "COM3".
const char* const kDeviceNamespacePrefix = "\\\\.\\";
constexpr int kBaudRate = 115200;
constexpr int kComPortCount = 30;
// How much of the baud-rate list's text is read for its number.
constexpr int kBaudRateTextChars = 9;
constexpr int kHighestSingulationSession = 3;
// How long the teardown waits for the worker to leave the link: a stop's wait.
constexpr int kTeardownRestPolls = 100;

// The keepalive period the settings ask for, held to what a reader may be
// asked for; 0 (or less) asks for none.
int keepalivePeriodOf(int setting) {
  return setting <= 0 ? 0 : std::clamp(setting, kShortestKeepaliveMs, kLongestKeepaliveMs);
}

// The session's texts, which the engine cannot mark for translation itself.
[[maybe_unused]] const char* const kSessionTexts[] = {QT_TRANSLATE_NOOP("session", "タイプレジストリ"),
                                                     QT_TRANSLATE_NOOP("session", "セッションクラス")};

void showSessionMessageBox(const std::string& text, const std::string& caption) {
  ui::MessageBox(nullptr, ui::translate("session", text.c_str()), caption);
}

}  // namespace

CVeltraneDlg::CVeltraneDlg(ui::CDialogBase* parent)
    : CDialogBase(FindDialogTemplate(IDD_VELTRANE_DIALOG), parent, ui::KeyHandling::DialogKeys),
      connectionType_(settings::getProfileInt(settings::kConnectionConfig, settings::kConnectionType,
                                              settings::kConnectionTypeDefault)),
      ipAddress_(settings::getProfileString(settings::kConnectionConfig, settings::kIpAddr, settings::kIpAddrDefault,
                                            settings::kIpAddrMaxChars)),
      comPort_(settings::getProfileInt(settings::kConnectionConfig, settings::kComPort, settings::kComPortDefault)),
      baudRate_(kBaudRate),
      singulationSessionSetting_(
          settings::getProfileInt(settings::kAntennaConfig, settings::kSession, settings::kSessionDefault)),
      tagPopulationSetting_(settings::getProfileInt(settings::kAntennaConfig, settings::kTagPopulation,
                                                    settings::kTagPopulationDefault)),
      reportNSetting_(
          settings::getProfileInt(settings::kROReportSpec, settings::kReportN, settings::kReportNDefault)),
      keepaliveMs_(keepalivePeriodOf(settings::getProfileInt(settings::kKeepalive, settings::kKeepalivePeriodMs,
                                                             settings::kKeepalivePeriodMsDefault))) {
  // The session's construction failures are shown as message boxes without owner.
  session::setMessageBoxHook(showSessionMessageBox);
}

CVeltraneDlg::~CVeltraneDlg() {
  DestroyWindow();
  session::setMessageBoxHook({});
}

void CVeltraneDlg::OnInitDialog() {
  SetIcon(IDR_MAINFRAME);
  initialiseControls();
  offerAboutBox();
  OpenEventLog();
}

void CVeltraneDlg::initialiseControls() {
  const bool tcp = connectionType_ == settings::kConnectionTypeTcp;
  CheckDlgButton(tcp ? IDC_RADIO_LAN : IDC_RADIO_SERIAL, true);
  EnableItem(IDC_EDIT_IP_ADDRESS, tcp);
  EnableItem(IDC_COMBO_COM_PORT, !tcp);
  SetDlgItemText(IDC_EDIT_IP_ADDRESS, ipAddress_);
  SetDlgItemText(IDC_EDIT_PORT_NO, std::to_string(kLlrpPort));
  const bool listedPort = comPort_ >= 1 && comPort_ <= kComPortCount;
  SelectComboPosition(IDC_COMBO_COM_PORT, listedPort ? comPort_ - 1 : 0);
  for (int position = 0; position < ComboCount(IDC_COMBO_BAUDRATE); ++position) {
    if (leadingDecimal(ComboItemText(IDC_COMBO_BAUDRATE, position)) == baudRate_)
      SelectComboPosition(IDC_COMBO_BAUDRATE, position);
  }
  for (int id : {IDC_COMBO_DATA_BITS, IDC_COMBO_PARITY, IDC_COMBO_STOP_BITS, IDC_COMBO_FLOW})
    SelectComboPosition(id, 0);
}

void CVeltraneDlg::OnCommand(int id) {
  switch (id) {
    case IDC_RADIO_LAN:
      EnableItem(IDC_EDIT_IP_ADDRESS, true);
      EnableItem(IDC_COMBO_COM_PORT, false);
      break;
    case IDC_RADIO_SERIAL:
      EnableItem(IDC_EDIT_IP_ADDRESS, false);
      EnableItem(IDC_COMBO_COM_PORT, true);
      break;
    case IDC_BUTTON_CONNECT:
      Connect();
      break;
    case IDM_ABOUTBOX:
      ShowAboutBox();
      break;
    default:
      CDialogBase::OnCommand(id);
  }
}

void CVeltraneDlg::offerAboutBox() {
  const std::string aboutText = LoadString(IDS_ABOUTBOX);
  if (!aboutText.empty()) AppendSystemMenuItem(IDM_ABOUTBOX, aboutText);
  AddAccelerator(ui::Accelerator::Help, IDM_ABOUTBOX);
}

void CVeltraneDlg::ShowAboutBox() {
  CAboutDlg about(this);
  about.DoModal();
}

void CVeltraneDlg::Connect() {
  session_ = CReaderSession::GetInstance();
  if (session_ == nullptr) {
    ui::MessageBox(this, tr(kConnectErrorText), tr(kErrorCaption));
    return;
  }
  session_->singulationSession =
      std::min<uint8_t>(static_cast<uint8_t>(singulationSessionSetting_), kHighestSingulationSession);
  session_->tagPopulation = static_cast<uint16_t>(tagPopulationSetting_);
  session_->reportN = static_cast<uint16_t>(reportNSetting_);

  int32_t result;
  if (IsDlgButtonChecked(IDC_RADIO_LAN)) {
    const std::string address = GetDlgItemText(IDC_EDIT_IP_ADDRESS);
    if (address.empty()) {
      ui::MessageBox(this, tr(kEnterAddressText), GetWindowText());
      destroySession();
      return;
    }
    ui::BusyCursor busy;
    result = session_->Connect(address, std::nullopt, 0);
  } else {
    const std::string devicePath = kDeviceNamespacePrefix + GetDlgItemText(IDC_COMBO_COM_PORT);
    ui::BusyCursor busy;
    result = session_->Connect(std::nullopt, devicePath, baudRateOfList());
  }

  if (result != 0) {
    ui::MessageBox(this, tr(kConnectErrorText), tr(kErrorCaption));
    destroySession();
    return;
  }
  openInventoryWindow();
}

void CVeltraneDlg::openInventoryWindow() {
  // The keepalive request comes after the connect sequence, a message of its own.
  bool byKeepalives = false;
  if (keepaliveMs_ > 0) {
    ui::BusyCursor busy;
    byKeepalives = requestKeepalives(*session_, keepaliveMs_);
    if (!byKeepalives) LogMessage(kKeepalivesRefusedLog);
  }
  ShowWindow(false);
  inventoryWindow_ = std::make_unique<CMainDlg>(this);
  inventoryWindow_->Create();
  inventoryWindow_->SetReaderConfig(session_->readerConfig);
  inventoryWindow_->WatchReader(byKeepalives ? keepaliveMs_ : 0);
  inventoryWindow_->ShowWindow(true);
}

void CVeltraneDlg::OnDestroy() {
  // The inventory window, owned by this one, is already gone.
  if (session_ != nullptr) disconnectReader();
  inventoryWindow_.reset();
  saveConnectionSettings();
  CloseEventLog();
}

void CVeltraneDlg::disconnectReader() {
  ui::BusyCursor busy;
  // The worker may still be finishing a stop whose wait ran out: it leaves
  // the link first (the link would serialise the calls all the same).
  waitForWorkerAtRest(*session_, kTeardownRestPolls);
  deleteAllROSpecs(session_);
  deleteAllAccessSpecs(session_);
  closeConnection(session_);
  if (session_->connection) session_->connection->close();
  destroySession();
}

void CVeltraneDlg::destroySession() {
  {
    std::lock_guard<std::mutex> hold(session_->stateLock);
    session_->inventoryState = kNoWorker;
  }
  CReaderSession::DestroyInstance();
  session_ = nullptr;
}

void CVeltraneDlg::saveConnectionSettings() {
  using namespace settings;
  writeProfileInt(kConnectionConfig, kConnectionType,
                  IsDlgButtonChecked(IDC_RADIO_LAN) ? kConnectionTypeTcp : kConnectionTypeSerial);
  writeProfileString(kConnectionConfig, kIpAddr, GetDlgItemText(IDC_EDIT_IP_ADDRESS));
  writeProfileInt(kConnectionConfig, kComPort, ComboCurrentPosition(IDC_COMBO_COM_PORT) + 1);
  writeProfileInt(kConnectionConfig, kBaudrate, leadingDecimal(GetDlgItemText(IDC_COMBO_BAUDRATE)));
}

int CVeltraneDlg::baudRateOfList() const {
  return leadingDecimal(dialogs::utf16Prefix(GetDlgItemText(IDC_COMBO_BAUDRATE), kBaudRateTextChars));
}

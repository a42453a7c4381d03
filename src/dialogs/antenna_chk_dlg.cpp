// CAntennaChkDlg: the controls from the record, the power lists and their
// validation, and the apply: session record, ROSpec 1 anew, settings file.
#include "dialogs/antenna_chk_dlg.h"

#include "dialogs/message_captions.h"
#include "dialogs/number_text.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "session/operations.h"
#include "session/session.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "ui/busy_cursor.h"
#include "ui/message_box.h"
#include "ui/translation_mark.h"

#include <string>
#include <vector>

using resources::IDC_BUTTON_APPLY_ANTENNA;
using resources::IDC_COMBO_FREQUENCY;
using resources::IDC_RADIO_OUTPUT_1W;
using resources::IDC_RADIO_OUTPUT_250MW;
using resources::kAntennaPowerCombos;
using resources::kAntennaStateEdits;
using resources::kAntennaUseChecks;

namespace {

constexpr const char* kConnectedText = "OK";
constexpr const char* kNotConnectedText = "NG";
constexpr int32_t kConnected = 1;

// The settings file counts the modes from 1 and the dialog's choice from 0, so they convert by
// adding or subtracting 1: saved mode 2 is choice 1, both "250mW".
constexpr int32_t kOutputMode1W = 1;
constexpr int32_t kOutputMode250mW = 2;
constexpr int32_t kChoice1W = 0;
constexpr int32_t kChoice250mW = 1;

constexpr int kMinDbm = 10;
constexpr int kMaxDbm1W = 30;
constexpr int kMaxDbm250mW = 24;
constexpr int kMaxPowerIndex = 81;  // 30 dBm
// Stored for an antenna whose text gives no index from 0 to 81. No whole dBm value maps to 0
// itself: 10 dBm gives 1 and 9 dBm gives -3.
constexpr int kUnusablePowerIndex = 0;
// A power list's typed text is read as the framework's text buffer held it.
constexpr int kPowerTextMaxChars = 19;

// The reader took the settings, the settings file did not.
constexpr const char* kNotSavedText = QT_TRANSLATE_NOOP(
    "CAntennaChkDlg", "アンテナ設定はリーダーに反映しましたが、設定ファイルに保存できませんでした。");

constexpr int kChannelCount = 4;
constexpr int kDefaultChannelIndex = 1;

// Index 1 is 10 dBm; each further index adds a quarter dBm.
long long powerIndexOfDbm(long long dbm) { return 4 * dbm - 39; }
// The list entry (10 dBm at position 0) nearest to an index, halves upwards.
int listPositionOfPowerIndex(int powerIndex) { return (powerIndex + 1) / 4; }

const std::vector<std::string>& frequencyTexts() {
  static const std::vector<std::string> texts{"916.8", "918.0", "919.2", "920.4"};  // MHz, channels 1 to 4
  return texts;
}

}  // namespace

CAntennaChkDlg::CAntennaChkDlg(const ConnectedFlags& connected, ui::CDialogBase* parent)
    : CDialogBase(resources::FindDialogTemplate(resources::IDD_ANTENNA_DIALOG), parent),
      connected_(connected),
      session_(CReaderSession::GetInstance()) {}

// The mode comes from the settings file, but channel, powers and antenna use come from
// antennaSettings_. The mode is settled first because it fixes the upper end of the power lists
// filled further down.
void CAntennaChkDlg::OnInitDialog() {
  // A stored mode other than 1 or 2 counts as "1W" everywhere: radio,
  // lists, validation and what "設定" saves.
  outputMode_ = settings::getProfileInt(settings::kAntennaConfig, settings::kOutPutMode,
                                        settings::kOutPutModeDefault);
  if (outputMode_ != kOutputMode1W && outputMode_ != kOutputMode250mW) outputMode_ = kOutputMode1W;
  outputModeChoice_ = outputMode_ - 1;
  CheckDlgButton(outputModeChoice_ == kChoice250mW ? IDC_RADIO_OUTPUT_250MW : IDC_RADIO_OUTPUT_1W, true);

  SetComboItems(IDC_COMBO_FREQUENCY, frequencyTexts());
  const int channel = antennaSettings_.channelIndex;
  // Channel 3 selects position 2, "919.2". A channel outside 1 to 4 passes -1, so no entry stands
  // for it.
  SelectComboPosition(IDC_COMBO_FREQUENCY, channel >= 1 && channel <= kChannelCount ? channel - 1 : -1);

  FillPowerLists(outputMode_ == kOutputMode1W ? kMaxDbm1W : kMaxDbm250mW);

  for (int antenna = 0; antenna < kAntennaCount; ++antenna) {
    SetDlgItemText(kAntennaStateEdits[antenna], connected_[antenna] == kConnected ? kConnectedText : kNotConnectedText);
    CheckDlgButton(kAntennaUseChecks[antenna], antennaSettings_.useAntenna[antenna] != 0);
  }
}

void CAntennaChkDlg::OnCommand(int id) {
  switch (id) {
    case IDC_RADIO_OUTPUT_1W:
      // The choice is taken over first, because ValidatePowerLists checks against MaxDbmOfChoice
      // and not against the lists' contents. The refill selects the powers of antennaSettings_
      // again, replacing picks made in the lists.
      ReadOutputModeChoice();
      FillPowerLists(kMaxDbm1W);
      break;
    case IDC_RADIO_OUTPUT_250MW:
      ReadOutputModeChoice();
      FillPowerLists(kMaxDbm250mW);
      break;
    case IDC_BUTTON_APPLY_ANTENNA:
      ApplyAntennaSettings();
      break;
    default:
      CDialogBase::OnCommand(id);
  }
}

// The kind of change does not matter. One changed power list checks all four, since the button
// depends on all of them.
void CAntennaChkDlg::OnControlChanged(int id, ui::ControlChange) {
  for (int listId : kAntennaPowerCombos) {
    if (id == listId) ValidatePowerLists();
  }
}

void CAntennaChkDlg::ReadOutputModeChoice() {
  outputModeChoice_ = IsDlgButtonChecked(IDC_RADIO_OUTPUT_250MW) ? kChoice250mW : kChoice1W;
}

int CAntennaChkDlg::MaxDbmOfChoice() const { return outputModeChoice_ == kChoice250mW ? kMaxDbm250mW : kMaxDbm1W; }

// Up to 30 dBm a list has 21 entries, up to 24 dBm it has 15. A stored index 81 belongs at
// position 20, so it can be selected under "1W" but not under "250mW", where the apply button is
// then disabled.
void CAntennaChkDlg::FillPowerLists(int maxDbm) {
  std::vector<std::string> entries;
  for (int dbm = kMinDbm; dbm <= maxDbm; ++dbm) entries.push_back(std::to_string(dbm));
  bool allSelected = true;
  for (int antenna = 0; antenna < kAntennaCount; ++antenna) {
    const int listId = kAntennaPowerCombos[antenna];
    SetComboItems(listId, entries);
    // Index 0 also lands on position 0, so an antenna with no usable power shows 10 dBm.
    const int position = listPositionOfPowerIndex(antennaSettings_.transmitPower[antenna]);
    if (!SelectComboPosition(listId, position)) allSelected = false;
  }
  EnableItem(IDC_BUTTON_APPLY_ANTENNA, allSelected);
}

std::string CAntennaChkDlg::PowerListValue(int listId) const {
  const int position = ComboCurrentPosition(listId);
  if (position >= 0) return ComboItemText(listId, position);
  return dialogs::utf16Prefix(GetDlgItemText(listId), kPowerTextMaxChars);
}

void CAntennaChkDlg::ValidatePowerLists() {
  bool allValid = true;
  for (int listId : kAntennaPowerCombos) {
    // 27 passes under "1W" and fails under "250mW"; text that yields a number below 10 fails under
    // both.
    const int dbm = dialogs::leadingDecimal(PowerListValue(listId));
    if (dbm < kMinDbm || dbm > MaxDbmOfChoice()) allValid = false;
  }
  EnableItem(IDC_BUTTON_APPLY_ANTENNA, allValid);
}

// Gathers the controls into a new record, hands it to the session, replaces the reader's ROSpec
// and only then writes the settings file, so a setting the reader refused does not reach the file.
// A failure at the reader or the file ends the method with its own box.
void CAntennaChkDlg::ApplyAntennaSettings() {
  AntennaSettings applied;
  for (int antenna = 0; antenna < kAntennaCount; ++antenna) {
    applied.useAntenna[antenna] = IsDlgButtonChecked(kAntennaUseChecks[antenna]) ? 1 : 0;
    // 24 dBm becomes 4 * 24 - 39 = 57 and 30 dBm becomes 81. The calculation runs in long long, so
    // a very large typed number meets the range check below without wrapping.
    const long long index = powerIndexOfDbm(dialogs::leadingDecimal(PowerListValue(kAntennaPowerCombos[antenna])));
    applied.transmitPower[antenna] =
        static_cast<uint16_t>(index < 0 || index > kMaxPowerIndex ? kUnusablePowerIndex : index);
  }
  ReadOutputModeChoice();
  outputMode_ = outputModeChoice_ + 1;
  const int channelPosition = ComboCurrentPosition(IDC_COMBO_FREQUENCY);
  applied.channelIndex = static_cast<uint16_t>(channelPosition >= 0 ? channelPosition + 1 : kDefaultChannelIndex);

  if (session_ == nullptr) return;
  // The reader calls get only the session pointer, so the new record has to be in the session
  // before them.
  session_->antennaSettings = applied;
  const char* failedText = nullptr;
  {
    ui::BusyCursor busy;
    // The old ROSpec goes before the new one is added; if the delete fails, the add is not tried.
    // The inner scope ends the busy cursor before a box opens.
    if (deleteAllROSpecs(session_) != 0)
      failedText = QT_TRANSLATE_NOOP("CAntennaChkDlg", "アンテナ設定 失敗(\"deleteAllROSpecsエラー\")");
    else if (addROSpec(session_) != 0)
      failedText = QT_TRANSLATE_NOOP("CAntennaChkDlg", "アンテナ設定 失敗(\"addROSpecエラー\")");
  }
  if (failedText) {
    ui::MessageBox(this, tr(failedText), dialogs::translated(dialogs::kDemoAppCaption));
    return;
  }
  if (!SaveAntennaSettings(applied)) {
    ui::MessageBox(this, tr(kNotSavedText), dialogs::translated(dialogs::kDemoAppCaption));
    return;
  }
  ui::MessageBox(this, tr("アンテナ設定 成功"), dialogs::translated(dialogs::kDemoAppCaption));
}

bool CAntennaChkDlg::SaveAntennaSettings(const AntennaSettings& applied) const {
  using settings::writeProfileInt;
  bool saved = writeProfileInt(settings::kAntennaConfig, settings::kOutPutMode, outputMode_);
  // The write stands left of &&, so it runs even after an earlier one failed; with the order
  // reversed, the first failure would skip all later values.
  saved = writeProfileInt(settings::kAntennaConfig, settings::kChannelIndex, applied.channelIndex) && saved;
  for (int antenna = 1; antenna <= kAntennaCount; ++antenna) {
    saved = writeProfileInt(settings::kAntennaConfig, settings::transmitPowerKey(antenna),
                            applied.transmitPower[antenna - 1]) &&
            saved;
  }
  for (int antenna = 1; antenna <= kAntennaCount; ++antenna)
    saved = writeProfileInt(settings::kAntennaConfig, settings::useAntennaKey(antenna), applied.useAntenna[antenna - 1]) &&
            saved;
  return saved;
}

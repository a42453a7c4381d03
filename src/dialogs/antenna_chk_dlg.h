// CAntennaChkDlg: the antenna settings dialog (template 132). It shows
// whether each of the four antennas is connected and lets the operator
// choose the antennas in use, their transmit power in whole dBm, the
// frequency channel and the output mode ("1W" up to 30 dBm, "250mW" up to
// 24 dBm). "設定" puts the choice into the session's antennaSettings,
// replaces ROSpec 1 on the reader and, when the reader took it, saves it to
// the settings file. Run modally while no inventory runs.
#pragma once

#include "session/records.h"
#include "ui/dialog_base.h"

#include <array>
#include <cstdint>
#include <string>

class CReaderSession;

class CAntennaChkDlg : public ui::CDialogBase {
 public:
  // Antennas 1 to 4: 1 when connected.
  using ConnectedFlags = std::array<int32_t, kAntennaCount>;

  explicit CAntennaChkDlg(const ConnectedFlags& connected, ui::CDialogBase* parent = nullptr);

  // The record the controls start from (the reader's current ROSpec, as the
  // inventory window read it); given before the dialog runs.
  void SetAntennaSettings(const AntennaSettings& settings) { antennaSettings_ = settings; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnControlChanged(int id, ui::ControlChange change) override;

 private:
  // Refills the four power lists with 10 to maxDbm and selects each
  // antenna's power from the record; "設定" is enabled when all four could
  // be selected.
  void FillPowerLists(int maxDbm);
  // Enables "設定" exactly when every power list holds a valid value.
  void ValidatePowerLists();
  void ApplyAntennaSettings();

  void ReadOutputModeChoice();
  int MaxDbmOfChoice() const;
  // The selected entry's text, or the typed text when none is selected.
  std::string PowerListValue(int listId) const;
  // Saves the applied record with the output mode, in the settings file's
  // order; false when a value could not be written.
  bool SaveAntennaSettings(const AntennaSettings& applied) const;

  ConnectedFlags connected_;
  CReaderSession* session_;
  AntennaSettings antennaSettings_;
  int32_t outputModeChoice_ = 0;  // 0 "1W", 1 "250mW"
  int32_t outputMode_ = 1;        // as saved: 1 "1W", 2 "250mW"
};

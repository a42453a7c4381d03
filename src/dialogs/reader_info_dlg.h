// CReaderInfoDlg: the reader information window (template 134), opened
// modally from the inventory window's context menu with what the reader
// answered to GET_READER_CAPABILITIES: manufacturer number, model,
// firmware version, antennas, transmit power levels, frequency table and,
// where the reader names one, its region. A button copies it all to the
// clipboard as tab-separated lines.
#pragma once

#include "session/records.h"
#include "ui/dialog_base.h"

#include <string>
#include <utility>
#include <vector>

class CReaderInfoDlg : public ui::CDialogBase {
 public:
  CReaderInfoDlg(const ReaderCapabilities& capabilities, ui::CDialogBase* parent);

  // The rows as shown: item and value, in UTF-8.
  const std::vector<std::pair<std::string, std::string>>& rows() const { return rows_; }
  // What the copy button puts on the clipboard.
  std::string clipboardText() const;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
};

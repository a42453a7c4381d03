// The reader information window: the capabilities as rows of text, the
// list over them and the copy button.
#include "dialogs/reader_info_dlg.h"

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "ui/report_list.h"
#include "ui/report_rows.h"

#include "dialogs/number_text.h"
#include "ui/clipboard.h"
#include "ui/translate.h"
#include "ui/translation_mark.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace resources;

namespace {

// Flattens the reader's capabilities into pairs of label and value once, in the constructor;
// nothing is read from the reader afterwards. The list and the clipboard text both come from those
// pairs, so a copy matches what is on screen. Groups the reader left empty add no row, so the
// number of rows varies and code must not count on a fixed position.
constexpr int kItemColumnWidth = 130;
constexpr int kValueColumnWidth = 390;
constexpr double kCentiDbmPerDbm = 100.0;
constexpr double kKilohertzPerMegahertz = 1000.0;

// The names LLRP gives CommunicationsStandard 0 to 9, the same in both
// languages but listed in the catalogue.
const char* const kCommunicationsStandards[] = {
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Unspecified"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "US FCC Part 15"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "ETSI 302 208"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "ETSI 300 220"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Australia LIPD 1W"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Australia LIPD 4W"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Japan ARIB STD-T89"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Hong Kong OFTA 1049"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Taiwan DGT LP0002"),
    QT_TRANSLATE_NOOP("CReaderInfoDlg", "Korea MIC Article 5-2"),
};

// Holds its own copy of the pairs, so the list does not depend on the dialog's vector staying
// alive or unchanged. The row index is not checked and must be below rowCount(); every column
// other than 0 gives the value.
class ItemValueRows : public ui::ReportRows {
 public:
  explicit ItemValueRows(const std::vector<std::pair<std::string, std::string>>& rows) : rows_(rows) {}
  int rowCount() const override { return static_cast<int>(rows_.size()); }
  std::string cell(int row, int column) const override {
    const auto& entry = rows_[static_cast<size_t>(row)];
    return column == 0 ? entry.first : entry.second;
  }

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
};

// The divisor is a double, so the fraction survives: 2725 becomes "27.25".
std::string dbm(int16_t centiDbm) { return dialogs::fixedDecimals(centiDbm / kCentiDbmPerDbm, 2); }

}  // namespace

// The order of the emplace_back calls is the order on screen and in the copied text.
CReaderInfoDlg::CReaderInfoDlg(const ReaderCapabilities& capabilities, ui::CDialogBase* parent)
    : CDialogBase(FindDialogTemplate(IDD_READER_INFO_DIALOG), parent, ui::KeyHandling::DialogKeys) {
  rows_.emplace_back(tr("メーカー番号"), std::to_string(capabilities.manufacturerNumber));
  rows_.emplace_back(tr("モデル番号"), std::to_string(capabilities.modelNumber));
  rows_.emplace_back(tr("ファームウェア"), capabilities.firmwareVersion);
  rows_.emplace_back(tr("アンテナ数"), std::to_string(capabilities.antennaCount));
  // For an empty table minmax_element would return the end iterator, and reading through it is
  // undefined, so the row is left out.
  if (!capabilities.powerLevels.empty()) {
    // The table need not be sorted by power: levels of 1000, 3000 and 2000 give 3 steps from 10.00
    // to 30.00 dBm.
    const auto [lowest, highest] = std::minmax_element(
        capabilities.powerLevels.begin(), capabilities.powerLevels.end(),
        [](const ReaderCapabilities::PowerLevel& a, const ReaderCapabilities::PowerLevel& b) {
          return a.centiDbm < b.centiDbm;
        });
    rows_.emplace_back(tr("送信出力"), ui::formatText(tr("%1 段階、%2 ～ %3 dBm"),
                                                      {std::to_string(capabilities.powerLevels.size()),
                                                       dbm(lowest->centiDbm), dbm(highest->centiDbm)}));
  }
  if (!capabilities.frequenciesKhz.empty()) {
    std::string text;
    // Each frequency is shown in megahertz with one decimal, so 916800 reads "916.8"; the unit
    // follows once, after the last entry.
    for (uint32_t kilohertz : capabilities.frequenciesKhz) {
      if (!text.empty()) text += ", ";
      text += dialogs::fixedDecimals(kilohertz / kKilohertzPerMegahertz, 1);
    }
    text += " MHz";
    if (capabilities.hopping) text += tr("（ホッピング）");
    rows_.emplace_back(tr("周波数"), text);
  }
  if (capabilities.hasRegulatory) {
    const uint16_t standard = capabilities.communicationsStandard;
    // Values 0 to 9 index the name table, so 6 gives "Japan ARIB STD-T89"; 10 and above have no
    // name and appear as the bare number, which also keeps the index inside the array.
    const std::string standardName = standard < std::size(kCommunicationsStandards)
                                         ? tr(kCommunicationsStandards[standard])
                                         : std::to_string(standard);
    rows_.emplace_back(tr("地域"),
                       ui::formatText(tr("国コード %1、%2"), {std::to_string(capabilities.countryCode), standardName}));
  }
}

void CReaderInfoDlg::OnInitDialog() {
  auto* list = ReportList(IDC_LIST_READER_INFO);
  // The columns go in label first, because ItemValueRows answers column 0 with the label.
  list->insertColumn(tr("項目"), kItemColumnWidth);
  list->insertColumn(tr("値"), kValueColumnWidth);
  list->setRows(std::make_unique<ItemValueRows>(rows_));
}

void CReaderInfoDlg::OnCommand(int id) {
  if (id == IDC_BUTTON_COPY_READER_INFO) {
    ui::SetClipboardText(clipboardText());
    return;
  }
  // Other commands go to the base class, which must still see them.
  CDialogBase::OnCommand(id);
}

std::string CReaderInfoDlg::clipboardText() const {
  std::string text;
  // Every row ends in a newline, the last one too.
  for (const auto& [itemText, value] : rows_) text += itemText + '\t' + value + '\n';
  return text;
}

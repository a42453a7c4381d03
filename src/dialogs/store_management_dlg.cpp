// CStoreManagementDlg: the product table, the stock list and its recount,
// the product edits, and the table in the settings file.
#include "dialogs/store_management_dlg.h"

#include "dialogs/message_captions.h"
#include "dialogs/number_text.h"
#include "eventlog/event_log.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "session/session.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "ui/message_box.h"
#include "ui/report_list.h"
#include "ui/report_rows.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace resources;

// Counts the session's tags per product by the last hexadecimal digit of each EPC. The table
// products_ is the state everything shares: it is loaded in the constructor, changed by the apply
// button, recounted on each timer tick and saved on closing. The list only ever gets a copy, so it
// has to be refilled after a recount. Edits that were not applied never reach the table and are
// not saved. A close request saves in NotifyClosed and destruction saves in SaveBeforeClosing;
// closing_ keeps the second from repeating the first.
static_assert(CStoreManagementDlg::kProductCount == kProductRows);
// Table rows and settings keys are walked with the same index, so the two counts must agree.
static_assert(CStoreManagementDlg::kProductCount == settings::kProductRuleCount);

namespace {

constexpr int kRecountPeriodMs = 1000;
constexpr int kNameColumnWidth = 150;
constexpr int kCountColumnWidth = 100;
constexpr int kNameMaxChars = static_cast<int>(settings::kProductNameMaxChars);
constexpr int kDigitMaxChars = 1;
constexpr int kHexBase = 16;

// A table the settings file did not take: at the window's own close, which
// then leaves it open once, and when the application ends.
constexpr const char* kNotSavedKeepOpenText =
    QT_TRANSLATE_NOOP("CStoreManagementDlg",
                      "在庫管理の設定を保存できませんでした。必要なら名称を控えてから、もう一度閉じてください。");
constexpr const char* kNotSavedText = QT_TRANSLATE_NOOP("CStoreManagementDlg", "在庫管理の設定を保存できませんでした。");

// The stock list's two columns over a copy of the table.
class StockRows : public ui::ReportRows {
 public:
  explicit StockRows(std::vector<ProductEntry> products) : products_(std::move(products)) {}
  int rowCount() const override { return static_cast<int>(products_.size()); }
  std::string cell(int row, int column) const override {
    const ProductEntry& product = products_[static_cast<size_t>(row)];
    if (column == 0) return product.name;
    // Counts in lower-case hexadecimal: ten tags show "a".
    char count[24];
    const auto written = std::to_chars(std::begin(count), std::end(count), product.stockCount, kHexBase);
    // to_chars writes no terminating null, so the returned pointer marks the end; 31 gives "1f".
    return std::string(count, written.ptr);
  }

 private:
  std::vector<ProductEntry> products_;
};

// The value of the last character of an EPC text as a hexadecimal digit;
// none for an empty text or one that ends otherwise ("---missing-epc-data---").
std::optional<uint8_t> lastHexDigit(const std::string& epcText) {
  // back() on an empty string is undefined, so this test has to come first.
  if (epcText.empty()) return std::nullopt;
  const char last = epcText.back();
  if (last >= '0' && last <= '9') return static_cast<uint8_t>(last - '0');
  if (last >= 'A' && last <= 'F') return static_cast<uint8_t>(last - 'A' + 10);
  if (last >= 'a' && last <= 'f') return static_cast<uint8_t>(last - 'a' + 10);
  return std::nullopt;
}

// Row 0 is the first edit and later rows add to its id, so the ids of each group must be
// consecutive in the resources.
int nameEditOf(int row) { return IDC_EDIT_PRODUCT_NAME1 + row; }
int digitEditOf(int row) { return IDC_EDIT_MATCH_DIGIT1 + row; }

}  // namespace

CStoreManagementDlg::CStoreManagementDlg(ui::CDialogBase* notifyWindow, ui::CDialogBase* parent)
    : CDialogBase(FindDialogTemplate(IDD_STORE_DIALOG), parent, ui::KeyHandling::SwallowEnterEscape),
      notifyWindow_(notifyWindow) {
  // The table is filled before OnInitDialog copies it into the controls.
  LoadProducts();
}

// Destroying the window here, not in the base destructor, matters: virtual calls still reach this
// class's OnDestroy and products_ still exists to be saved.
CStoreManagementDlg::~CStoreManagementDlg() { DestroyWindow(); }

void CStoreManagementDlg::OnInitDialog() {
  if (auto* list = ReportList(IDC_LIST_STOCK)) {
    list->insertColumn(tr("名称"), kNameColumnWidth);
    list->insertColumn(tr("在庫数"), kCountColumnWidth, ui::ColumnAlignment::Right);
    list->showWholeRows(kProductCount);
  }
  FillStockList();
  for (int row = 0; row < kProductCount; ++row) {
    LimitText(nameEditOf(row), kNameMaxChars);
    LimitText(digitEditOf(row), kDigitMaxChars);
    SetDlgItemText(nameEditOf(row), products_[row].name);
    // "%X": a product without a digit shows "FF".
    char digit[8];
    // Reading "FF" back in ApplyProductEdits gives 255 again, which no single digit from 0 to 15
    // equals, so such a product keeps counting nothing.
    std::snprintf(digit, sizeof digit, "%X", static_cast<unsigned>(products_[row].matchDigit));
    SetDlgItemText(digitEditOf(row), digit);
  }
  // A timer that cannot be had is only logged; the window opens all the same.
  if (!SetTimer(kRecountTimer, kRecountPeriodMs)) LogMessage("Unable to obtain timer %d\r\n", kRecountTimer);
}

void CStoreManagementDlg::OnCommand(int id) {
  if (id == IDC_BUTTON_APPLY_PRODUCTS) {
    ApplyProductEdits();
  } else {
    CDialogBase::OnCommand(id);
  }
}

void CStoreManagementDlg::OnOK() { NotifyClosed(); }

void CStoreManagementDlg::OnClose() { NotifyClosed(); }

// Once closing_ is set, a further close request skips the save but still posts the message.
void CStoreManagementDlg::NotifyClosed() {
  if (!closing_) {
    // A table that cannot be saved keeps the window open once, so that the
    // operator can still copy the names; the next close closes it.
    if (!SaveProducts() && !toldNotSaved_) {
      toldNotSaved_ = true;
      ui::MessageBox(this, tr(kNotSavedKeepOpenText), dialogs::translated(dialogs::kDemoAppCaption));
      return;
    }
    closing_ = true;
  }
  // The message is posted so that this handler can return before the receiver destroys the window.
  if (notifyWindow_ != nullptr) notifyWindow_->PostMessage(kStockWindowClosedMessage);
}

void CStoreManagementDlg::SaveBeforeClosing() {
  if (closing_) return;
  // Set before the message box, so that a close arriving while the box is open neither saves nor
  // reports again.
  closing_ = true;
  if (!SaveProducts()) ui::MessageBox(this, tr(kNotSavedText), dialogs::translated(dialogs::kDemoAppCaption));
}

void CStoreManagementDlg::OnTimer(int id) {
  if (id == kRecountTimer) RecountStock();
}

void CStoreManagementDlg::OnDestroy() {
  SaveBeforeClosing();
  KillTimer(kRecountTimer);
}

void CStoreManagementDlg::FillStockList() {
  if (auto* list = ReportList(IDC_LIST_STOCK))
    list->setRows(std::make_unique<StockRows>(std::vector<ProductEntry>(products_.begin(), products_.end())));
}

// Each recount starts from zero over a fresh snapshot, so counts follow a cleared tag list down as
// well; without a session all of them become 0.
void CStoreManagementDlg::RecountStock() {
  std::vector<TagRecord> snapshot;
  if (CReaderSession* session = CReaderSession::GetInstance()) snapshot = session->CopyTagRecords();
  for (ProductEntry& product : products_) product.stockCount = 0;
  for (const TagRecord& record : snapshot) {
    const std::optional<uint8_t> digit = lastHexDigit(record.epcText);
    if (!digit) continue;
    for (ProductEntry& product : products_) {
      if (product.matchDigit == *digit) {
        ++product.stockCount;
        // A tag counts for one product at most: if two rows both have digit A, the upper one gets
        // every tag ending in A and the lower one stays at 0.
        break;
      }
    }
  }
  FillStockList();
}

// Changes only the table in memory; the settings file is written on closing. The digit text is
// read as hexadecimal and cut to its low byte, so "b" gives 11, and a blank field gives 0, which
// matches EPCs ending in 0.
void CStoreManagementDlg::ApplyProductEdits() {
  for (int row = 0; row < kProductCount; ++row) products_[row].name = GetDlgItemText(nameEditOf(row));
  for (int row = 0; row < kProductCount; ++row)
    products_[row].matchDigit = static_cast<uint8_t>(dialogs::leadingHex(GetDlgItemText(digitEditOf(row))) & 0xFF);
}

void CStoreManagementDlg::LoadProducts() {
  // Settings entries are numbered from 1, table rows from 0.
  for (int row = 0; row < kProductCount; ++row) products_[row].matchDigit = settings::readMatchDigit(row + 1);
  for (int row = 0; row < kProductCount; ++row) {
    products_[row].name =
        settings::getProfileString(settings::kStoreManagement, settings::productNameKey(row + 1),
                                   settings::kProductNameDefault, settings::kProductNameMaxChars);
  }
}

// The write stands left of && on purpose: with saved first, one failure would short-circuit and
// skip all remaining entries. This way every entry is tried and a single failure still makes the
// result false.
bool CStoreManagementDlg::SaveProducts() const {
  bool saved = true;
  for (int row = 0; row < kProductCount; ++row)
    saved = settings::writeProfileString(settings::kStoreManagement, settings::productNameKey(row + 1),
                                         products_[row].name) &&
            saved;
  for (int row = 0; row < kProductCount; ++row)
    saved = settings::writeMatchDigit(row + 1, products_[row].matchDigit) && saved;
  return saved;
}

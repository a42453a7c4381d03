// CStoreManagementDlg: the stock management window "在庫管理" (template
// 133), modeless. It keeps ten products, each a name and the last EPC digit
// that its tags end in, and once a second counts the distinct tags of the
// session's tag records per product (a tag belongs to the first product in
// table order with its digit). The table is read from the settings file at
// construction and written back when the window closes, while it is still on
// screen, so that a failed save can be said. Closing it then posts
// kStockWindowClosedMessage to the window it notifies, which destroys it.
// Enter and Escape are swallowed.
#pragma once

#include "ui/dialog_base.h"

#include <array>
#include <cstdint>
#include <string>

// Posted to the notify window by "閉じる" and the close box.
inline constexpr int kStockWindowClosedMessage = 1234;

// One product of the table.
struct ProductEntry {
  std::string name;            // UTF-8, at most 32 characters
  uint8_t matchDigit = 0xFF;   // 0 to 15; 0xFF: no digit, counts nothing
  uint32_t stockCount = 0;     // tags at the last recount
};

class CStoreManagementDlg : public ui::CDialogBase {
 public:
  static constexpr int kProductCount = 10;
  static constexpr int kRecountTimer = 1244;

  // Loads the table from the settings file. notifyWindow gets
  // kStockWindowClosedMessage; parent, when given, owns this window.
  explicit CStoreManagementDlg(ui::CDialogBase* notifyWindow, ui::CDialogBase* parent = nullptr);
  // Destroys the window first if its owner has not, so the table is saved.
  ~CStoreManagementDlg() override;

  // Saves the table, unless its close did already, before the window goes;
  // a failed save is said in a box.
  void SaveBeforeClosing();

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnOK() override;
  void OnCancel() override {}
  void OnClose() override;
  void OnTimer(int id) override;
  void OnDestroy() override;

 private:
  void FillStockList();
  void RecountStock();
  void ApplyProductEdits();
  void LoadProducts();
  // False when a value could not be written.
  bool SaveProducts() const;
  void NotifyClosed();

  ui::CDialogBase* notifyWindow_;
  std::array<ProductEntry, kProductCount> products_;
  bool closing_ = false;       // the table is saved (or given up on) for the close
  bool toldNotSaved_ = false;  // a close was refused once for a failed save
};

// The six dialog templates built into real dialogs: every control the
// dialogs use is there by its ID with its kind, text, items, state and
// position; nothing overlaps; every text fits its control.
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "ui/dialog_base.h"
#include "ui/report_list.h"
#include "ui/dialog_units.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

using namespace resources;
using ui::ControlKind;

// The EveryTemplate tests run once for each ID listed here. A new dialog must be added, or none of
// those checks cover it.
constexpr int kAllDialogs[] = {IDD_ABOUTBOX,        IDD_VELTRANE_DIALOG, IDD_MAIN_DIALOG,       IDD_EDIT_TAG_DIALOG,
                               IDD_ANTENNA_DIALOG,  IDD_STORE_DIALOG,    IDD_READER_INFO_DIALOG};

// Tells whether a widget is what the template asks for. The two button kinds differ only in
// isDefault() and the two combo box kinds only in isEditable(). A null widget gives false for
// every kind, so callers may pass the result of a lookup unchecked.
bool widgetIsOfKind(QWidget* widget, ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
      return qobject_cast<QPushButton*>(widget) != nullptr && !static_cast<QPushButton*>(widget)->isDefault();
    case ControlKind::DefaultPushButton:
      return qobject_cast<QPushButton*>(widget) != nullptr && static_cast<QPushButton*>(widget)->isDefault();
    case ControlKind::RadioButton:
      return qobject_cast<QRadioButton*>(widget) != nullptr;
    case ControlKind::CheckBox:
      return qobject_cast<QCheckBox*>(widget) != nullptr;
    case ControlKind::Edit:
      return qobject_cast<QLineEdit*>(widget) != nullptr;
    case ControlKind::Label:
      return qobject_cast<QLabel*>(widget) != nullptr;
    case ControlKind::GroupBox:
      return qobject_cast<QGroupBox*>(widget) != nullptr;
    case ControlKind::DropDownList:
      return qobject_cast<QComboBox*>(widget) != nullptr && !static_cast<QComboBox*>(widget)->isEditable();
    case ControlKind::ComboBoxEdit:
      return qobject_cast<QComboBox*>(widget) != nullptr && static_cast<QComboBox*>(widget)->isEditable();
    case ControlKind::ReportList:
      // Unlike qobject_cast, dynamic_cast works for a class without the Q_OBJECT macro.
      return dynamic_cast<ui::CReportList*>(widget) != nullptr;
  }
  // Reached only for a value outside the cases above. As there is no default label, compilers that
  // check enum switches can point out a new kind.
  return false;
}

// Converts the items to UTF-8 strings, the form in which the template holds them, so the two lists
// compare directly and in order.
std::vector<std::string> itemsOf(const QComboBox& combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
  return items;
}

// The kinds whose height may differ from the template: they are raised to one line of text when
// the template makes them lower.
bool drawsTextWithoutFrame(ControlKind kind) {
  return kind == ControlKind::Label || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// Shared edges count as inside: in a dialog 431 units wide, a control at x 420 with width 11 ends
// at exactly 431 and passes.
bool contains(const ui::DialogRect& outer, const ui::DialogRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Rectangles that merely touch do not overlap. With one at x 0 and width 10 and the next at x 10,
// the test 10 < 0 + 10 is false.
bool overlap(const ui::DialogRect& a, const ui::DialogRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The dialog units of a built window: its font's.
ui::DialogUnits unitsOf(const ui::CDialogBase& dialog) {
  // Taking the font from the window itself keeps the expected pixels right whichever font the
  // dialog was built with.
  return ui::DialogUnits(ui::dialogBaseUnits(ui::qtWindow(dialog)->font()));
}

class EveryTemplate : public ::testing::TestWithParam<int> {
 protected:
  // Dereferences the lookup without a check, so the ID must have a template. The first test
  // asserts this before it calls the helper.
  const ui::DialogTemplate& dialogTemplate() const { return *FindDialogTemplate(GetParam()); }
};

TEST_P(EveryTemplate, BuildsEveryControlWithItsKindTextItemsStateAndPlace) {
  ASSERT_NE(FindDialogTemplate(GetParam()), nullptr);
  ui::CDialogBase dialog(&dialogTemplate());
  EXPECT_EQ(ui::qtWindow(dialog)->windowTitle().toStdString(), dialogTemplate().caption);
  EXPECT_EQ(ui::qtWindow(dialog)->size(), unitsOf(dialog).toPixels(dialogTemplate().width, dialogTemplate().height));
  std::set<int> ids;
  for (const ui::ControlTemplate& control : dialogTemplate().controls) {
    // These controls share one ID, so they cannot be looked up singly and would fail the check for
    // double IDs.
    if (control.id == ui::kStaticId) continue;
    SCOPED_TRACE(control.id);
    // insert() reports false in second when the ID was already in the set.
    EXPECT_TRUE(ids.insert(control.id).second) << "ID used twice";
    QWidget* widget = ui::qtControl(dialog, control.id);
    // The lines below dereference the widget, so the test must stop if it is missing.
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widgetIsOfKind(widget, control.kind));
    const QRect place = unitsOf(dialog).toPixels(control.rect);
    const QRect geometry = widget->geometry();
    if (drawsTextWithoutFrame(control.kind)) {
      // Lower than a line of text, it grows about its middle to one line.
      EXPECT_EQ(geometry.left(), place.left());
      EXPECT_EQ(geometry.width(), place.width());
      EXPECT_EQ(geometry.height(), std::max(place.height(), widget->fontMetrics().height()));
      // The sum of top and bottom is twice the middle, which avoids halves. An odd growth cannot
      // be split evenly, hence the tolerance of 1: a label at top 10 with height 10 sums to 29,
      // and grown to height 13 from top 9 it sums to 30.
      EXPECT_LE(std::abs((geometry.top() + geometry.bottom()) - (place.top() + place.bottom())), 1) << "same middle";
    } else {
      EXPECT_EQ(geometry, place);
    }
    EXPECT_EQ(widget->isEnabled(), control.enabled);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      EXPECT_EQ(itemsOf(*combo), control.items);
      // Qt makes the first item current when items go into an empty combo box, so the dialog has
      // to clear the selection after filling it.
      EXPECT_EQ(combo->currentIndex(), -1) << "a new list has no selection";
    } else if (control.kind != ControlKind::ReportList) {
      // Combo boxes are left out because without a selection they show no text of their own, and
      // report lists because they hold rows.
      EXPECT_EQ(dialog.GetDlgItemText(control.id), control.text);
    }
  }
}

TEST_P(EveryTemplate, ControlsStayInsideTheDialogAndDoNotOverlap) {
  const ui::DialogTemplate& t = dialogTemplate();
  // The whole check works in dialog units on the template alone. No window is built, so fonts and
  // rounding to pixels play no part.
  const ui::DialogRect client{0, 0, t.width, t.height};
  // Group boxes are kept apart from the rest because they are meant to surround other controls,
  // which the overlap check would reject.
  std::vector<const ui::ControlTemplate*> groups;
  std::vector<const ui::ControlTemplate*> others;
  for (const ui::ControlTemplate& control : t.controls) {
    EXPECT_TRUE(contains(client, control.rect)) << control.text;
    (control.kind == ControlKind::GroupBox ? groups : others).push_back(&control);
  }
  for (size_t i = 0; i < others.size(); ++i) {
    // Starting behind i compares each pair once and no control with itself.
    for (size_t j = i + 1; j < others.size(); ++j) {
      EXPECT_FALSE(overlap(others[i]->rect, others[j]->rect))
          << others[i]->id << " '" << others[i]->text << "' and " << others[j]->id << " '"
          << others[j]->text << "'";
    }
    for (const ui::ControlTemplate* group : groups) {
      // A control sits wholly inside a group box or wholly outside it.
      EXPECT_TRUE(contains(group->rect, others[i]->rect) || !overlap(group->rect, others[i]->rect))
          << others[i]->id << " '" << others[i]->text << "' cuts group '"
          << group->text << "'";
    }
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    // Group boxes may not be nested either: one inside another counts as an overlap.
    for (size_t j = i + 1; j < groups.size(); ++j) EXPECT_FALSE(overlap(groups[i]->rect, groups[j]->rect));
  }
}

TEST_P(EveryTemplate, EveryTextFitsItsControl) {
  ui::CDialogBase dialog(&dialogTemplate());
  // Walks the widgets instead of the IDs, so static labels are covered too. Only direct children
  // count, which leaves out the inner parts of combo boxes and lists.
  for (QWidget* widget : ui::qtWindow(dialog)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Covers widgets whose text comes from the template. Edit fields and editable combo boxes hold
    // typed text, which may be longer than the field.
    const bool hasText = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                         qobject_cast<QGroupBox*>(widget) ||
                         (qobject_cast<QComboBox*>(widget) && !static_cast<QComboBox*>(widget)->isEditable());
    if (!hasText) continue;
    // The size hint is the room Qt wants for the text in the widget's font. Only its width is
    // compared; the height need only hold one line.
    const QSize needed = widget->sizeHint();
    // Used only to name the widget in a failure message. It stays empty for a combo box.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    EXPECT_LE(needed.width(), widget->width()) << text.toStdString();
    EXPECT_LE(widget->fontMetrics().height(), widget->height()) << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, EveryTemplate, ::testing::ValuesIn(kAllDialogs));

// Callers get null for an unknown ID. CDialogBase accepts that null, but then neither runs nor
// creates a window.
TEST(DialogTemplates, UnknownIdHasNoTemplate) { EXPECT_EQ(FindDialogTemplate(101), nullptr); }

// The IDs each dialog's code looks up, with their kinds.
TEST(DialogTemplates, HoldTheControlsTheDialogsUse) {
  // Each row names a dialog and the controls it must hold. An ID need only be unique within its
  // own dialog: 1033 stands in both the antenna and the stock rows.
  const struct {
    int dialog;
    std::vector<std::pair<int, ControlKind>> controls;
  } cases[] = {
      {IDD_ABOUTBOX, {{IDOK, ControlKind::DefaultPushButton}}},
      {IDD_VELTRANE_DIALOG,
       {{IDC_RADIO_LAN, ControlKind::RadioButton}, {IDC_RADIO_SERIAL, ControlKind::RadioButton},
        {IDC_EDIT_IP_ADDRESS, ControlKind::Edit},  {IDC_EDIT_PORT_NO, ControlKind::Edit},
        {IDC_COMBO_COM_PORT, ControlKind::DropDownList}, {IDC_COMBO_BAUDRATE, ControlKind::DropDownList},
        {IDC_COMBO_DATA_BITS, ControlKind::DropDownList}, {IDC_COMBO_PARITY, ControlKind::DropDownList},
        {IDC_COMBO_STOP_BITS, ControlKind::DropDownList}, {IDC_COMBO_FLOW, ControlKind::DropDownList},
        {IDC_BUTTON_CONNECT, ControlKind::PushButton}, {IDCANCEL, ControlKind::PushButton}}},
      {IDD_MAIN_DIALOG,
       {{IDC_BUTTON_INVENTORY, ControlKind::PushButton}, {IDC_BUTTON_EXIT, ControlKind::PushButton},
        {IDC_LIST_TAGS, ControlKind::ReportList}, {IDC_EDIT_PERIOD, ControlKind::Edit},
        {IDC_EDIT_TAG_COUNT, ControlKind::Edit}, {IDC_BUTTON_STOCK, ControlKind::PushButton},
        {IDC_BUTTON_ANTENNA, ControlKind::PushButton}, {IDC_BUTTON_CLEAR, ControlKind::PushButton}}},
      {IDD_EDIT_TAG_DIALOG,
       {{IDC_EDIT_TARGET_EPC, ControlKind::Edit}, {IDC_RADIO_BANK_EPC, ControlKind::RadioButton},
        {IDC_RADIO_BANK_TID, ControlKind::RadioButton}, {IDC_RADIO_BANK_USER, ControlKind::RadioButton},
        {IDC_RADIO_BANK_RESERVED, ControlKind::RadioButton}, {IDC_EDIT_ACCESS_PASSWORD, ControlKind::Edit},
        {IDC_EDIT_START_WORD, ControlKind::Edit}, {IDC_EDIT_WORD_COUNT, ControlKind::Edit},
        {IDC_EDIT_DATA, ControlKind::Edit}, {IDC_STATIC_RESULT, ControlKind::Label},
        {IDC_BUTTON_READ, ControlKind::PushButton}, {IDC_BUTTON_WRITE, ControlKind::PushButton},
        {IDOK, ControlKind::DefaultPushButton}}},
      {IDD_ANTENNA_DIALOG,
       {{IDC_RADIO_OUTPUT_1W, ControlKind::RadioButton}, {IDC_RADIO_OUTPUT_250MW, ControlKind::RadioButton},
        {IDC_COMBO_FREQUENCY, ControlKind::DropDownList}, {1031, ControlKind::Edit}, {1032, ControlKind::Edit},
        {1033, ControlKind::Edit}, {1034, ControlKind::Edit}, {1055, ControlKind::CheckBox},
        {1056, ControlKind::CheckBox}, {1057, ControlKind::CheckBox}, {1058, ControlKind::CheckBox},
        {1061, ControlKind::ComboBoxEdit}, {1062, ControlKind::ComboBoxEdit}, {1063, ControlKind::ComboBoxEdit},
        {1064, ControlKind::ComboBoxEdit}, {IDC_BUTTON_APPLY_ANTENNA, ControlKind::PushButton},
        {IDOK, ControlKind::DefaultPushButton}}},
      {IDD_STORE_DIALOG,
       {{IDOK, ControlKind::DefaultPushButton}, {IDC_LIST_STOCK, ControlKind::ReportList},
        {1033, ControlKind::Edit}, {1042, ControlKind::Edit}, {1043, ControlKind::Edit}, {1052, ControlKind::Edit},
        {IDC_BUTTON_APPLY_PRODUCTS, ControlKind::PushButton}}},
  };
  for (const auto& c : cases) {
    ui::CDialogBase dialog(FindDialogTemplate(c.dialog));
    for (const auto& [id, kind] : c.controls) {
      // A missing control gives null, which is of no kind, so it is reported here with its IDs and
      // the loop goes on.
      EXPECT_TRUE(widgetIsOfKind(ui::qtControl(dialog, id), kind)) << "dialog " << c.dialog << " control " << id;
    }
  }
}

TEST(DialogTemplates, ConnectionDialogTextsListsAndStates) {
  ui::CDialogBase dialog(FindDialogTemplate(IDD_VELTRANE_DIALOG));
  EXPECT_EQ(ui::qtWindow(dialog)->windowTitle(), "RFID RW デモアプリ　－　接続設定");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RADIO_LAN), "LAN(WLAN)接続");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RADIO_SERIAL), "シリアルポート接続");
  // The count must be right before items 0 and 29 are read. Item i is port i + 1, so the last one
  // is COM30.
  ASSERT_EQ(dialog.ComboCount(IDC_COMBO_COM_PORT), 30);
  EXPECT_EQ(dialog.ComboItemText(IDC_COMBO_COM_PORT, 0), "COM1");
  EXPECT_EQ(dialog.ComboItemText(IDC_COMBO_COM_PORT, 29), "COM30");
  EXPECT_EQ(dialog.ComboItemText(IDC_COMBO_BAUDRATE, 6), "115200bps");
  EXPECT_EQ(dialog.ComboCount(IDC_COMBO_BAUDRATE), 9);
  // The settings for the serial line start disabled in the template, so the dialog's code has to
  // enable them before they can be used.
  for (int id : {IDC_COMBO_BAUDRATE, IDC_COMBO_DATA_BITS, IDC_COMBO_PARITY, IDC_COMBO_STOP_BITS, IDC_COMBO_FLOW}) {
    EXPECT_FALSE(ui::qtControl(dialog, id)->isEnabled()) << id;
  }
  auto* port = ui::qtItem<QLineEdit>(dialog, IDC_EDIT_PORT_NO);
  EXPECT_TRUE(port->isReadOnly());
  EXPECT_FALSE(port->isEnabled());
  // Enter in this dialog relies on it: with a default button the key would press that button
  // instead of sending command 1, which the connection dialog ignores.
  for (auto* button : ui::qtWindow(dialog)->findChildren<QPushButton*>()) EXPECT_FALSE(button->isDefault()) << "no default button";
  for (const char* label : {"RFID RW IP Address: ", "Port No.:", "COM Port: ", "Baudrate: ", "Data: ", "Parity: ",
                            "Stop: ", "Flow: "}) {
    // The labels are searched by their text instead of an ID. The comparison is exact, so the
    // trailing spaces count.
    bool found = false;
    for (auto* widget : ui::qtWindow(dialog)->findChildren<QLabel*>()) found = found || widget->text() == QString::fromUtf8(label);
    EXPECT_TRUE(found) << label;
  }
}

TEST(DialogTemplates, RadioButtonsExcludeEachOtherOnlyWithinTheirGroup) {
  ui::CDialogBase dialog(FindDialogTemplate(IDD_EDIT_TAG_DIALOG));
  dialog.CheckDlgButton(IDC_RADIO_BANK_EPC, true);
  // Checking the second button must clear the first, as both belong to one group.
  dialog.CheckDlgButton(IDC_RADIO_BANK_USER, true);
  EXPECT_FALSE(dialog.IsDlgButtonChecked(IDC_RADIO_BANK_EPC));
  EXPECT_TRUE(dialog.IsDlgButtonChecked(IDC_RADIO_BANK_USER));

  ui::CDialogBase antenna(FindDialogTemplate(IDD_ANTENNA_DIALOG));
  antenna.CheckDlgButton(IDC_RADIO_OUTPUT_250MW, true);
  // Check boxes are independent: switching on two of them clears neither the other box nor the
  // radio button checked before.
  antenna.CheckDlgButton(IDC_CHECK_ANTENNA1_USE, true);
  antenna.CheckDlgButton(IDC_CHECK_ANTENNA2_USE, true);
  EXPECT_TRUE(antenna.IsDlgButtonChecked(IDC_RADIO_OUTPUT_250MW));
  EXPECT_TRUE(antenna.IsDlgButtonChecked(IDC_CHECK_ANTENNA1_USE));
  EXPECT_TRUE(antenna.IsDlgButtonChecked(IDC_CHECK_ANTENNA2_USE));
}

TEST(DialogTemplates, InventoryWindowAtItsSizeWithItsFieldStyles) {
  ui::CDialogBase dialog(FindDialogTemplate(IDD_MAIN_DIALOG));
  // 431 x 259 dialog units with the 10-point dialog font (base units 8 x 13).
  EXPECT_EQ(ui::qtWindow(dialog)->size(), QSize(862, 421));
  EXPECT_EQ(ui::qtControl(dialog, IDC_BUTTON_INVENTORY)->geometry(), QRect(348, 11, 256, 42));
  // The alignment is a set of flags, so the single bit is tested and the vertical alignment does
  // not matter.
  EXPECT_TRUE(ui::qtItem<QLineEdit>(dialog, IDC_EDIT_PERIOD)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(ui::qtItem<QLineEdit>(dialog, IDC_EDIT_TAG_COUNT)->isReadOnly());
  EXPECT_TRUE(ui::qtItem<QLineEdit>(dialog, IDC_EDIT_TAG_COUNT)->alignment() & Qt::AlignRight);
  // Equal smallest and largest sizes leave the operator nothing to resize.
  EXPECT_EQ(ui::qtWindow(dialog)->minimumSize(), ui::qtWindow(dialog)->maximumSize()) << "fixed size";
  EXPECT_FALSE(ui::qtWindow(dialog)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(ui::qtWindow(dialog)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(ui::qtWindow(dialog)->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(DialogTemplates, StockWindowRowsFollowTheirPattern) {
  const ui::DialogTemplate& t = *FindDialogTemplate(IDD_STORE_DIALOG);
  EXPECT_EQ(t.caption, "在庫管理");
  ui::CDialogBase dialog(&t);
  // The rows lie 18 units apart: row 1 is at y 159 + 18 = 177 and row 2 at 195. With fields 14
  // units high, 4 units stay free between them.
  for (int row = 1; row <= kProductRows; ++row) {
    SCOPED_TRACE(row);
    const ui::DialogUnits units = unitsOf(dialog);
    // The IDs of a column are consecutive, so row 1 has the first ID itself and each further row
    // the next one. Renumbering one of them breaks this lookup.
    EXPECT_EQ(ui::qtControl(dialog, IDC_EDIT_PRODUCT_NAME1 + row - 1)->geometry(),
              units.toPixels({67, 159 + 18 * row, 82, 14}));
    EXPECT_EQ(ui::qtControl(dialog, IDC_EDIT_MATCH_DIGIT1 + row - 1)->geometry(),
              units.toPixels({231, 159 + 18 * row, 40, 14}));
  }
}

TEST(DialogTemplates, TagMemoryAndAntennaFieldStyles) {
  ui::CDialogBase tag(FindDialogTemplate(IDD_EDIT_TAG_DIALOG));
  EXPECT_EQ(ui::qtWindow(tag)->windowTitle(), "タグデータ編集　－　");
  EXPECT_FALSE(ui::qtControl(tag, IDC_EDIT_TARGET_EPC)->isEnabled());
  ui::CDialogBase antenna(FindDialogTemplate(IDD_ANTENNA_DIALOG));
  EXPECT_EQ(ui::qtWindow(antenna)->windowTitle(), "アンテナ設定");
  for (int id : kAntennaStateEdits) {
    // The typed lookup gives null if an ID in the array does not belong to a line edit, so the
    // array may name only such fields.
    auto* state = ui::qtItem<QLineEdit>(antenna, id);
    EXPECT_TRUE(state->isReadOnly()) << id;
    EXPECT_TRUE(state->alignment() & Qt::AlignHCenter) << id;
  }
  QStringList groupTitles;
  for (auto* group : ui::qtWindow(antenna)->findChildren<QGroupBox*>()) groupTitles << group->title();
  // findChildren returns the boxes in the order of the object tree, which is not what is tested
  // here. Sorting removes it, so the expected titles must also be written in sorted order, Latin
  // letters before Japanese ones.
  groupTitles.sort();
  // The lists are compared whole, so an additional group box fails the test just as a missing one
  // does.
  EXPECT_EQ(groupTitles, QStringList({"RFID装置出力選択", "アンテナ1設定", "アンテナ2設定", "アンテナ3設定",
                                      "アンテナ4設定", "周波数設定"}));
}

}  // namespace

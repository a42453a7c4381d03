// The dialog templates as data: positions and sizes in dialog units,
// texts exactly as the dialogs show them in Japanese (the wide gaps in
// captions are ideographic spaces), marked for translation in the context
// of their dialog class. Labels stand left of their fields, three dialog
// units lower so that their text lines up with the field's.
#include "resources/dialog_templates.h"

#include "resources/resource_ids.h"
#include "ui/translation_mark.h"

#include <string>
#include <vector>

namespace resources {

namespace {

using ui::ControlKind;
using ui::kCentred;
using ui::kDigitsOnly;
using ui::kGroupStart;
using ui::kReadOnly;
using ui::kRightAligned;

// Builds seven dialog layouts as plain values and hands them out by ID. Each dialog has a builder
// function that lists its controls in tab order; where rows repeat, small lambdas, a helper or a
// loop work out the rectangles. allTemplates runs the builders once, on the first lookup, and
// stamps each result with the translation context its texts were marked with. FindDialogTemplate
// searches that list and returns a pointer into it.
const ui::DialogFont kDialogFont9{"MS Shell Dlg", 9};
// Used by the inventory window alone. Dialog units are measured in the font, so the same numbers
// give a larger window here than at size 9, and a change of size moves and stretches the controls
// with it.
const ui::DialogFont kDialogFont10{"MS Shell Dlg", 10};

// The list is fixed at COM1 to COM30 and does not look at the ports the machine has. Entries run
// in port order without gaps, so entry n, counted from 0, is port n + 1: entry 2 is COM3.
std::vector<std::string> comPortNames() {
  constexpr int kComPorts = 30;
  std::vector<std::string> names;
  for (int port = 1; port <= kComPorts; ++port) names.push_back("COM" + std::to_string(port));
  return names;
}

// The %1 in the version label is filled from textArgument, so the marked text, and with it the
// translation, stays the same from version to version. Texts outside QT_TRANSLATE_NOOP, such as
// "OK", are not collected for translation.
ui::DialogTemplate aboutBox() {
  return {
      .id = IDD_ABOUTBOX,
      .caption = QT_TRANSLATE_NOOP("CAboutDlg", "バージョン情報 Veltrane"),
      .width = 204,
      .height = 52,
      .font = kDialogFont9,
      .controls =
          {
              {.kind = ControlKind::Label,
               .text = QT_TRANSLATE_NOOP("CAboutDlg", "Veltrane、バージョン %1"),
               .rect = {12, 12, 124, 8},
               .textArgument = VELTRANE_FILE_VERSION},
              {.kind = ControlKind::Label, .text = "Copyright (C) 2026 Veltrane", .rect = {12, 28, 124, 8}},
              {.id = IDOK, .kind = ControlKind::DefaultPushButton, .text = "OK", .rect = {144, 10, 50, 16}},
          },
  };
}

// Labels run from 28 to 112, fields start at 116. The rows below the serial radio button are 18
// units apart, from 84 to 174, so the last list ends at 188, 8 above the buttons. A further row
// means moving the buttons and raising the height of 222.
ui::DialogTemplate connectionDialog() {
  constexpr int kLabelX = 28, kLabelWidth = 84, kFieldX = 116;
  // Takes the y of the field, not of the label, so both are given the same number. A label is 8
  // high and a field 14, so adding 3 centres it: field 26 to 40, label 29 to 37.
  auto label = [](const char* text, int fieldY) {
    return ui::ControlTemplate{.kind = ControlKind::Label, .text = text, .rect = {kLabelX, fieldY + 3, kLabelWidth, 8}};
  };
  // Takes the items by value and moves them in, so a braced list or the result of comPortNames()
  // can be passed. The COM port list starts enabled, the five below it disabled.
  auto list = [](int id, std::vector<std::string> items, int y, bool enabled) {
    return ui::ControlTemplate{.id = id,
                               .kind = ControlKind::DropDownList,
                               .rect = {kFieldX, y, 70, 14},
                               .items = std::move(items),
                               .enabled = enabled};
  };
  // A group runs from one kGroupStart to the next. The one begun at the LAN radio button takes in
  // the serial one further down, and this label closes it, which keeps the two buttons one choice
  // and the lists outside it.
  ui::ControlTemplate afterRadios = label("COM Port: ", 84);
  afterRadios.styles = kGroupStart;
  return {
      .id = IDD_VELTRANE_DIALOG,
      .caption = QT_TRANSLATE_NOOP("CVeltraneDlg", "RFID RW デモアプリ　－　接続設定"),
      .width = 250,
      .height = 222,
      .font = kDialogFont9,
      .styles = ui::kFixedSize | ui::kSystemMenu | ui::kMinimizeBox,
      .controls =
          {
              {.id = IDC_RADIO_LAN,
               .kind = ControlKind::RadioButton,
               .text = QT_TRANSLATE_NOOP("CVeltraneDlg", "LAN(WLAN)接続"),
               .rect = {14, 10, 110, 10},
               .styles = kGroupStart},
              label("RFID RW IP Address: ", 26),
              {.id = IDC_EDIT_IP_ADDRESS, .kind = ControlKind::Edit, .rect = {kFieldX, 26, 110, 14}},
              label("Port No.:", 44),
              {.id = IDC_EDIT_PORT_NO,
               .kind = ControlKind::Edit,
               .rect = {kFieldX, 44, 40, 14},
               .styles = kReadOnly | kDigitsOnly,
               .enabled = false},
              {.id = IDC_RADIO_SERIAL, .kind = ControlKind::RadioButton, .text = QT_TRANSLATE_NOOP("CVeltraneDlg", "シリアルポート接続"), .rect = {14, 66, 110, 10}},
              afterRadios,
              list(IDC_COMBO_COM_PORT, comPortNames(), 84, true),
              label("Baudrate: ", 102),
              list(IDC_COMBO_BAUDRATE,
                   {"2400bps", "4800bps", "9600bps", "19200bps", "38400bps", "57600bps", "115200bps", "230400bps",
                    "460800bps"},
                   102, false),
              label("Data: ", 120),
              list(IDC_COMBO_DATA_BITS, {"8 bit", "7 bit"}, 120, false),
              label("Parity: ", 138),
              list(IDC_COMBO_PARITY, {"none", "odd", "even"}, 138, false),
              label("Stop: ", 156),
              list(IDC_COMBO_STOP_BITS, {"1bit", "2bit"}, 156, false),
              label("Flow: ", 174),
              list(IDC_COMBO_FLOW, {"Hard", "none", "Soft"}, 174, false),
              {.id = IDC_BUTTON_CONNECT, .kind = ControlKind::PushButton, .text = "Connect", .rect = {130, 196, 50, 16}},
              {.id = IDCANCEL, .kind = ControlKind::PushButton, .text = "Cancel", .rect = {188, 196, 50, 16}},
          },
  };
}

// The vertical fit is tight: the list ends at 44 + 161 = 205, the figures label takes 206 to 214,
// and the antenna and clear buttons start at 214. A taller list or label would overlap what lies
// below it.
ui::DialogTemplate inventoryWindow() {
  return {
      .id = IDD_MAIN_DIALOG,
      .caption = QT_TRANSLATE_NOOP("CMainDlg", "RFID RW デモアプリ"),
      .width = 431,
      .height = 259,
      .font = kDialogFont10,
      .controls =
          {
              {.id = IDC_BUTTON_INVENTORY,
               .kind = ControlKind::PushButton,
               .text = QT_TRANSLATE_NOOP("CMainDlg", "インベントリ開始"),
               .rect = {174, 7, 128, 26}},
              {.id = IDC_BUTTON_EXIT, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CMainDlg", "終了"), .rect = {337, 215, 72, 25}},
              {.id = IDC_LIST_TAGS, .kind = ControlKind::ReportList, .rect = {23, 44, 385, 161}},
              {.id = IDC_EDIT_PERIOD,
               .kind = ControlKind::Edit,
               .rect = {99, 10, 32, 12},
               .styles = kDigitsOnly | kRightAligned},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CMainDlg", "インベントリ期間："), .rect = {24, 11, 72, 9}},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CMainDlg", "秒"), .rect = {136, 12, 9, 8}},
              {.id = IDC_EDIT_TAG_COUNT,
               .kind = ControlKind::Edit,
               .rect = {99, 27, 32, 12},
               .styles = kReadOnly | kRightAligned},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CMainDlg", "インベントリTag枚数："), .rect = {24, 28, 72, 9}},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CMainDlg", "個"), .rect = {136, 29, 9, 8}},
              {.id = IDC_BUTTON_STOCK, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CMainDlg", "在庫管理"), .rect = {310, 7, 92, 26}},
              {.id = IDC_BUTTON_ANTENNA,
               .kind = ControlKind::PushButton,
               .text = QT_TRANSLATE_NOOP("CMainDlg", "アンテナ設定"),
               .rect = {23, 214, 92, 26}},
              {.id = IDC_BUTTON_CLEAR, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CMainDlg", "画面消去"), .rect = {124, 214, 92, 26}},
              // The live figures, in the gap between the list and the buttons below it.
              {.id = IDC_STATIC_FIGURES, .kind = ControlKind::Label, .rect = {23, 206, 385, 8}},
          },
  };
}

ui::DialogTemplate tagMemoryDialog() {
  constexpr int kLabelX = 12, kLabelWidth = 88, kFieldX = 104;
  // As in the connection dialog, the y passed is the field's. The styles argument serves the one
  // label that has to close the radio group above it, the access password's.
  auto label = [](const char* text, int fieldY, unsigned styles = ui::kNoStyle) {
    return ui::ControlTemplate{
        .kind = ControlKind::Label, .text = text, .rect = {kLabelX, fieldY + 3, kLabelWidth, 8}, .styles = styles};
  };
  auto edit = [](int id, int y, int width, unsigned styles = ui::kNoStyle) {
    return ui::ControlTemplate{.id = id, .kind = ControlKind::Edit, .rect = {kFieldX, y, width, 14}, .styles = styles};
  };
  // A value of its own because edit() has no argument for enabled; the target EPC field starts
  // disabled, so it takes no typing.
  ui::ControlTemplate targetEpc = edit(IDC_EDIT_TARGET_EPC, 12, 200);
  targetEpc.enabled = false;
  return {
      .id = IDD_EDIT_TAG_DIALOG,
      .caption = QT_TRANSLATE_NOOP("CEditTagDlg", "タグデータ編集　－　"),
      .width = 316,
      .height = 172,
      .font = kDialogFont9,
      .controls =
          {
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "対象 EPC:"), 12),
              targetEpc,
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "選択 BANK:"), 32),
              {.id = IDC_RADIO_BANK_EPC,
               .kind = ControlKind::RadioButton,
               .text = "EPC",
               .rect = {kFieldX, 33, 40, 10},
               .styles = kGroupStart},
              {.id = IDC_RADIO_BANK_TID, .kind = ControlKind::RadioButton, .text = "TID", .rect = {148, 33, 40, 10}},
              {.id = IDC_RADIO_BANK_USER, .kind = ControlKind::RadioButton, .text = "USER", .rect = {192, 33, 44, 10}},
              {.id = IDC_RADIO_BANK_RESERVED,
               .kind = ControlKind::RadioButton,
               .text = "RESERVED",
               .rect = {240, 33, 64, 10}},
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "アクセスパスワード:"), 50, kGroupStart),
              edit(IDC_EDIT_ACCESS_PASSWORD, 50, 60),
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "開始 WORD:"), 68),
              edit(IDC_EDIT_START_WORD, 68, 40, kDigitsOnly),
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "WORD 数:"), 86),
              edit(IDC_EDIT_WORD_COUNT, 86, 40, kDigitsOnly),
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "データ:"), 104),
              edit(IDC_EDIT_DATA, 104, 200),
              label(QT_TRANSLATE_NOOP("CEditTagDlg", "読み出し／書き込み結果:"), 122),
              {.id = IDC_STATIC_RESULT, .kind = ControlKind::Label, .rect = {kFieldX, 125, 80, 8}},
              {.id = IDC_BUTTON_READ, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CEditTagDlg", "読み出し"), .rect = {kFieldX, 146, 60, 16}},
              {.id = IDC_BUTTON_WRITE, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CEditTagDlg", "書き込み"), .rect = {172, 146, 60, 16}},
              {.id = IDOK, .kind = ControlKind::DefaultPushButton, .text = QT_TRANSLATE_NOOP("CEditTagDlg", "戻る"), .rect = {244, 146, 60, 16}},
          },
  };
}

// One antenna's group: connection state, use check box and power list.
void addAntennaGroup(std::vector<ui::ControlTemplate>& controls, int antenna, int x, int y) {
  // Antennas count from 1 and the ID tables from 0, so antenna must lie in 1 to kAntennaCount; 0
  // or 5 would read outside the arrays. Tables are needed because the power list IDs are not in
  // antenna order: 1062, 1061, 1063, 1064.
  const int index = antenna - 1;
  // One marked text with %1 serves all four boxes, and textArgument puts the number in. The box's
  // kGroupStart also closes the group before it.
  controls.push_back({.kind = ControlKind::GroupBox,
                      .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "アンテナ%1設定"),
                      .rect = {x, y, 150, 56},
                      .styles = kGroupStart,
                      .textArgument = std::to_string(antenna)});
  // Positions are offsets from the box's corner. For the box at (163, 50) this label lands at
  // (171, 67) and the state field at (223, 64); label, field and check box differ in height but
  // share the middle line y + 21.
  controls.push_back({.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "接続状態："), .rect = {x + 8, y + 17, 50, 8}});
  controls.push_back({.id = kAntennaStateEdits[index],
                      .kind = ControlKind::Edit,
                      .rect = {x + 60, y + 14, 30, 14},
                      .styles = kReadOnly | kCentred});
  controls.push_back(
      {.id = kAntennaUseChecks[index], .kind = ControlKind::CheckBox, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "使用する"), .rect = {x + 98, y + 16, 48, 10}});
  controls.push_back({.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "送信出力(dBm)："), .rect = {x + 8, y + 37, 62, 8}});
  controls.push_back(
      {.id = kAntennaPowerCombos[index], .kind = ControlKind::ComboBoxEdit, .rect = {x + 72, y + 34, 50, 14}});
}

ui::DialogTemplate antennaDialog() {
  ui::DialogTemplate dialog{
      .id = IDD_ANTENNA_DIALOG,
      .caption = QT_TRANSLATE_NOOP("CAntennaChkDlg", "アンテナ設定"),
      .width = 320,
      .height = 200,
      .font = kDialogFont9,
      .controls =
          {
              {.kind = ControlKind::GroupBox, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "RFID装置出力選択"), .rect = {7, 7, 150, 36}},
              {.id = IDC_RADIO_OUTPUT_1W,
               .kind = ControlKind::RadioButton,
               .text = "1W",
               .rect = {17, 22, 40, 10},
               .styles = kGroupStart},
              {.id = IDC_RADIO_OUTPUT_250MW, .kind = ControlKind::RadioButton, .text = "250mW", .rect = {67, 22, 50, 10}},
              {.kind = ControlKind::GroupBox, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "周波数設定"), .rect = {163, 7, 150, 36}, .styles = kGroupStart},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "周波数(MHz)："), .rect = {171, 24, 60, 8}},
              {.id = IDC_COMBO_FREQUENCY, .kind = ControlKind::DropDownList, .rect = {235, 21, 66, 14}},
          },
  };
  // Boxes are 150 wide and 56 high, so columns at 7 and 163 and rows at 50 and 112 leave 6 units
  // between them both ways. The right column ends at 313, 7 short of the edge, and the lower row
  // at 168, 8 above the buttons.
  addAntennaGroup(dialog.controls, 1, 7, 50);
  addAntennaGroup(dialog.controls, 2, 163, 50);
  addAntennaGroup(dialog.controls, 3, 7, 112);
  addAntennaGroup(dialog.controls, 4, 163, 112);
  // Appended after the antenna groups so that the buttons come last in the tab order.
  dialog.controls.push_back(
      {.id = IDC_BUTTON_APPLY_ANTENNA, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "設定"), .rect = {197, 176, 54, 16}});
  dialog.controls.push_back(
      {.id = IDOK, .kind = ControlKind::DefaultPushButton, .text = QT_TRANSLATE_NOOP("CAntennaChkDlg", "戻る"), .rect = {259, 176, 54, 16}});
  return dialog;
}

ui::DialogTemplate stockWindow() {
  constexpr int kNameLength = 32;
  constexpr int kDigitLength = 1;
  ui::DialogTemplate dialog{
      .id = IDD_STORE_DIALOG,
      .caption = QT_TRANSLATE_NOOP("CStoreManagementDlg", "在庫管理"),
      .width = 316,
      .height = 410,
      .font = kDialogFont9,
      .controls =
          {
              {.id = IDOK, .kind = ControlKind::DefaultPushButton, .text = QT_TRANSLATE_NOOP("CStoreManagementDlg", "閉じる"), .rect = {229, 13, 69, 23}},
              {.id = IDC_LIST_STOCK, .kind = ControlKind::ReportList, .rect = {19, 13, 187, 122}},
              {.kind = ControlKind::GroupBox, .rect = {19, 138, 277, 265}},
              {.kind = ControlKind::Label, .text = "No.", .rect = {30, 158, 12, 8}},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CStoreManagementDlg", "名称"), .rect = {67, 159, 17, 8}},
              {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CStoreManagementDlg", "条件"), .rect = {175, 158, 17, 8}},
          },
  };
  // Row by row, so that the tab order goes name, digit, next row. The row
  // labels sit 3 units below the top of their edits, level with the text;
  // QT_TRANSLATE_NOOP("CStoreManagementDlg", "EPCの下一桁が") starts 3 units further left than the framework placed it
  // and is wider, so that its last glyph is not cut in the Noto face.
  for (int row = 1; row <= kProductRows; ++row) {
    // Row 1 lands at 177 and row 10 at 339, ending at 353, 14 above the button at 367. An eleventh
    // row would end at 371 and run into it.
    const int editY = 159 + 18 * row;
    dialog.controls.push_back({.kind = ControlKind::Label,
                               .text = std::to_string(row) + ".",
                               .rect = {30, editY + 3, row < 10 ? 8 : 12, 8}});
    // The IDs rest on two blocks of ten numbers: row 3 has name 1035 and digit 1045. With more
    // than ten rows the name IDs would run into the digit IDs (row 11 gives 1043) and the digit
    // IDs into the button's 1053.
    dialog.controls.push_back({.id = IDC_EDIT_PRODUCT_NAME1 + row - 1,
                               .kind = ControlKind::Edit,
                               .rect = {67, editY, 82, 14},
                               .maxLength = kNameLength});
    dialog.controls.push_back(
        {.kind = ControlKind::Label, .text = QT_TRANSLATE_NOOP("CStoreManagementDlg", "EPCの下一桁が"), .rect = {172, editY + 3, 57, 8}});
    dialog.controls.push_back({.id = IDC_EDIT_MATCH_DIGIT1 + row - 1,
                               .kind = ControlKind::Edit,
                               .rect = {231, editY, 40, 14},
                               .maxLength = kDigitLength});
  }
  dialog.controls.push_back(
      {.id = IDC_BUTTON_APPLY_PRODUCTS, .kind = ControlKind::PushButton, .text = QT_TRANSLATE_NOOP("CStoreManagementDlg", "設定"), .rect = {176, 367, 95, 22}});
  return dialog;
}

// What GET_READER_CAPABILITIES told: a two-column list, copy and close.
ui::DialogTemplate readerInfoWindow() {
  // The list and both buttons keep a margin of 7 units: the list and the close button end at 273
  // of 280, the buttons at 153 of 160.
  return {
      .id = IDD_READER_INFO_DIALOG,
      .caption = QT_TRANSLATE_NOOP("CReaderInfoDlg", "リーダー情報"),
      .width = 280,
      .height = 160,
      .font = kDialogFont9,
      .controls =
          {
              {.id = IDC_LIST_READER_INFO, .kind = ControlKind::ReportList, .rect = {7, 7, 266, 122}},
              {.id = IDC_BUTTON_COPY_READER_INFO,
               .kind = ControlKind::PushButton,
               .text = QT_TRANSLATE_NOOP("CReaderInfoDlg", "クリップボードにコピー"),
               .rect = {7, 137, 100, 16}},
              {.id = IDOK, .kind = ControlKind::DefaultPushButton, .text = QT_TRANSLATE_NOOP("CReaderInfoDlg", "閉じる"), .rect = {213, 137, 60, 16}},
          },
  };
}

// Each template's texts are translated in the context of its dialog class.
ui::DialogTemplate translatedIn(const char* context, ui::DialogTemplate dialog) {
  // The context has to be the very name used in the dialog's QT_TRANSLATE_NOOP calls. The macro
  // leaves only the text in the program, and a lookup under another name would miss its
  // translation.
  dialog.translationContext = context;
  return dialog;
}

// The static is filled on the first call and kept, so later lookups build nothing and pointers to
// its elements stay valid. A new dialog has to be added here with its context, or it cannot be
// found.
const std::vector<ui::DialogTemplate>& allTemplates() {
  static const std::vector<ui::DialogTemplate> templates{
      translatedIn("CAboutDlg", aboutBox()),
      translatedIn("CVeltraneDlg", connectionDialog()),
      translatedIn("CMainDlg", inventoryWindow()),
      translatedIn("CEditTagDlg", tagMemoryDialog()),
      translatedIn("CAntennaChkDlg", antennaDialog()),
      translatedIn("CStoreManagementDlg", stockWindow()),
      translatedIn("CReaderInfoDlg", readerInfoWindow())};
  return templates;
}

}  // namespace

// Takes the first match in list order, so dialog IDs must differ. 132 is found as the fifth entry;
// 101, a string's ID, gives null. The pointer refers to the shared list, so the caller must not
// delete it.
const ui::DialogTemplate* FindDialogTemplate(int dialogId) {
  for (const ui::DialogTemplate& dialog : allTemplates()) {
    if (dialog.id == dialogId) return &dialog;
  }
  return nullptr;
}

}  // namespace resources

// IDs of the dialog templates, strings, icon and controls. Control IDs are
// unique within their dialog only: different dialogs reuse the same numbers
// (1016 is a list of the connection dialog and the EPC field of the tag
// memory dialog), so each name says its dialog.
#pragma once

#include "ui/dialog_template.h"

namespace resources {

// Dialogs.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_VELTRANE_DIALOG = 102;  // connection dialog
constexpr int IDD_MAIN_DIALOG = 129;      // inventory window
constexpr int IDD_EDIT_TAG_DIALOG = 131;  // tag memory dialog
constexpr int IDD_ANTENNA_DIALOG = 132;   // antenna settings dialog
constexpr int IDD_STORE_DIALOG = 133;     // stock management window
constexpr int IDD_READER_INFO_DIALOG = 134;  // reader information window

// Strings and icon.
constexpr int IDS_ABOUTBOX = 101;  // "バージョン情報 Veltrane(&A)..."
constexpr int IDR_MAINFRAME = 128;  // application icon

// Commands with a fixed meaning.
constexpr int IDOK = ui::kIdOk;
constexpr int IDCANCEL = ui::kIdCancel;
// The system-menu command that opens the about box.
constexpr int IDM_ABOUTBOX = 16;
// The inventory window's context menu.
constexpr int ID_TAGLIST_SAVE_CSV = 32771;
constexpr int ID_READER_INFO = 32772;

// Connection dialog (102). Cancel is IDCANCEL.
constexpr int IDC_EDIT_PORT_NO = 1002;
constexpr int IDC_BUTTON_CONNECT = 1003;
constexpr int IDC_EDIT_IP_ADDRESS = 1007;
constexpr int IDC_RADIO_LAN = 1012;
constexpr int IDC_RADIO_SERIAL = 1013;
constexpr int IDC_COMBO_COM_PORT = 1014;
constexpr int IDC_COMBO_BAUDRATE = 1015;
constexpr int IDC_COMBO_DATA_BITS = 1016;
constexpr int IDC_COMBO_PARITY = 1017;
constexpr int IDC_COMBO_STOP_BITS = 1018;
constexpr int IDC_COMBO_FLOW = 1019;

// About box (100): OK is IDOK.

// Inventory window (129).
constexpr int IDC_BUTTON_INVENTORY = 1008;  // start/stop
constexpr int IDC_BUTTON_EXIT = 1009;
constexpr int IDC_LIST_TAGS = 1010;
constexpr int IDC_EDIT_PERIOD = 1011;
constexpr int IDC_BUTTON_STOCK = 1029;
constexpr int IDC_BUTTON_ANTENNA = 1030;
constexpr int IDC_BUTTON_CLEAR = 1031;
constexpr int IDC_EDIT_TAG_COUNT = 1062;
constexpr int IDC_STATIC_FIGURES = 1063;  // total reads, reads per second, elapsed time

// Tag memory dialog (131). "戻る" is IDOK.
constexpr int IDC_EDIT_ACCESS_PASSWORD = 1007;
constexpr int IDC_EDIT_TARGET_EPC = 1016;
constexpr int IDC_STATIC_RESULT = 1017;
constexpr int IDC_RADIO_BANK_EPC = 1021;
constexpr int IDC_RADIO_BANK_TID = 1022;
constexpr int IDC_RADIO_BANK_USER = 1023;
constexpr int IDC_RADIO_BANK_RESERVED = 1024;
constexpr int IDC_EDIT_START_WORD = 1025;
constexpr int IDC_EDIT_WORD_COUNT = 1026;
constexpr int IDC_EDIT_DATA = 1027;
constexpr int IDC_BUTTON_READ = 1028;
constexpr int IDC_BUTTON_WRITE = 1029;

// Antenna settings dialog (132). "戻る" is IDOK. Antennas 1 to 4 in order;
// note that antenna 1's power list is 1062 and antenna 2's is 1061.
constexpr int IDC_EDIT_ANTENNA1_STATE = 1031;
constexpr int IDC_EDIT_ANTENNA2_STATE = 1032;
constexpr int IDC_EDIT_ANTENNA3_STATE = 1033;
constexpr int IDC_EDIT_ANTENNA4_STATE = 1034;
constexpr int IDC_CHECK_ANTENNA1_USE = 1055;
constexpr int IDC_CHECK_ANTENNA2_USE = 1056;
constexpr int IDC_CHECK_ANTENNA3_USE = 1057;
constexpr int IDC_CHECK_ANTENNA4_USE = 1058;
constexpr int IDC_BUTTON_APPLY_ANTENNA = 1059;
constexpr int IDC_COMBO_ANTENNA2_POWER = 1061;
constexpr int IDC_COMBO_ANTENNA1_POWER = 1062;
constexpr int IDC_COMBO_ANTENNA3_POWER = 1063;
constexpr int IDC_COMBO_ANTENNA4_POWER = 1064;
constexpr int IDC_RADIO_OUTPUT_1W = 1065;
constexpr int IDC_RADIO_OUTPUT_250MW = 1066;
constexpr int IDC_COMBO_FREQUENCY = 1067;

constexpr int kAntennaCount = 4;
constexpr int kAntennaStateEdits[kAntennaCount] = {IDC_EDIT_ANTENNA1_STATE, IDC_EDIT_ANTENNA2_STATE,
                                                   IDC_EDIT_ANTENNA3_STATE, IDC_EDIT_ANTENNA4_STATE};
constexpr int kAntennaUseChecks[kAntennaCount] = {IDC_CHECK_ANTENNA1_USE, IDC_CHECK_ANTENNA2_USE,
                                                  IDC_CHECK_ANTENNA3_USE, IDC_CHECK_ANTENNA4_USE};
constexpr int kAntennaPowerCombos[kAntennaCount] = {IDC_COMBO_ANTENNA1_POWER, IDC_COMBO_ANTENNA2_POWER,
                                                    IDC_COMBO_ANTENNA3_POWER, IDC_COMBO_ANTENNA4_POWER};

// Stock management window (133). "閉じる" is IDOK. Product rows 1 to 10 have
// consecutive IDs: name edit IDC_EDIT_PRODUCT_NAME1 + row - 1, digit edit
// IDC_EDIT_MATCH_DIGIT1 + row - 1.
constexpr int IDC_LIST_STOCK = 1032;
constexpr int IDC_EDIT_PRODUCT_NAME1 = 1033;  // to 1042
constexpr int IDC_EDIT_MATCH_DIGIT1 = 1043;   // to 1052
constexpr int IDC_BUTTON_APPLY_PRODUCTS = 1053;
constexpr int kProductRows = 10;

// Reader information window (134). "閉じる" is IDOK.
constexpr int IDC_LIST_READER_INFO = 1070;
constexpr int IDC_BUTTON_COPY_READER_INFO = 1071;

}  // namespace resources

// The dialog base on its Win32 window under Wine: a CDialogBase over a
// template of every control kind, driven through the dialog-level interface
// and through real Win32 messages (button clicks, typing in a combo box's
// field, keys through the modal loop, the system menu, the list's
// notifications), with a timer, a message posted from another thread, a
// modal run ended by EndDialog, the input method in a modal run, a list of
// 100,000 rows sorted, a list's rows fitted to its height, a message box
// found on the screen and answered, and the save dialog answered with a
// Japanese name and with Cancel.
// The dialog headers come before windows.h; its A/W macros, which would
// rename the dialog's members, are undone after it.
#include "ui/application_setup.h"
#include "ui/dialog_base.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

#include "ui/dialog_window_windows.h"

#include <commctrl.h>
#include <dlgs.h>
#include <imm.h>
#include <knownfolders.h>
#include <shlobj.h>
#undef GetDlgItemText
#undef GetSaveFileName
#undef GetWindowText
#undef MessageBox
#undef PostMessage
#undef SetDlgItemText
#undef SetWindowText

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ui::ControlKind;
using ui::ControlTemplate;

constexpr int kButton = 1001;
constexpr int kEdit = 1002;
constexpr int kComboEdit = 1003;
constexpr int kDropList = 1004;
constexpr int kRadioA = 1005;
constexpr int kRadioB = 1006;
constexpr int kCheck = 1007;
constexpr int kList = 1010;
// Windows uses the low four bits of a WM_SYSCOMMAND ID itself, so an item in the system menu needs
// an ID with those bits clear; 16 is the smallest one above zero.
constexpr int kAboutCommand = 16;
constexpr int kHelpCommand = 32800;

// Group starts make the radio run exactly kRadioA and kRadioB: the first opens it and kCheck opens
// the next group. The click test relies on this when it expects one radio button to uncheck the
// other, and not the check box.
ui::DialogTemplate testTemplate() {
  ui::DialogTemplate dialog{.id = 900, .caption = "試験の窓", .width = 320, .height = 220,
                            .font = {"MS Shell Dlg", 9}};
  dialog.controls = {
      ControlTemplate{.id = kEdit, .kind = ControlKind::Edit, .rect = {10, 10, 120, 14}, .styles = ui::kGroupStart},
      ControlTemplate{.id = kButton, .kind = ControlKind::PushButton, .text = "押す", .rect = {140, 10, 50, 14}},
      ControlTemplate{.id = kComboEdit, .kind = ControlKind::ComboBoxEdit, .rect = {10, 30, 80, 14},
                      .items = {"9600", "19200", "38400"}},
      ControlTemplate{.id = kDropList, .kind = ControlKind::DropDownList, .rect = {100, 30, 80, 14},
                      .items = {"なし", "偶数", "奇数"}},
      ControlTemplate{.id = kRadioA, .kind = ControlKind::RadioButton, .text = "LAN", .rect = {10, 50, 50, 10},
                      .styles = ui::kGroupStart},
      ControlTemplate{.id = kRadioB, .kind = ControlKind::RadioButton, .text = "シリアル", .rect = {70, 50, 50, 10}},
      ControlTemplate{.id = kCheck, .kind = ControlKind::CheckBox, .text = "確認", .rect = {130, 50, 50, 10},
                      .styles = ui::kGroupStart},
      ControlTemplate{.id = kList, .kind = ControlKind::ReportList, .rect = {10, 65, 300, 120}},
      ControlTemplate{.id = ui::kIdOk, .kind = ControlKind::DefaultPushButton, .text = "OK",
                      .rect = {200, 195, 50, 14}},
      ControlTemplate{.id = ui::kIdCancel, .kind = ControlKind::PushButton, .text = "キャンセル",
                      .rect = {260, 195, 50, 14}},
  };
  return dialog;
}

// Runs the thread's messages through the dialogs' dispatch until done() or
// a generous bound; whether done() came true.
bool pumpUntil(const std::function<bool()>& done) {
  // Ten seconds, measured on the 64-bit tick count, which does not wrap around during a run as the
  // 32-bit one can.
  const ULONGLONG end = GetTickCount64() + 10000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ui::dispatchDialogMessage(message);
    // done() is asked again because a message just dispatched may have made it true. Otherwise the
    // wait sleeps until input arrives, or for 50 ms at most, so that a condition that no message
    // announces is still noticed.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// Keeps what each handler received for the tests to compare. OnCommand alone goes on to
// CDialogBase, so that OK and Cancel can end a modal run; the other handlers stop at recording or
// at the test's own callback.
class RecordingDialog : public ui::CDialogBase {
 public:
  explicit RecordingDialog(const ui::DialogTemplate& dialogTemplate,
                           ui::KeyHandling keys = ui::KeyHandling::DialogKeys, CDialogBase* parent = nullptr)
      : CDialogBase(&dialogTemplate, parent, keys) {}

  std::vector<int> commands;
  std::vector<std::pair<int, ui::ControlChange>> changes;
  std::vector<int> timers;
  std::vector<int> posted;
  int closes = 0;
  int contextMenus = 0;
  // Tests set these before Create() or DoModal() to act from inside the dialog's handlers, which
  // is the only way in while DoModal() blocks.
  std::function<void()> onInit;
  std::function<void(int)> onTimer;

  HWND window() const { return ui::win32Window(*this); }
  HWND item(int id) const { return GetDlgItem(window(), id); }

 protected:
  void OnInitDialog() override {
    if (onInit) onInit();
  }
  void OnCommand(int id) override {
    commands.push_back(id);
    CDialogBase::OnCommand(id);
  }
  void OnControlChanged(int id, ui::ControlChange change) override { changes.emplace_back(id, change); }
  void OnTimer(int id) override {
    timers.push_back(id);
    if (onTimer) onTimer(id);
  }
  void OnPostedMessage(int message) override { posted.push_back(message); }
  // Only counts and does not call the base, so a close request leaves the window standing.
  void OnClose() override { ++closes; }
  void OnContextMenu() override { ++contextMenus; }
};

std::wstring windowText(HWND window) {
  // Holds 511 characters and the terminator; a longer text is cut, and a window without text gives
  // an empty string.
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

class DialogBaseWindows : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against a
    // window that was not created.
    ASSERT_TRUE(dialog_.Create());
    dialog_.ShowWindow(true);
    ASSERT_NE(dialog_.window(), nullptr);
  }

  // Declaration order matters: the application setup comes first, and the template exists before
  // the dialog that is given its address. Destruction runs the other way, with the dialog first.
  ui::ApplicationSetup setup_{ui::UiLanguage::Japanese, ""};
  ui::DialogTemplate template_ = testTemplate();
  RecordingDialog dialog_{template_};
};

TEST_F(DialogBaseWindows, ClicksByIdReachOnCommandAndChecksFollowTheGroup) {
  struct Case {
    int id;
    int checkedAfter;    // a button checked after the click, or 0
    int uncheckedAfter;  // a button unchecked after the click, or 0
  };
  // The radio buttons are clicked B and then A, which leaves kRadioA checked for the step after
  // the loop.
  for (const Case& c : {Case{kButton, 0, 0}, Case{kRadioB, kRadioB, kRadioA}, Case{kRadioA, kRadioA, kRadioB},
                        Case{kCheck, kCheck, 0}}) {
    dialog_.commands.clear();
    // Sent, not posted, so the command has been recorded when the call returns and no message loop
    // is needed.
    SendMessageW(dialog_.item(c.id), BM_CLICK, 0, 0);
    EXPECT_EQ(dialog_.commands, std::vector<int>{c.id}) << c.id;
    if (c.checkedAfter != 0) {
      EXPECT_TRUE(dialog_.IsDlgButtonChecked(c.checkedAfter)) << c.id;
    }
    if (c.uncheckedAfter != 0) {
      EXPECT_FALSE(dialog_.IsDlgButtonChecked(c.uncheckedAfter)) << c.id;
    }
  }
  // Checking by program unchecks the rest of the run, sending nothing.
  dialog_.commands.clear();
  // kRadioA is checked at this point, so the unchecking of the rest of the group is a real change.
  // The states are then read from Win32 itself, not through the dialog's own methods.
  dialog_.CheckDlgButton(kRadioB, true);
  EXPECT_EQ(IsDlgButtonChecked(dialog_.window(), kRadioA), UINT{BST_UNCHECKED});
  EXPECT_EQ(IsDlgButtonChecked(dialog_.window(), kRadioB), UINT{BST_CHECKED});
  EXPECT_TRUE(dialog_.commands.empty());
}

TEST_F(DialogBaseWindows, TextsCrossAsUtf8AndReachTheSystemAsUtf16) {
  EXPECT_EQ(windowText(dialog_.window()), L"試験の窓");
  EXPECT_EQ(dialog_.GetWindowText(), "試験の窓");
  // "𠮷" lies outside the Basic Multilingual Plane: four bytes in UTF-8 and a surrogate pair in
  // UTF-16, so a conversion that takes one unit per character would damage it.
  dialog_.SetWindowText("在庫 — 𠮷野家");
  EXPECT_EQ(windowText(dialog_.window()), L"在庫 — 𠮷野家");
  dialog_.SetDlgItemText(kEdit, "東京都 123");
  EXPECT_EQ(windowText(dialog_.item(kEdit)), L"東京都 123");
  // The opposite direction: the text is set through Win32 and read back as UTF-8.
  SetWindowTextW(dialog_.item(kButton), L"止める");
  EXPECT_EQ(dialog_.GetDlgItemText(kButton), "止める");
  // An ID without a control reads as an empty text.
  EXPECT_EQ(dialog_.GetDlgItemText(4242), "");
  dialog_.LimitText(kEdit, 4);
  // Emptied first, since text already in the field counts towards the limit: "東京都 123" is seven
  // characters, already more than 4.
  SetWindowTextW(dialog_.item(kEdit), L"");
  // Sent as typed characters because an edit control applies its limit to typing, not to text set
  // by program. Of the six digits the last two are refused.
  for (const wchar_t typed : std::wstring(L"123456")) SendMessageW(dialog_.item(kEdit), WM_CHAR, typed, 0);
  EXPECT_EQ(dialog_.GetDlgItemText(kEdit), "1234");
  dialog_.EnableItem(kButton, false);
  EXPECT_FALSE(IsWindowEnabled(dialog_.item(kButton)));
}

TEST_F(DialogBaseWindows, ComboBoxesByPositionAndWhatTheOperatorChanges) {
  EXPECT_EQ(dialog_.ComboCount(kDropList), 3);
  EXPECT_EQ(dialog_.ComboItemText(kDropList, 1), "偶数");
  EXPECT_TRUE(dialog_.SelectComboPosition(kDropList, 2));
  EXPECT_EQ(SendMessageW(dialog_.item(kDropList), CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(dialog_.GetDlgItemText(kDropList), "奇数");
  // Three entries have positions 0 to 2. Position 3 is refused, and the attempt also clears the
  // selection, so the current position becomes -1 instead of staying at 2.
  EXPECT_FALSE(dialog_.SelectComboPosition(kDropList, 3));
  EXPECT_EQ(dialog_.ComboCurrentPosition(kDropList), -1);
  dialog_.SetComboItems(kDropList, {"1", "2"});
  EXPECT_EQ(dialog_.ComboCount(kDropList), 2);
  // New items start with none selected, even though the list is not empty.
  EXPECT_EQ(dialog_.ComboCurrentPosition(kDropList), -1);
  // A control that is not a combo box counts as having no items.
  EXPECT_EQ(dialog_.ComboCount(kEdit), 0);

  // The operator's choice from the list.
  SendMessageW(dialog_.item(kDropList), CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL does not notify the parent, so the notification that a choice by the operator
  // would bring is sent by hand.
  SendMessageW(dialog_.window(), WM_COMMAND, MAKEWPARAM(kDropList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(dialog_.item(kDropList)));
  // Typing in the field of a combo box with an entry selected: the entry
  // goes, the typed text stays.
  ASSERT_TRUE(dialog_.SelectComboPosition(kComboEdit, 1));
  // The field of an editable combo box is a child window of class Edit; keys typed into the combo
  // box arrive there.
  const HWND field = FindWindowExW(dialog_.item(kComboEdit), nullptr, L"Edit", nullptr);
  ASSERT_NE(field, nullptr);
  // Puts the caret behind the five characters of "19200", so the typed 7 gives "192007".
  SendMessageW(field, EM_SETSEL, 5, 5);
  SendMessageW(field, WM_CHAR, L'7', 0);
  EXPECT_EQ(dialog_.ComboCurrentPosition(kComboEdit), -1);
  EXPECT_EQ(dialog_.GetDlgItemText(kComboEdit), "192007");
  // Two changes and no more: the selections and items set by program above reported nothing, and
  // losing the selected entry through typing reports an edit, not a selection change as well.
  const std::vector<std::pair<int, ui::ControlChange>> expected = {
      {kDropList, ui::ControlChange::SelectionChanged}, {kComboEdit, ui::ControlChange::EditChanged}};
  EXPECT_EQ(dialog_.changes, expected);
}

TEST_F(DialogBaseWindows, TimerFiresUntilKilled) {
  // Killed from its own first call, so a single 7 is expected however long the pump goes on.
  dialog_.onTimer = [this](int id) { dialog_.KillTimer(id); };
  ASSERT_TRUE(dialog_.SetTimer(7, 10));
  ASSERT_TRUE(pumpUntil([&] { return !dialog_.timers.empty(); }));
  EXPECT_EQ(dialog_.timers, std::vector<int>{7});
  // A negative interval is refused and starts no timer.
  EXPECT_FALSE(dialog_.SetTimer(8, -1));
}

TEST_F(DialogBaseWindows, MessagesPostedFromAnotherThreadArriveUntilTheWindowIsGone) {
  // The thread is joined before any message is pumped, so PostMessage has to return without
  // waiting for the dialog to handle it; otherwise both threads would wait for each other.
  std::thread([this] { dialog_.PostMessage(0x0401); }).join();
  ASSERT_TRUE(pumpUntil([&] { return !dialog_.posted.empty(); }));
  EXPECT_EQ(dialog_.posted, std::vector<int>{0x0401});

  // After the window has gone a post is dropped; a dialog still there gets
  // its own, which marks the end of the wait.
  RecordingDialog other(template_);
  ASSERT_TRUE(other.Create());
  dialog_.DestroyWindow();
  std::thread([&] {
    // Posted before 0x0403 and from the same thread, so a message that was still delivered would
    // already be recorded when the other dialog has its own.
    dialog_.PostMessage(0x0402);
    other.PostMessage(0x0403);
  }).join();
  ASSERT_TRUE(pumpUntil([&] { return !other.posted.empty(); }));
  EXPECT_EQ(dialog_.posted, std::vector<int>{0x0401});
}

TEST_F(DialogBaseWindows, TheCloseBoxAsksTheDialogAndLeavesTheWindow) {
  SendMessageW(dialog_.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog_.closes, 1);
  EXPECT_TRUE(IsWindow(dialog_.window()));
}

TEST_F(DialogBaseWindows, SystemMenuItemsAndTheContextMenu) {
  // Coordinates of -1, -1 are how Windows marks a context menu asked for from the keyboard. The
  // system menu has no items of its own yet, so the request reaches OnContextMenu.
  SendMessageW(dialog_.window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog_.window()), MAKELPARAM(-1, -1));
  EXPECT_EQ(dialog_.contextMenus, 1);

  dialog_.AppendSystemMenuItem(kAboutCommand, "バージョン情報 Veltrane(&A)...");
  // FALSE returns the window's own copy of the menu; TRUE would reset it to the standard one and
  // lose the item just appended.
  const HMENU menu = GetSystemMenu(dialog_.window(), FALSE);
  wchar_t text[128] = {};
  ASSERT_GT(GetMenuStringW(menu, kAboutCommand, text, 128, MF_BYCOMMAND), 0);
  EXPECT_EQ(std::wstring(text), L"バージョン情報 Veltrane(&A)...");
  const int count = GetMenuItemCount(menu);
  // The appended item is the last, at count - 1. The one before it has ID 0, which is what a
  // separator reports.
  EXPECT_EQ(GetMenuItemID(menu, count - 2), 0u) << "a separator comes before the window's own items";
  // A system menu choice arrives in OnCommand just as a button click does.
  SendMessageW(dialog_.window(), WM_SYSCOMMAND, kAboutCommand, 0);
  EXPECT_EQ(dialog_.commands, std::vector<int>{kAboutCommand});
  // With items of its own the window offers them in the system menu.
  SendMessageW(dialog_.window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog_.window()), MAKELPARAM(-1, -1));
  // Still 1 from the first request: this one did not reach OnContextMenu.
  EXPECT_EQ(dialog_.contextMenus, 1);
}

TEST_F(DialogBaseWindows, AcceleratorSendsItsCommandWhereverTheFocusIs) {
  dialog_.AddAccelerator(ui::Accelerator::Help, kHelpCommand);
  // Posted, so that it passes through dispatchDialogMessage in the pump; a sent message would go
  // straight to the edit's window procedure. It is addressed to the edit and not to the dialog, to
  // show that the focus does not matter.
  PostMessageW(dialog_.item(kEdit), WM_KEYDOWN, VK_F1, 0);
  ASSERT_TRUE(pumpUntil([&] { return !dialog_.commands.empty(); }));
  EXPECT_EQ(dialog_.commands, std::vector<int>{kHelpCommand});
}

// The cells of a list of any size, made on demand.
class NumberedRows : public ui::ReportRows {
 public:
  explicit NumberedRows(int count) : count_(count) {}
  int rowCount() const override { return count_; }
  std::string cell(int row, int column) const override {
    // The number in the text names the source row, so a cell shows which row a sort put there.
    // Column 1 repeats every seven rows: row 12 gives 5.
    return column == 0 ? "タグ " + std::to_string(row) : std::to_string(row % 7);
  }

 private:
  int count_;
};

// Asks the Win32 control itself, so that tests can compare what the window shows with what
// CReportList reports.
std::wstring listCell(HWND list, int row, int column) {
  wchar_t text[128] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 128;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

TEST_F(DialogBaseWindows, ListShowsAHundredThousandRowsSortedWithTheSelection) {
  ui::CReportList* list = dialog_.ReportList(kList);
  ASSERT_NE(list, nullptr);
  // The ID of a control of another kind gives null, not a list.
  EXPECT_EQ(dialog_.ReportList(kEdit), nullptr);
  const HWND view = dialog_.item(kList);
  EXPECT_EQ(list->insertColumn("EPC", 120), 0);
  EXPECT_EQ(list->insertColumn("回数", 60, ui::ColumnAlignment::Right), 1);
  EXPECT_EQ(list->columnHeader(1), "回数");

  constexpr int kRows = 100000;
  list->setRows(std::make_unique<NumberedRows>(kRows));
  EXPECT_EQ(ListView_GetItemCount(view), kRows);
  EXPECT_EQ(listCell(view, kRows - 1, 0), L"タグ 99999");
  EXPECT_EQ(listCell(view, 12, 1), L"5");

  ListView_SetItemState(view, 5, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list->firstSelectedRow(), 5);
  // Descending by source row: the selection travels with its row.
  list->sortRows([](int a, int b) { return b - a; });
  // With b - a the highest source row comes first, so position 0 holds row 99999.
  EXPECT_EQ(list->sourceRow(0), kRows - 1);
  EXPECT_EQ(list->cellText(0, 0), "タグ 99999");
  EXPECT_EQ(listCell(view, 0, 0), L"タグ 99999");
  // Source row 5 moves to 99999 - 5 = 99994, and the selection is found there.
  EXPECT_EQ(list->firstSelectedRow(), kRows - 1 - 5);
  // Valid positions end at kRows - 1; one past them gives -1.
  EXPECT_EQ(list->sourceRow(kRows), -1);

  // A rebuild shows the new source in its own order, nothing selected.
  list->setRows(std::make_unique<NumberedRows>(3));
  EXPECT_EQ(list->rowCount(), 3);
  EXPECT_EQ(listCell(view, 0, 0), L"タグ 0");
  EXPECT_EQ(list->firstSelectedRow(), -1);
  list->deleteAllRows();
  EXPECT_EQ(ListView_GetItemCount(view), 0);
}

TEST_F(DialogBaseWindows, ListFittedToWholeRowsShowsThemAllWithoutScrolling) {
  ui::CReportList* list = dialog_.ReportList(kList);
  ASSERT_NE(list, nullptr);
  list->insertColumn("名称", 120);
  constexpr int kWholeRows = 6;
  list->showWholeRows(kWholeRows);
  list->setRows(std::make_unique<NumberedRows>(kWholeRows));
  const HWND view = dialog_.item(kList);
  RECT client{};
  GetClientRect(view, &client);
  RECT header{};
  GetWindowRect(ListView_GetHeader(view), &header);
  // The header is part of the list's client area, so its height comes off before counting how many
  // rows fit.
  const int available = client.bottom - (header.bottom - header.top);
  RECT row{};
  ASSERT_TRUE(ListView_GetItemRect(view, 0, &row, LVIR_BOUNDS));
  const int rowHeight = row.bottom - row.top;
  // Together the two bounds pin the row height: six rows fit in the space and seven do not, so
  // neither a cut row nor a blank one is left at the bottom.
  EXPECT_LE(rowHeight * kWholeRows, available);
  EXPECT_GT(rowHeight * (kWholeRows + 1), available) << "rows of " << rowHeight << " px leave room for another";
  // The control carries this style while its vertical scroll bar is shown.
  EXPECT_EQ(GetWindowLongPtrW(view, GWL_STYLE) & WS_VSCROLL, 0) << "the rows do not fit";
}

TEST_F(DialogBaseWindows, ListHeaderClicksAndDoubleClicksReachTheirHandlers) {
  ui::CReportList* list = dialog_.ReportList(kList);
  ASSERT_NE(list, nullptr);
  list->insertColumn("EPC", 120);
  list->insertColumn("回数", 60);
  std::vector<int> clickedColumns;
  int doubleClicks = 0;
  list->setHeaderClickHandler([&](int column) { clickedColumns.push_back(column); });
  list->setDoubleClickHandler([&] { ++doubleClicks; });
  const HWND view = dialog_.item(kList);
  // A list view reports clicks to its parent through WM_NOTIFY. The test fills in the same
  // structures, with the sender, its ID and the code, and sends them to the dialog, so no mouse
  // position is needed. iSubItem carries the clicked column.
  NMLISTVIEW notification{};
  notification.hdr = {view, static_cast<UINT_PTR>(kList), static_cast<UINT>(LVN_COLUMNCLICK)};
  notification.iSubItem = 1;
  SendMessageW(dialog_.window(), WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&notification));
  NMITEMACTIVATE doubleClick{};
  doubleClick.hdr = {view, static_cast<UINT_PTR>(kList), static_cast<UINT>(NM_DBLCLK)};
  SendMessageW(dialog_.window(), WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&doubleClick));
  EXPECT_EQ(clickedColumns, std::vector<int>{1});
  EXPECT_EQ(doubleClicks, 1);
}

// A modal run: the loop serves the window until EndDialog, through keys
// posted as the keyboard posts them.
struct ModalCase {
  const char* name;
  ui::KeyHandling keys;
  WPARAM key;
  int result;  // DoModal's
};

// GoogleTest calls this to name the case in its output instead of printing the bytes of the
// struct.
void PrintTo(const ModalCase& modalCase, std::ostream* out) { *out << modalCase.name; }

class ModalRun : public testing::TestWithParam<ModalCase> {
 protected:
  ui::ApplicationSetup setup_{ui::UiLanguage::Japanese, ""};
  ui::DialogTemplate template_ = testTemplate();
};

// A result that stands for "no key ended the run", told apart from those of OK and Cancel.
constexpr int kEndedByTimer = 99;

TEST_P(ModalRun, KeysThroughTheLoopThenEndDialogEndsDoModal) {
  // Made without a parent, so the check that the other window is disabled shows that a modal run
  // covers windows it was not told about.
  RecordingDialog dialog(template_, GetParam().keys);
  RecordingDialog owner(template_);
  ASSERT_TRUE(owner.Create());
  owner.ShowWindow(true);
  bool ownerDisabledWhileModal = false;
  // DoModal() does not return until the run ends, so the steps are driven by timers that its own
  // loop serves, started once the window exists.
  dialog.onInit = [&] { dialog.SetTimer(1, 10); };
  dialog.onTimer = [&](int id) {
    if (id == 1) {
      // Killed first, or it would fire again every 10 ms and post the key more than once.
      dialog.KillTimer(1);
      ownerDisabledWhileModal = !IsWindowEnabled(owner.window());
      SetFocus(dialog.item(kEdit));
      // Goes to the edit, which has the focus, so Enter and Escape have to be turned into OK and
      // Cancel by the loop and not by a focused button.
      PostMessageW(dialog.item(kEdit), WM_KEYDOWN, GetParam().key, 0);
      // Then, unless the key ended it, the timer ends the run.
      dialog.SetTimer(2, 50);
    } else {
      dialog.EndDialog(kEndedByTimer);
    }
  };
  // Where the key is handled, OnCommand passes OK or Cancel to the base, which ends the run with
  // that ID. Where it is swallowed, the second timer ends it with 99.
  EXPECT_EQ(dialog.DoModal(), GetParam().result);
  EXPECT_TRUE(ownerDisabledWhileModal);
  EXPECT_TRUE(IsWindowEnabled(owner.window()));
  EXPECT_TRUE(dialog.IsWindowDestroyed());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModalRun,
    testing::Values(ModalCase{"EnterIsTheDefaultButton", ui::KeyHandling::DialogKeys, VK_RETURN, ui::kIdOk},
                    ModalCase{"EscapeIsCancel", ui::KeyHandling::DialogKeys, VK_ESCAPE, ui::kIdCancel},
                    ModalCase{"EnterSwallowed", ui::KeyHandling::SwallowEnterEscape, VK_RETURN, kEndedByTimer},
                    ModalCase{"EscapeSwallowed", ui::KeyHandling::SwallowEnterEscape, VK_ESCAPE, kEndedByTimer}),
    [](const testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

// Japanese is typed through the input method: while a modal run disables
// the application's other windows, the edit keeps its input context, the
// input method's own window (the thread's, which the system makes disabled)
// is left as it was, and the characters it commits pass the loop into the
// edit.
TEST_F(DialogBaseWindows, TheInputMethodServesTheEditOfAModalRun) {
  // Fetched before the modal run, so that the same window can be compared before and during it.
  const HWND inputMethodWindow = ImmGetDefaultIMEWnd(dialog_.item(kEdit));
  ASSERT_NE(inputMethodWindow, nullptr);
  const bool inputMethodWindowEnabled = IsWindowEnabled(inputMethodWindow);
  RecordingDialog modal(template_, ui::KeyHandling::DialogKeys, &dialog_);
  bool hasInputContext = false;
  // Starts as the opposite of the expected value, so the comparison fails if the timer never gets
  // to read the state.
  bool inputMethodWindowEnabledWhileModal = !inputMethodWindowEnabled;
  std::string typed;
  modal.onInit = [&] { modal.SetTimer(1, 10); };
  modal.onTimer = [&](int id) {
    const HWND edit = modal.item(kEdit);
    if (id == 1) {
      modal.KillTimer(1);
      SetFocus(edit);
      // Each context obtained has to be released for the same window. Only its presence is of
      // interest here.
      if (const HIMC context = ImmGetContext(edit)) {
        hasInputContext = true;
        ImmReleaseContext(edit, context);
      }
      inputMethodWindowEnabledWhileModal = IsWindowEnabled(inputMethodWindow);
      // Posted so that the characters go through the modal loop, as committed text does; each
      // message carries one UTF-16 unit.
      for (const wchar_t committed : std::wstring(L"東京")) PostMessageW(edit, WM_IME_CHAR, committed, 1);
      // The text is read in a later timer call, because the posted characters are dispatched only
      // after this handler has returned to the loop.
      modal.SetTimer(2, 50);
    } else {
      modal.KillTimer(2);
      typed = modal.GetDlgItemText(kEdit);
      modal.EndDialog(kEndedByTimer);
    }
  };
  EXPECT_EQ(modal.DoModal(), kEndedByTimer);
  EXPECT_TRUE(hasInputContext);
  EXPECT_EQ(inputMethodWindowEnabledWhileModal, inputMethodWindowEnabled);
  EXPECT_EQ(typed, "東京");
}

// What a message box showed, read off the screen by a thread timer while
// the box's own loop runs, then answered with its OK button.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  bool ownerDisabled = false;
  bool otherDialogDisabled = false;
};
// Globals, because a timer callback has no parameter for the caller's data. They are set before
// the timer starts, and seenBox points to a local of the test that uses it.
SeenBox* seenBox = nullptr;
HWND boxOwner = nullptr;
HWND otherDialog = nullptr;

// Called for each top-level window of the thread. Returning TRUE goes on to the next window, FALSE
// ends the search after the box has been answered.
BOOL CALLBACK answerIfMessageBox(HWND window, LPARAM answered) {
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  // #32770 is the class of Win32 dialogs in general, so it is not enough alone. A message box
  // holds its text in a control with ID 0xFFFF, which the test template does not use.
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window) || GetDlgItem(window, 0xFFFF) == nullptr)
    return TRUE;
  seenBox->caption = windowText(window);
  seenBox->text = windowText(GetDlgItem(window, 0xFFFF));
  // Both states are read before the click, as the windows are enabled again once the box closes.
  seenBox->ownerDisabled = !IsWindowEnabled(boxOwner);
  seenBox->otherDialogDisabled = !IsWindowEnabled(otherDialog);
  SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
  *reinterpret_cast<bool*>(answered) = true;
  return FALSE;
}

// Runs at each tick until a box has been found and answered, then stops its own timer; a tick that
// comes before the box is on screen simply finds nothing.
void CALLBACK lookForMessageBox(HWND, UINT, UINT_PTR timer, DWORD) {
  bool answered = false;
  EnumThreadWindows(GetCurrentThreadId(), answerIfMessageBox, reinterpret_cast<LPARAM>(&answered));
  if (answered) KillTimer(nullptr, timer);
}

TEST_F(DialogBaseWindows, MessageBoxIsModalToTheApplicationAndAnsweredWithOk) {
  // A second dialog that does not own the box, to show that the box blocks the whole application
  // and not just its owner.
  RecordingDialog other(template_);
  ASSERT_TRUE(other.Create());
  other.ShowWindow(true);
  SeenBox seen;
  seenBox = &seen;
  boxOwner = dialog_.window();
  otherDialog = other.window();
  // With no window given, the system chooses the timer's ID and returns it. The box's own loop
  // dispatches the callback on this thread, which is how it can run while MessageBox blocks.
  const UINT_PTR watcher = SetTimer(nullptr, 0, 20, lookForMessageBox);
  ASSERT_NE(watcher, 0u);
  EXPECT_EQ(ui::MessageBox(&dialog_, "接続できません。\nもう一度。", "Veltrane", ui::MessageBoxButtons::Ok,
                           ui::MessageBoxIcon::Error),
            ui::kIdOk);
  KillTimer(nullptr, watcher);
  // Cleared after the timer is gone, so that no callback is left to use the pointer to seen.
  seenBox = nullptr;
  EXPECT_EQ(seen.caption, L"Veltrane");
  EXPECT_EQ(seen.text, L"接続できません。\nもう一度。");
  EXPECT_TRUE(seen.ownerDisabled);
  EXPECT_TRUE(seen.otherDialogDisabled);
  EXPECT_TRUE(IsWindowEnabled(dialog_.window()));
  EXPECT_TRUE(IsWindowEnabled(other.window()));
}

// The save dialog: found on the screen by its title, a name typed into its
// file name field and its OK or Cancel button pressed.
struct SaveAnswer {
  const wchar_t* title;
  const wchar_t* typedName;  // null: Cancel
  bool answered = false;
};
SaveAnswer* saveAnswer = nullptr;

BOOL CALLBACK answerIfSaveDialog(HWND window, LPARAM) {
  // The title is the only mark used, so it must equal the one passed to GetSaveFileName; other
  // windows are passed over.
  if (!IsWindowVisible(window) || windowText(window) != saveAnswer->title) return TRUE;
  if (saveAnswer->typedName != nullptr) {
    // cmb13, from dlgs.h, is the ID of the file name field in the system's file dialogs.
    SetDlgItemTextW(window, cmb13, saveAnswer->typedName);
    // Posted so that the enumeration and the timer callback finish before the dialog acts on the
    // button from its own loop.
    PostMessageW(window, WM_COMMAND, IDOK, 0);
  } else {
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  }
  saveAnswer->answered = true;
  return FALSE;
}

void CALLBACK lookForSaveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  // An answered dialog can stay visible for a moment while it closes; the flag keeps a further
  // tick from answering it again. A null pointer means that no question is open.
  if (saveAnswer == nullptr || saveAnswer->answered) return;
  EnumThreadWindows(GetCurrentThreadId(), answerIfSaveDialog, 0);
  if (saveAnswer->answered) KillTimer(nullptr, timer);
}

std::string documentsFolder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path))) {
    // A length of -1 makes the count include the terminator, hence the resize to one less: "C:\A"
    // counts 5 and gives a string of 4. The second call writes its terminator onto the one the
    // string already has.
    const int length = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    folder.resize(static_cast<size_t>(length > 0 ? length - 1 : 0));
    WideCharToMultiByte(CP_UTF8, 0, path, -1, folder.data(), length, nullptr, nullptr);
  }
  // The path has to be freed by the caller whether or not the call succeeded; a null pointer is
  // accepted.
  CoTaskMemFree(path);
  return folder;
}

TEST_F(DialogBaseWindows, SaveDialogOpensInTheDocumentsFolderAndAddsTheExtension) {
  const ui::SaveFileQuestion question{"タグ一覧の保存", "CSV files (*.csv)", "csv", "taglist.csv"};
  struct Case {
    const wchar_t* typedName;
    std::optional<std::string> chosen;
  };
  const std::string documents = documentsFolder();
  ASSERT_FALSE(documents.empty());
  // "在庫一覧" is typed without folder or extension, so both parts of the expected path come from the
  // dialog. The second case types nothing, presses Cancel and expects no name at all.
  for (const Case& c : {Case{L"在庫一覧", documents + "\\在庫一覧.csv"}, Case{nullptr, std::nullopt}}) {
    SaveAnswer answer{L"タグ一覧の保存", c.typedName};
    saveAnswer = &answer;
    const UINT_PTR watcher = SetTimer(nullptr, 0, 50, lookForSaveDialog);
    const std::optional<std::string> chosen = ui::GetSaveFileName(dialog_, question);
    // The timer stops before the pointer is cleared and answer goes out of scope at the end of the
    // pass.
    KillTimer(nullptr, watcher);
    saveAnswer = nullptr;
    // Needed for the Cancel case: a dialog that failed to open could also give no name, and only
    // this flag shows that it was seen and answered.
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(chosen, c.chosen);
  }
}

}  // namespace

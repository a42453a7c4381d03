// The application's dialog templates as Win32 dialogs under Wine: each one
// made by the dialog manager from its in-memory template, every control read
// back from the window the system made (class, style bits, place, text,
// items, state), a translator's texts shown, and a modal run that ends with
// EndDialog's result.
// The resource IDs come before windows.h, whose IDOK and IDCANCEL macros
// would otherwise rewrite their own IDOK and IDCANCEL.
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/dialog_template_windows.h"

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;

std::wstring wide(const std::string& text) {
  std::wstring result(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           result.data(), static_cast<int>(result.size()));
  result.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return result;
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

DWORD styleOf(HWND window) { return static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)); }
DWORD extendedStyleOf(HWND window) { return static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)); }

// A control's rectangle in its dialog's client coordinates.
RECT placeOf(HWND dialog, HWND control) {
  RECT rect;
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Dialog units in pixels, as the dialog manager converts a control's place:
// its position and its size each on their own.
RECT inPixels(HWND dialog, const ui::DialogRect& units) {
  RECT position{units.x, units.y, 0, 0};
  RECT size{0, 0, units.width, units.height};
  ::MapDialogRect(dialog, &position);
  ::MapDialogRect(dialog, &size);
  return {position.left, position.top, position.left + size.right, position.top + size.bottom};
}

// The text a control shows with the translator that keeps the source texts.
std::wstring sourceText(const ControlTemplate& control) {
  std::string text = control.text;
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, control.textArgument);
  return wide(text);
}

// The window class and the style bits that make each kind what it is.
struct KindLook {
  ControlKind kind;
  const wchar_t* windowClass;
  DWORD typeMask;
  DWORD type;
  DWORD alsoSet;
};

const KindLook kKindLooks[] = {
    {ControlKind::PushButton, L"Button", BS_TYPEMASK, BS_PUSHBUTTON, WS_TABSTOP},
    {ControlKind::DefaultPushButton, L"Button", BS_TYPEMASK, BS_DEFPUSHBUTTON, WS_TABSTOP},
    {ControlKind::RadioButton, L"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, 0},
    {ControlKind::CheckBox, L"Button", BS_TYPEMASK, BS_AUTOCHECKBOX, WS_TABSTOP},
    {ControlKind::GroupBox, L"Button", BS_TYPEMASK, BS_GROUPBOX, 0},
    // The dialog manager draws an edit's border as a sunken edge (WS_EX_CLIENTEDGE).
    {ControlKind::Edit, L"Edit", 0, 0, ES_AUTOHSCROLL | WS_TABSTOP},
    {ControlKind::Label, L"Static", SS_TYPEMASK, SS_LEFT, 0},
    // A combo box hands its WS_VSCROLL on to its dropped list.
    {ControlKind::DropDownList, L"ComboBox", CBS_DROPDOWNLIST, CBS_DROPDOWNLIST, WS_TABSTOP},
    {ControlKind::ComboBoxEdit, L"ComboBox", CBS_DROPDOWNLIST, CBS_DROPDOWN, CBS_AUTOHSCROLL | WS_TABSTOP},
    {ControlKind::ReportList, L"SysListView32", LVS_TYPEMASK | LVS_OWNERDATA, LVS_REPORT | LVS_OWNERDATA,
     LVS_SHOWSELALWAYS | WS_TABSTOP},
};

const KindLook& lookOf(ControlKind kind) {
  for (const KindLook& look : kKindLooks)
    if (look.kind == kind) return look;
  return kKindLooks[0];
}

// The items a dropped list shows at least before it scrolls.
constexpr size_t kScreenfulOfItems = 10;

// The edit styles each template style asks for.
struct EditStyleCase {
  unsigned templateStyle;
  DWORD editStyle;
};
const EditStyleCase kEditStyles[] = {
    {ui::kReadOnly, ES_READONLY}, {ui::kDigitsOnly, ES_NUMBER}, {ui::kRightAligned, ES_RIGHT}, {ui::kCentred, ES_CENTER}};

// Returning FALSE from WM_INITDIALOG leaves the focus alone, so that no push
// button takes the default look from the focus before it is read.
INT_PTR CALLBACK quietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class Win32DialogTemplates : public ::testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&classes));
  }

  void TearDown() override {
    if (dialog_ != nullptr) ::DestroyWindow(dialog_);
  }

  // The dialog made, hidden, from the template with the given translator,
  // its controls filled.
  HWND create(const DialogTemplate& dialogTemplate, const ui::TextTranslator& translate) {
    const ui::NativeDialogTemplate native(dialogTemplate, translate);
    dialog_ = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), native.get(), nullptr, quietDialogProc, 0);
    if (dialog_ != nullptr) ui::fillControls(dialog_, dialogTemplate);
    return dialog_;
  }

  HWND dialog_ = nullptr;
};

TEST_P(Win32DialogTemplates, EveryControlIsMadeOfItsClassWithItsStylePlaceTextAndState) {
  const DialogTemplate* dialogTemplate = resources::FindDialogTemplate(GetParam());
  ASSERT_NE(dialogTemplate, nullptr);
  const HWND dialog = create(*dialogTemplate, ui::keepSourceText);
  ASSERT_NE(dialog, nullptr) << "CreateDialogIndirectParamW failed: " << ::GetLastError();

  EXPECT_EQ(windowText(dialog), wide(dialogTemplate->caption));
  const DWORD frame = styleOf(dialog);
  EXPECT_EQ(frame & WS_CAPTION, DWORD{WS_CAPTION});
  EXPECT_EQ((frame & WS_SYSMENU) != 0, (dialogTemplate->styles & ui::kSystemMenu) != 0);
  EXPECT_EQ((frame & WS_MINIMIZEBOX) != 0, (dialogTemplate->styles & ui::kMinimizeBox) != 0);
  EXPECT_EQ((frame & DS_MODALFRAME) != 0, (dialogTemplate->styles & ui::kFixedSize) != 0);
  // The template's face at its point size; the system maps "MS Shell Dlg"
  // to its own dialog face.
  LOGFONTW font{};
  ASSERT_NE(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(font), &font), 0);
  EXPECT_EQ(std::wstring(font.lfFaceName).rfind(wide(dialogTemplate->font.face), 0), 0u) << font.lfFaceName;
  const HDC screen = ::GetDC(nullptr);
  EXPECT_EQ(font.lfHeight, -::MulDiv(dialogTemplate->font.pointSize, ::GetDeviceCaps(screen, LOGPIXELSY), 72));
  ::ReleaseDC(nullptr, screen);
  RECT client;
  ::GetClientRect(dialog, &client);
  const RECT size = inPixels(dialog, {0, 0, dialogTemplate->width, dialogTemplate->height});
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  // The dialog's children in z-order are its controls in template order.
  HWND window = ::GetWindow(dialog, GW_CHILD);
  for (size_t index = 0; index < dialogTemplate->controls.size(); ++index) {
    const ControlTemplate& control = dialogTemplate->controls[index];
    SCOPED_TRACE("control " + std::to_string(index) + ", ID " + std::to_string(control.id));
    ASSERT_NE(window, nullptr) << "fewer windows than controls";
    EXPECT_EQ(::GetDlgCtrlID(window), control.id);
    if (control.id != ui::kStaticId) {
      EXPECT_EQ(::GetDlgItem(dialog, control.id), window);
    }

    const KindLook& look = lookOf(control.kind);
    EXPECT_EQ(_wcsicmp(className(window).c_str(), look.windowClass), 0);
    const DWORD style = styleOf(window);
    EXPECT_EQ(style & look.typeMask, look.type);
    EXPECT_EQ(style & look.alsoSet, look.alsoSet);
    if (control.kind == ControlKind::Edit) {
      for (const EditStyleCase& edit : kEditStyles)
        EXPECT_EQ((style & edit.editStyle) != 0, (control.styles & edit.templateStyle) != 0) << edit.editStyle;
      EXPECT_NE(extendedStyleOf(window) & WS_EX_CLIENTEDGE, 0u);
      const LRESULT limit = ::SendMessageW(window, EM_GETLIMITTEXT, 0, 0);
      if (control.maxLength > 0) {
        EXPECT_EQ(limit, control.maxLength);
      } else {
        EXPECT_GE(limit, 30000);  // the system's default
      }
    }
    const bool groupStart = index == 0 || (control.styles & ui::kGroupStart);
    EXPECT_EQ((style & WS_GROUP) != 0, groupStart);
    EXPECT_EQ((style & WS_VISIBLE) != 0, control.visible);
    EXPECT_EQ(::IsWindowEnabled(window) != FALSE, control.enabled);

    const RECT expected = inPixels(dialog, control.rect);
    const RECT actual = placeOf(dialog, window);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
    const bool comboBox = control.kind == ControlKind::DropDownList || control.kind == ControlKind::ComboBoxEdit;
    // A combo box's closed field is as high as its font needs.
    if (!comboBox) {
      EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
    }

    if (comboBox) {
      ASSERT_EQ(::SendMessageW(window, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(control.items.size()));
      for (size_t item = 0; item < control.items.size(); ++item) {
        wchar_t shown[64] = {};
        ::SendMessageW(window, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(shown));
        EXPECT_EQ(std::wstring(shown), wide(control.items[item]));
      }
      EXPECT_EQ(::SendMessageW(window, CB_GETCURSEL, 0, 0), CB_ERR);
      COMBOBOXINFO parts{};
      parts.cbSize = sizeof(parts);
      ASSERT_TRUE(::GetComboBoxInfo(window, &parts));
      // Dropped, the list shows its items, up to a screenful, without scrolling.
      ::SendMessageW(window, CB_SHOWDROPDOWN, TRUE, 0);
      RECT list;
      ::GetClientRect(parts.hwndList, &list);
      ::SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
      const LRESULT itemHeight = ::SendMessageW(window, CB_GETITEMHEIGHT, 0, 0);
      EXPECT_GE(list.bottom, static_cast<LONG>(std::min<size_t>(control.items.size(), kScreenfulOfItems) * itemHeight));
    } else if (control.kind != ControlKind::ReportList) {
      EXPECT_EQ(windowText(window), sourceText(control));
    }
    window = ::GetWindow(window, GW_HWNDNEXT);
  }
  EXPECT_EQ(window, nullptr) << "more windows than controls";
}

INSTANTIATE_TEST_SUITE_P(EveryApplicationDialog, Win32DialogTemplates,
                         ::testing::Values(resources::IDD_ABOUTBOX, resources::IDD_VELTRANE_DIALOG,
                                           resources::IDD_MAIN_DIALOG, resources::IDD_EDIT_TAG_DIALOG,
                                           resources::IDD_ANTENNA_DIALOG, resources::IDD_STORE_DIALOG,
                                           resources::IDD_READER_INFO_DIALOG));

// What no application template has yet: a resizable dialog without a
// system menu, a hidden control.
TEST_F(Win32DialogTemplates, ResizableDialogAndHiddenControlAreMadeSo) {
  const DialogTemplate resizable{.id = 1,
                                 .caption = "resizable",
                                 .width = 100,
                                 .height = 40,
                                 .font = {"MS Shell Dlg", 9},
                                 .styles = ui::kNoStyle,
                                 .controls = {{.id = 10, .kind = ControlKind::Edit, .rect = {4, 4, 40, 14}, .visible = false},
                                              {.id = 11, .kind = ControlKind::Label, .text = "shown", .rect = {4, 24, 40, 8}}}};
  const HWND dialog = create(resizable, ui::keepSourceText);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(styleOf(dialog) & WS_THICKFRAME, 0u);
  EXPECT_EQ(styleOf(dialog) & (WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME), 0u);
  EXPECT_EQ(styleOf(::GetDlgItem(dialog, 10)) & WS_VISIBLE, 0u);
  EXPECT_NE(styleOf(::GetDlgItem(dialog, 11)) & WS_VISIBLE, 0u);
}

// A run of radio buttons is one stop of the Tab key: its first button.
TEST_F(Win32DialogTemplates, OnlyTheFirstRadioButtonOfARunIsATabStop) {
  const DialogTemplate* tagMemory = resources::FindDialogTemplate(resources::IDD_EDIT_TAG_DIALOG);
  ASSERT_NE(tagMemory, nullptr);
  const HWND dialog = create(*tagMemory, ui::keepSourceText);
  ASSERT_NE(dialog, nullptr);
  const struct {
    int id;
    bool tabStop;
  } radios[] = {{resources::IDC_RADIO_BANK_EPC, true},
                {resources::IDC_RADIO_BANK_TID, false},
                {resources::IDC_RADIO_BANK_USER, false},
                {resources::IDC_RADIO_BANK_RESERVED, false}};
  for (const auto& radio : radios)
    EXPECT_EQ((styleOf(::GetDlgItem(dialog, radio.id)) & WS_TABSTOP) != 0, radio.tabStop) << radio.id;
}

// The translator gets each text with its dialog's context; %1 is filled in
// what it gives back.
TEST_F(Win32DialogTemplates, TextsShowWhatTheTranslatorGivesWithTheArgumentFilled) {
  const DialogTemplate* aboutBox = resources::FindDialogTemplate(resources::IDD_ABOUTBOX);
  ASSERT_NE(aboutBox, nullptr);
  std::vector<std::string> contexts;
  const ui::TextTranslator english = [&contexts](const char* context, const std::string& text) -> std::string {
    contexts.emplace_back(context);
    if (text == "バージョン情報 Veltrane") return "About Veltrane";
    if (text == "Veltrane、バージョン %1") return "Veltrane, version %1";
    return text;
  };
  const HWND dialog = create(*aboutBox, english);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(windowText(dialog), L"About Veltrane");
  const HWND versionLabel = ::GetWindow(dialog, GW_CHILD);
  EXPECT_EQ(windowText(versionLabel), L"Veltrane, version " + wide(aboutBox->controls[0].textArgument));
  EXPECT_FALSE(aboutBox->controls[0].textArgument.empty());
  ASSERT_FALSE(contexts.empty());
  for (const std::string& context : contexts) EXPECT_EQ(context, "CAboutDlg");
}

// Japanese texts arrive whole as UTF-16.
TEST_F(Win32DialogTemplates, JapaneseCaptionReadsBackAsWritten) {
  const DialogTemplate* connection = resources::FindDialogTemplate(resources::IDD_VELTRANE_DIALOG);
  ASSERT_NE(connection, nullptr);
  const HWND dialog = create(*connection, ui::keepSourceText);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(windowText(dialog), L"RFID RW \u30c7\u30e2\u30a2\u30d7\u30ea\u3000\uff0d\u3000\u63a5\u7d9a\u8a2d\u5b9a");
}

// The modal dialog posts itself OK once it is up; OK ends it with a result
// of its own. A timer ends it with another result should OK never come.
constexpr INT_PTR kEndedByOk = 42;
constexpr INT_PTR kEndedByTimer = 7;
constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT kGiveUpAfterMilliseconds = 30000;

INT_PTR CALLBACK selfEndingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ::SetTimer(dialog, kGiveUpTimer, kGiveUpAfterMilliseconds, nullptr);
      ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(ui::kIdOk, BN_CLICKED), 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == ui::kIdOk) ::EndDialog(dialog, kEndedByOk);
      return TRUE;
    case WM_TIMER:
      ::EndDialog(dialog, kEndedByTimer);
      return TRUE;
  }
  return FALSE;
}

TEST(Win32ModalDialog, EndsWithTheResultEndDialogGave) {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  ASSERT_TRUE(::InitCommonControlsEx(&classes));
  const DialogTemplate* inventory = resources::FindDialogTemplate(resources::IDD_MAIN_DIALOG);
  ASSERT_NE(inventory, nullptr);
  const ui::NativeDialogTemplate native(*inventory, ui::keepSourceText);
  EXPECT_EQ(::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), native.get(), nullptr, selfEndingDialogProc, 0),
            kEndedByOk);
}

}  // namespace

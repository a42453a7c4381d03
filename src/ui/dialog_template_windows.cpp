// A DialogTemplate written out as DLGTEMPLATEEX with one DLGITEMTEMPLATEEX
// per control, in template order (which is the tab order), each control of
// the standard class its kind names; texts in UTF-16.
#include "ui/dialog_template_windows.h"

#include "settings/windows_text.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

using settings::windows::toWide;

// Ordinals of the predefined control classes in a dialog item template.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboBoxClass = 0x0085;

// A combo box's template height includes its dropped list: room for the
// items, up to a screenful of rows, then the list scrolls. A list the
// program fills later gets room for a few rows.
constexpr int kDroppedRowHeight = 10;
constexpr size_t kMostDroppedRows = 12;
constexpr size_t kRowsOfAListFilledLater = 8;

class TemplateWriter {
public:
  void word(WORD value) { words_.push_back(value); }
  void dword(DWORD value) {
    word(LOWORD(value));
    word(HIWORD(value));
  }
  void coordinate(int value) { word(static_cast<WORD>(static_cast<short>(value))); }
  void text(const std::wstring& text) {
    for (const wchar_t unit : text) word(static_cast<WORD>(unit));
    word(0);
  }
  void classOrdinal(WORD ordinal) {
    word(0xFFFF);
    word(ordinal);
  }
  void alignToDword() {
    if (words_.size() % 2 != 0) word(0);
  }

  std::vector<DWORD> take() {
    alignToDword();
    std::vector<DWORD> memory(words_.size() / 2);
    std::memcpy(memory.data(), words_.data(), words_.size() * sizeof(WORD));
    return memory;
  }

private:
  std::vector<WORD> words_;
};

DWORD dialogStyle(const DialogTemplate& dialogTemplate) {
  // DS_SHELLFONT: the template's face as the shell maps it, so that
  // "MS Shell Dlg" becomes the system's dialog face (MS UI Gothic on a
  // Japanese Windows; on others a face whose font links bring the Japanese
  // glyphs).
  DWORD style = WS_POPUP | WS_CAPTION | DS_SHELLFONT | DS_CENTER;
  if (dialogTemplate.styles & kFixedSize) style |= DS_MODALFRAME;
  else style |= WS_THICKFRAME;
  if (dialogTemplate.styles & kSystemMenu) style |= WS_SYSMENU;
  if (dialogTemplate.styles & kMinimizeBox) style |= WS_MINIMIZEBOX;
  return style;
}

DWORD editStyle(unsigned styles) {
  DWORD style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  if (styles & kReadOnly) style |= ES_READONLY;
  if (styles & kDigitsOnly) style |= ES_NUMBER;
  if (styles & kRightAligned) style |= ES_RIGHT;
  if (styles & kCentred) style |= ES_CENTER;
  return style;
}

// The style of a control's own kind. A run of radio buttons is one tab stop,
// its first button; the arrow keys move within it.
DWORD kindStyle(const ControlTemplate& control, bool firstOfRadioRun) {
  switch (control.kind) {
    case ControlKind::PushButton:
      return BS_PUSHBUTTON | WS_TABSTOP;
    case ControlKind::DefaultPushButton:
      return BS_DEFPUSHBUTTON | WS_TABSTOP;
    case ControlKind::RadioButton:
      return BS_AUTORADIOBUTTON | (firstOfRadioRun ? WS_TABSTOP : 0);
    case ControlKind::CheckBox:
      return BS_AUTOCHECKBOX | WS_TABSTOP;
    case ControlKind::GroupBox:
      return BS_GROUPBOX;
    case ControlKind::Edit:
      return editStyle(control.styles);
    case ControlKind::Label:
      return SS_LEFT;
    case ControlKind::DropDownList:
      return CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    case ControlKind::ComboBoxEdit:
      return CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
    case ControlKind::ReportList:
      return LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
  }
  return 0;
}

bool isComboBox(ControlKind kind) { return kind == ControlKind::DropDownList || kind == ControlKind::ComboBoxEdit; }

bool drawsSunkenFrame(ControlKind kind) { return kind == ControlKind::Edit || kind == ControlKind::ReportList; }

int templateHeight(const ControlTemplate& control) {
  if (!isComboBox(control.kind)) return control.rect.height;
  const size_t rows = control.items.empty() ? kRowsOfAListFilledLater : std::min(control.items.size(), kMostDroppedRows);
  return control.rect.height + static_cast<int>(rows) * kDroppedRowHeight;
}

void writeControlClass(TemplateWriter& writer, ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox:
      writer.classOrdinal(kButtonClass);
      return;
    case ControlKind::Edit:
      writer.classOrdinal(kEditClass);
      return;
    case ControlKind::Label:
      writer.classOrdinal(kStaticClass);
      return;
    case ControlKind::DropDownList:
    case ControlKind::ComboBoxEdit:
      writer.classOrdinal(kComboBoxClass);
      return;
    case ControlKind::ReportList:
      writer.text(WC_LISTVIEWW);
      return;
  }
}

void writeControl(TemplateWriter& writer, const DialogTemplate& dialogTemplate, size_t index,
                  const TextTranslator& translate) {
  const ControlTemplate& control = dialogTemplate.controls[index];
  const bool first = index == 0;
  const bool firstOfRadioRun = control.kind == ControlKind::RadioButton &&
                               (first || (control.styles & kGroupStart) ||
                                dialogTemplate.controls[index - 1].kind != ControlKind::RadioButton);
  DWORD style = WS_CHILD | kindStyle(control, firstOfRadioRun);
  if (first || (control.styles & kGroupStart)) style |= WS_GROUP;
  if (control.visible) style |= WS_VISIBLE;
  if (!control.enabled) style |= WS_DISABLED;

  writer.alignToDword();
  writer.dword(0);  // help ID
  writer.dword(drawsSunkenFrame(control.kind) ? WS_EX_CLIENTEDGE : 0);
  writer.dword(style);
  writer.coordinate(control.rect.x);
  writer.coordinate(control.rect.y);
  writer.coordinate(control.rect.width);
  writer.coordinate(templateHeight(control));
  writer.dword(static_cast<DWORD>(control.id));
  writeControlClass(writer, control.kind);
  writer.text(toWide(shownText(dialogTemplate, control.text, control.textArgument, translate)));
  writer.word(0);  // no creation data
}

}  // namespace

NativeDialogTemplate::NativeDialogTemplate(const DialogTemplate& dialogTemplate, const TextTranslator& translate) {
  constexpr WORD kExtendedTemplateVersion = 1;
  constexpr WORD kExtendedTemplateSignature = 0xFFFF;
  TemplateWriter writer;
  writer.word(kExtendedTemplateVersion);
  writer.word(kExtendedTemplateSignature);
  writer.dword(0);  // help ID
  writer.dword(0);  // extended style
  writer.dword(dialogStyle(dialogTemplate));
  writer.word(static_cast<WORD>(dialogTemplate.controls.size()));
  writer.coordinate(0);
  writer.coordinate(0);
  writer.coordinate(dialogTemplate.width);
  writer.coordinate(dialogTemplate.height);
  writer.word(0);  // no menu
  writer.word(0);  // the dialog manager's own window class
  writer.text(toWide(shownText(dialogTemplate, dialogTemplate.caption, {}, translate)));
  writer.word(static_cast<WORD>(dialogTemplate.font.pointSize));
  writer.word(FW_NORMAL);
  writer.word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, character set
  writer.text(toWide(dialogTemplate.font.face));
  for (size_t index = 0; index < dialogTemplate.controls.size(); ++index)
    writeControl(writer, dialogTemplate, index, translate);
  memory_ = writer.take();
}

void fillControls(HWND dialog, const DialogTemplate& dialogTemplate) {
  for (const ControlTemplate& control : dialogTemplate.controls) {
    if (control.id == kStaticId) continue;
    const HWND window = ::GetDlgItem(dialog, control.id);
    if (window == nullptr) continue;
    if (isComboBox(control.kind)) {
      for (const std::string& item : control.items)
        ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(item).c_str()));
      ::SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    if (control.kind == ControlKind::Edit && control.maxLength > 0)
      ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(control.maxLength), 0);
  }
}

}  // namespace ui

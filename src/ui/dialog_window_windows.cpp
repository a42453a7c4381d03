// ui::DialogWindow under Win32: a modeless dialog of the dialog manager made
// from the in-memory template (a modal run is a loop of this unit over the
// same window, so that the dialog may hide itself and go on), controls by
// ID, timers, posted messages, the system menu, accelerators and context
// menus. Texts are UTF-16 at every call of the system.
// dialog_base.h comes before windows.h, whose A/W macros (SetWindowText,
// PostMessage...) would otherwise rename the dialog's members here.
#include "ui/dialog_base.h"

#include "ui/dialog_window_windows.h"

#include "settings/windows_text.h"
#include "ui/dialog_template_windows.h"
#include "ui/report_list_windows.h"
#include "ui/translate.h"
#include "ui/window_scale_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

namespace {

using settings::windows::toUtf8;
using settings::windows::toWide;

// The message that carries a postMessage to the window.
constexpr UINT kPostedMessage = WM_APP + 1;

// Installed faces that draw Japanese and Latin alike, on every Japanese and
// English Windows 10 and 11, for a face the system lacks.
constexpr const wchar_t* kFallbackFaces[] = {L"Meiryo UI", L"Yu Gothic UI", L"MS UI Gothic", L"Segoe UI"};
// Faces the system maps itself to its dialog face.
constexpr const wchar_t* kMappedFaces[] = {L"MS Shell Dlg", L"MS Shell Dlg 2"};

std::wstring wide(std::string_view text) { return toWide(std::string(text)); }

// Room is made for the closing null, then cut to what was copied: "Save" has length 4, gets a
// buffer of 5 and ends as 4 characters. A null window gives an empty text.
std::string windowText(HWND window) {
  if (window == nullptr) return {};
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return toUtf8(text);
}

// Being called at all means that a face matched; returning 0 stops the enumeration at this first
// find.
int CALLBACK noteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// The mapped names are accepted without asking, since the system resolves them itself.
bool faceInstalled(const std::wstring& face) {
  if (std::find(std::begin(kMappedFaces), std::end(kMappedFaces), face) != std::end(kMappedFaces)) return true;
  LOGFONTW query{};
  // Looks the name up in every character set. The name field holds LF_FACESIZE characters, 32 with
  // the closing null, so a longer name is cut to 31.
  query.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &query, noteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

// Takes the first installed fallback in list order. With none of them present it returns the asked
// name, and the system's font mapper picks something near.
std::wstring installedFace(const std::wstring& face) {
  if (faceInstalled(face)) return face;
  for (const wchar_t* fallback : kFallbackFaces) {
    if (faceInstalled(fallback)) return fallback;
  }
  return face;
}

// With FVIRTKEY the key is a virtual key code, and that of a letter is its capital. The command
// must fit the 16 bits of a WORD.
ACCEL acceleratorOf(Accelerator key, int commandId) {
  switch (key) {
    case Accelerator::Save: return {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(commandId)};
    case Accelerator::Help: return {FVIRTKEY, VK_F1, static_cast<WORD>(commandId)};
  }
  return {};
}

// As a menu shows it after the item's text and a tab.
const wchar_t* acceleratorText(Accelerator key) {
  switch (key) {
    case Accelerator::Save: return L"Ctrl+S";
    case Accelerator::Help: return L"F1";
  }
  return L"";
}

bool isButton(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton ||
         kind == ControlKind::RadioButton || kind == ControlKind::CheckBox;
}

bool isComboBox(ControlKind kind) { return kind == ControlKind::DropDownList || kind == ControlKind::ComboBoxEdit; }

class Win32DialogWindow;

// The live dialogs of the thread, which its message loops serve.
std::vector<Win32DialogWindow*>& liveWindows() {
  // One list per thread, because a window's messages go to the thread that created it; a dialog
  // must be made and deleted on the same thread.
  thread_local std::vector<Win32DialogWindow*> windows;
  return windows;
}

// Wraps one dialog of the dialog manager. Creation runs dialogProcedure, which stores this object
// with the window and lets initialise fill it; later messages pass through onMessage to the
// handler. Message loops call dispatchDialogMessage, which finds the dialog in liveWindows and
// offers it the message through preTranslate. The system may destroy the window before this object
// goes, so the methods that need it check for a null handle first.
class Win32DialogWindow : public DialogWindow {
 public:
  Win32DialogWindow(const DialogTemplate& dialogTemplate, HWND owner, KeyHandling keys, DialogEvents& events);
  ~Win32DialogWindow() override;

  void show() override;
  void hide() override;
  bool isVisible() const override;
  void bringToFront() override;
  void runModalLoop() override;
  void exitModalLoop() override;
  void destroy() override;
  void setTitle(std::string_view text) override;
  std::string title() const override;
  void setIcon(int iconId) override;

  void setText(int id, std::string_view text) override;
  std::string text(int id) const override;
  void enable(int id, bool enabled) override;
  void redrawNow(int id) override;
  void limitText(int id, int maxLength) override;
  void setChecked(int id, bool checked) override;
  bool isChecked(int id) const override;
  void setComboItems(int id, const std::vector<std::string>& items) override;
  bool selectComboPosition(int id, int position) override;
  int comboCurrentPosition(int id) const override;
  int comboCount(int id) const override;
  std::string comboItemText(int id, int position) const override;
  void setControlFont(int id, const ControlFont& font) override;
  CReportList* reportList(int id) override;

  bool startTimer(int id, int milliseconds) override;
  void killTimer(int id) override;
  void postMessage(int message) override;

  void addSystemMenuItem(int commandId, std::string_view text) override;
  void addAccelerator(Accelerator key, int commandId) override;
  int trackPopupMenu(const std::vector<MenuItem>& items) override;

  HWND handle() const { return window_; }
  DialogEvents& events() const { return events_; }
  // Takes a message of the thread's loop addressed to this dialog or one of
  // its controls before it is dispatched; true when it is used up.
  bool preTranslate(MSG& message);

 private:
  static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void initialise(HWND window);
  void command(int id, int code, HWND control);
  HWND control(int id) const;
  ControlKind kindOf(int id) const;
  bool hasKind(int id, bool (*test)(ControlKind)) const;

  // Held by reference and read while the constructor runs, through initialise; the handler in
  // events_ must live as long as the window does.
  const DialogTemplate& template_;
  DialogEvents& events_;
  const KeyHandling keys_;
  NativeDialogTemplate native_;
  std::atomic<HWND> postTarget_{nullptr};  // read by postMessage on any thread
  // Null until WM_INITDIALOG and again from WM_NCDESTROY on, which may come before the destructor.
  HWND window_ = nullptr;
  // Holds the controls that can be reached by ID; those with kStaticId are left out.
  std::map<int, ControlKind> kinds_;
  std::map<int, std::vector<int>> radioGroupOf_;  // a radio button's ID -> the IDs of its group
  std::map<int, std::unique_ptr<Win32ReportList>> lists_;
  // Fonts made by setControlFont. A control does not own the font it draws with, so these are
  // deleted here, after the control has stopped using them.
  std::map<int, HFONT> fonts_;
  std::vector<int> systemMenuItems_;
  // The full list is kept because a system table cannot grow: addAccelerator makes a new table
  // from it.
  std::vector<ACCEL> accelerators_;
  HACCEL acceleratorTable_ = nullptr;
  std::unique_ptr<ThreadWindowsDisabled> modalDisabled_;
  bool inModalLoop_ = false;
  // True while command puts typed text back into a combo box, so that the change this causes is
  // not reported as typing.
  bool retypingCombo_ = false;
  bool exitRequested_ = false;
};

Win32DialogWindow::Win32DialogWindow(const DialogTemplate& dialogTemplate, HWND owner, KeyHandling keys,
                                     DialogEvents& events)
    : template_(dialogTemplate),
      events_(events),
      keys_(keys),
      native_(dialogTemplate, [](const char* context, const std::string& text) {
        return translate(context, text.c_str());
      }) {
  // A run of radio buttons is one group, as the template marks groups.
  std::vector<int> run;
  const auto closeRun = [&] {
    for (const int member : run) radioGroupOf_[member] = run;
    run.clear();
  };
  for (const ControlTemplate& control : dialogTemplate.controls) {
    // Any other kind of control, or a radio button that starts a group, ends the run. Radio
    // buttons 10, 11, then 12 with kGroupStart and 13 give the groups 10, 11 and 12, 13.
    if (control.kind != ControlKind::RadioButton || (control.styles & kGroupStart)) closeRun();
    if (control.id == kStaticId) continue;
    kinds_.emplace(control.id, control.kind);
    if (control.kind == ControlKind::RadioButton) run.push_back(control.id);
  }
  closeRun();
  // Listed before the window exists. Until WM_INITDIALOG its handle is null, and those who walk
  // the list skip a null handle or cannot match it.
  liveWindows().push_back(this);
  ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), native_.get(), owner, dialogProcedure,
                               reinterpret_cast<LPARAM>(this));
}

Win32DialogWindow::~Win32DialogWindow() {
  // Off the list first, so that no message loop finds a half-deleted dialog. The fonts go after
  // the window, whose controls draw with them to the end.
  std::erase(liveWindows(), this);
  if (window_ != nullptr) ::DestroyWindow(window_);
  for (const auto& [id, font] : fonts_) ::DeleteObject(font);
  if (acceleratorTable_ != nullptr) ::DestroyAcceleratorTable(acceleratorTable_);
}

INT_PTR CALLBACK Win32DialogWindow::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Win32DialogWindow*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->initialise(window);
    // TRUE lets the dialog manager give the focus to the first control that takes it.
    return TRUE;
  }
  auto* self = reinterpret_cast<Win32DialogWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and are left to the
  // dialog manager.
  if (self == nullptr) return FALSE;
  // The last message a window gets, whether destroy, the destructor or the end of its owner window
  // brought it. Forgetting the handle here keeps later calls off a dead window.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, DWLP_USER, 0);
    self->window_ = nullptr;
    self->postTarget_ = nullptr;
    return FALSE;
  }
  return self->onMessage(message, wParam, lParam);
}

void Win32DialogWindow::initialise(HWND window) {
  // The handle is stored here and not from the result of the creating call, which has not returned
  // yet while the controls are being filled.
  window_ = window;
  postTarget_ = window;
  fillControls(window, template_);
  for (const ControlTemplate& control : template_.controls) {
    if (control.kind != ControlKind::ReportList || control.id == kStaticId) continue;
    if (const HWND list = ::GetDlgItem(window, control.id))
      lists_.emplace(control.id, std::make_unique<Win32ReportList>(list));
  }
}

// TRUE tells the dialog manager that the message is dealt with; FALSE leaves it to the default
// handling.
INT_PTR Win32DialogWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      // Notifications are routed by the sender's ID to the report list that wraps it; those of
      // other controls stay unhandled.
      const auto found = lists_.find(static_cast<int>(header.idFrom));
      return found != lists_.end() && found->second->notify(header) ? TRUE : FALSE;
    }
    case WM_TIMER:
      events_.onTimer(static_cast<int>(wParam));
      return TRUE;
    case kPostedMessage:
      // A negative message survives the way through WPARAM: -1 is widened to all ones and narrowed
      // back to -1.
      events_.onPostedMessage(static_cast<int>(wParam));
      return TRUE;
    case WM_CLOSE:
      // The handler decides; the window goes only through EndDialog or
      // DestroyWindow.
      events_.onClose();
      return TRUE;
    case WM_CONTEXTMENU:
      // A window with items of its own in the system menu offers them there.
      if (!systemMenuItems_.empty()) return FALSE;
      events_.onContextMenu();
      return TRUE;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits of a WM_SYSCOMMAND for itself, so they are masked off. A
      // command of 0x0020 arriving as 0x0023 is still found, while an added ID of 0x0021 would be
      // masked to 0x0020 and match nothing. Such IDs must be multiples of 16, and below 0xF000 to
      // keep clear of the system's own.
      const int id = static_cast<int>(wParam & 0xFFF0);
      // Move, close and the other standard commands must go on to the default handling.
      if (std::find(systemMenuItems_.begin(), systemMenuItems_.end(), id) == systemMenuItems_.end()) return FALSE;
      events_.onCommand(id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Buttons send their clicks; Enter and Escape (the dialog manager's
// commands), accelerators and menus come without a control or from the
// button they name; combo boxes send what the operator changed.
void Win32DialogWindow::command(int id, int code, HWND from) {
  if (from == nullptr) {
    events_.onCommand(id);
    return;
  }
  // An ID that is not in kinds_ counts as a label, so its notifications are dropped.
  const ControlKind kind = kindOf(id);
  if (isButton(kind) && code == BN_CLICKED) {
    events_.onCommand(id);
  } else if (isComboBox(kind) && code == CBN_SELCHANGE) {
    // CB_SETCURSEL sends no such notification, so a selection made from code does not come back as
    // an event.
    events_.onControlChanged(id, ControlChange::SelectionChanged);
  } else if (kind == ControlKind::ComboBoxEdit && code == CBN_EDITCHANGE && !retypingCombo_) {
    // Typing leaves no entry selected; the typed text and the caret stay.
    // Putting the text back is no typing of the operator's.
    if (::SendMessageW(from, CB_GETCURSEL, 0, 0) != CB_ERR) {
      // Setting the text sends CBN_EDITCHANGE into this same method before the call returns; the
      // flag makes that inner round do nothing.
      retypingCombo_ = true;
      DWORD start = 0;
      DWORD end = 0;
      ::SendMessageW(from, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      // Read before the selection is cleared, because CB_SETCURSEL with -1 empties the field too.
      // Typing x after the b of "abcd" leaves the caret at 3; the text "abxcd" and that caret are
      // then put back in this order, as setting the text moves the caret.
      const std::wstring typed = wide(windowText(from));
      ::SendMessageW(from, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      ::SetWindowTextW(from, typed.c_str());
      ::SendMessageW(from, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
      retypingCombo_ = false;
    }
    events_.onControlChanged(id, ControlChange::EditChanged);
  }
}

// Null once the window is gone, for an ID the template lacks and for kStaticId, so one check in
// the callers covers all three.
HWND Win32DialogWindow::control(int id) const {
  return window_ != nullptr && kinds_.count(id) != 0 ? ::GetDlgItem(window_, id) : nullptr;
}

ControlKind Win32DialogWindow::kindOf(int id) const {
  const auto found = kinds_.find(id);
  return found == kinds_.end() ? ControlKind::Label : found->second;
}

// Asks for the ID first, because kindOf reports an unknown one as a label.
bool Win32DialogWindow::hasKind(int id, bool (*test)(ControlKind)) const {
  return kinds_.count(id) != 0 && test(kindOf(id));
}

// The order matters. Enter and Escape are swallowed before the dialog manager can turn them into
// commands, and accelerators are tried before IsDialogMessageW, which handles the keys it is
// given. After true the message must not be dispatched again, since these calls have already
// processed it.
bool Win32DialogWindow::preTranslate(MSG& message) {
  if (window_ == nullptr || (message.hwnd != window_ && !::IsChild(window_, message.hwnd))) return false;
  if (keys_ == KeyHandling::SwallowEnterEscape && message.message == WM_KEYDOWN &&
      (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE))
    return true;
  // Sends the command to the window directly, without a control, so it arrives in the first branch
  // of command.
  if (acceleratorTable_ != nullptr && ::TranslateAcceleratorW(window_, acceleratorTable_, &message)) return true;
  // Tab, the arrow keys in a group, mnemonics; Enter and Escape as commands.
  return ::IsDialogMessageW(window_, &message) != FALSE;
}

void Win32DialogWindow::show() {
  if (window_ != nullptr) ::ShowWindow(window_, SW_SHOW);
}

void Win32DialogWindow::hide() {
  if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
}

bool Win32DialogWindow::isVisible() const { return window_ != nullptr && ::IsWindowVisible(window_); }

void Win32DialogWindow::bringToFront() {
  if (window_ == nullptr) return;
  ::BringWindowToTop(window_);
  ::SetForegroundWindow(window_);
}

void Win32DialogWindow::runModalLoop() {
  if (window_ == nullptr) return;
  // Disables the thread's other dialogs for the run. This one is then enabled explicitly, since a
  // modal run around it may have disabled it earlier.
  modalDisabled_ = std::make_unique<ThreadWindowsDisabled>(window_);
  ::EnableWindow(window_, TRUE);
  show();
  ::SetForegroundWindow(window_);
  inModalLoop_ = true;
  exitRequested_ = false;
  MSG message;
  // Hiding the window does not end the loop, and neither does destroying it; exitModalLoop, a quit
  // or a failing GetMessageW does.
  while (!exitRequested_) {
    // Fetches messages for every window of the thread, so timers and painting of the disabled
    // dialogs go on.
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The application quits: the loops outside this one end too.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    dispatchDialogMessage(message);
  }
  inModalLoop_ = false;
  modalDisabled_.reset();
}

// Sets a flag that the loop reads once the current message has been handled. The flag belongs to
// this window, so with nested runs an outer loop ends after the inner one has returned.
void Win32DialogWindow::exitModalLoop() {
  if (!inModalLoop_) return;
  exitRequested_ = true;
  // The other windows come back before this one hides, so that one of
  // them, not another program's, becomes active.
  if (modalDisabled_ != nullptr) modalDisabled_->release();
}

// The window goes at once and WM_NCDESTROY clears window_ before the call returns, so a second
// destroy does nothing. The object itself stays valid for its owner.
void Win32DialogWindow::destroy() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void Win32DialogWindow::setTitle(std::string_view text) {
  if (window_ != nullptr) ::SetWindowTextW(window_, wide(text).c_str());
}

std::string Win32DialogWindow::title() const { return windowText(window_); }

void Win32DialogWindow::setIcon(int iconId) {
  if (window_ == nullptr) return;
  const HINSTANCE program = ::GetModuleHandleW(nullptr);
  // Shared icons: the system keeps them for the program's life.
  const auto load = [&](int widthMetric, int heightMetric) {
    return ::LoadImageW(program, MAKEINTRESOURCEW(iconId), IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                        ::GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR | LR_SHARED);
  };
  // The two sizes are loaded apart, so a missing one leaves the window's present icon of that size
  // in place.
  if (HANDLE big = load(SM_CXICON, SM_CYICON))
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (HANDLE small = load(SM_CXSMICON, SM_CYSMICON))
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void Win32DialogWindow::setText(int id, std::string_view text) {
  const HWND item = control(id);
  // A drop-down list shows its selected entry only.
  if (item == nullptr || kindOf(id) == ControlKind::DropDownList || kindOf(id) == ControlKind::ReportList) return;
  ::SetWindowTextW(item, wide(text).c_str());
}

// For a drop-down list the window text is the selected entry; an ID without a control gives an
// empty text.
std::string Win32DialogWindow::text(int id) const {
  if (kindOf(id) == ControlKind::ReportList) return {};
  return windowText(control(id));
}

// The focus moves before the control is disabled, because a disabled window that keeps it would
// leave the keyboard without effect. The child test covers the field inside an editable combo box.
void Win32DialogWindow::enable(int id, bool enabled) {
  const HWND item = control(id);
  if (item == nullptr) return;
  // A control that goes grey hands the focus on, as the operator's Tab would.
  if (!enabled && (::GetFocus() == item || ::IsChild(item, ::GetFocus())))
    ::SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
  ::EnableWindow(item, enabled ? TRUE : FALSE);
}

void Win32DialogWindow::redrawNow(int id) {
  // RDW_UPDATENOW paints before the call returns, even when the handler does not get back to the
  // message loop for a while.
  if (const HWND item = control(id)) ::RedrawWindow(item, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void Win32DialogWindow::limitText(int id, int maxLength) {
  if (kindOf(id) != ControlKind::Edit) return;
  // A negative length becomes 0, which Windows takes as its own maximum and not as no input. The
  // limit holds for typing; text set by setText is not cut.
  if (const HWND item = control(id)) ::SendMessageW(item, EM_LIMITTEXT, static_cast<WPARAM>(std::max(maxLength, 0)), 0);
}

void Win32DialogWindow::setChecked(int id, bool checked) {
  const HWND item = control(id);
  if (item == nullptr || !hasKind(id, [](ControlKind kind) {
        return kind == ControlKind::RadioButton || kind == ControlKind::CheckBox;
      }))
    return;
  // CheckDlgButton touches a single button, so the rest of the group is unchecked here. In a group
  // of 10, 11 and 12, checking 11 clears 10 and 12. Unchecking leaves the group without a choice.
  if (checked) {
    const auto group = radioGroupOf_.find(id);
    if (group != radioGroupOf_.end()) {
      for (const int other : group->second) {
        if (other != id) ::CheckDlgButton(window_, other, BST_UNCHECKED);
      }
    }
  }
  ::CheckDlgButton(window_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32DialogWindow::isChecked(int id) const {
  // The control lookup comes first, so an unknown ID or a window already gone reads as unchecked.
  return control(id) != nullptr && ::IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

void Win32DialogWindow::setComboItems(int id, const std::vector<std::string>& items) {
  const HWND combo = hasKind(id, isComboBox) ? control(id) : nullptr;
  if (combo == nullptr) return;
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // The wide text is a temporary that lives until the call ends, which is enough because the combo
  // box copies the string during it.
  for (const std::string& item : items)
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(item).c_str()));
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

bool Win32DialogWindow::selectComboPosition(int id, int position) {
  const HWND combo = hasKind(id, isComboBox) ? control(id) : nullptr;
  if (combo == nullptr) return false;
  // With three entries, 0 to 2 are selected; -1 and 3 clear the selection and return false.
  const bool inList = position >= 0 && position < comboCount(id);
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(inList ? position : -1), 0);
  return inList;
}

int Win32DialogWindow::comboCurrentPosition(int id) const {
  const HWND combo = hasKind(id, isComboBox) ? control(id) : nullptr;
  // CB_ERR is -1, so a combo box without a selection and an ID without one give the same answer.
  return combo == nullptr ? -1 : static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

int Win32DialogWindow::comboCount(int id) const {
  const HWND combo = hasKind(id, isComboBox) ? control(id) : nullptr;
  // A failure comes back as -1 and is raised to 0.
  return combo == nullptr ? 0 : std::max(0, static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0)));
}

std::string Win32DialogWindow::comboItemText(int id, int position) const {
  const HWND combo = hasKind(id, isComboBox) ? control(id) : nullptr;
  if (combo == nullptr) return {};
  // Gives the length without the closing null, or CB_ERR for a position outside the list. The
  // buffer takes one character more, and the count really copied then cuts it.
  const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied =
      ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == CB_ERR ? 0 : static_cast<size_t>(copied));
  return toUtf8(text);
}

void Win32DialogWindow::setControlFont(int id, const ControlFont& font) {
  const HWND item = control(id);
  if (item == nullptr) return;
  // A positive height is the cell height, as ControlFont gives it.
  const HFONT made =
      ::CreateFontW(scaledForWindow(window_, font.pixelHeight), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                    installedFace(toWide(font.face)).c_str());
  // If no font could be made, the control keeps the one it has.
  if (made == nullptr) return;
  ::SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  // The entry is null on a control's first change. An earlier font is deleted only now, after
  // WM_SETFONT has given the control the new one.
  HFONT& kept = fonts_[id];
  if (kept != nullptr) ::DeleteObject(kept);
  kept = made;
  if (const auto list = lists_.find(id); list != lists_.end()) list->second->fontChanged();
}

CReportList* Win32DialogWindow::reportList(int id) {
  const auto found = lists_.find(id);
  return found == lists_.end() ? nullptr : found->second.get();
}

// Starting an ID that is already running replaces that timer, so nothing has to be stopped first.
// Once the window is gone it returns false.
bool Win32DialogWindow::startTimer(int id, int milliseconds) {
  return window_ != nullptr && ::SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds), nullptr) != 0;
}

void Win32DialogWindow::killTimer(int id) {
  if (window_ != nullptr) ::KillTimer(window_, static_cast<UINT_PTR>(id));
}

// The handle is read once into a local, so the test and the post use the same value even when
// another thread sees the window go in between. window_ is not atomic and must not be used here.
void Win32DialogWindow::postMessage(int message) {
  // A window gone by now takes no messages: the post fails and is dropped.
  if (const HWND target = postTarget_.load()) ::PostMessageW(target, kPostedMessage, static_cast<WPARAM>(message), 0);
}

void Win32DialogWindow::addSystemMenuItem(int commandId, std::string_view text) {
  // FALSE asks for the window's own copy of the system menu, so other windows keep theirs. A
  // window without that menu gets no item, and no ID is recorded.
  const HMENU menu = window_ != nullptr ? ::GetSystemMenu(window_, FALSE) : nullptr;
  if (menu == nullptr) return;
  if (systemMenuItems_.empty()) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(commandId), wide(text).c_str());
  // The recorded ID is what lets WM_SYSCOMMAND through to the handler, and the first one also
  // turns off onContextMenu.
  systemMenuItems_.push_back(commandId);
}

void Win32DialogWindow::addAccelerator(Accelerator key, int commandId) {
  accelerators_.push_back(acceleratorOf(key, commandId));
  // The old table is released before its handle is overwritten. If the new one cannot be made, the
  // handle is null and preTranslate skips accelerators.
  if (acceleratorTable_ != nullptr) ::DestroyAcceleratorTable(acceleratorTable_);
  acceleratorTable_ = ::CreateAcceleratorTableW(accelerators_.data(), static_cast<int>(accelerators_.size()));
}

int Win32DialogWindow::trackPopupMenu(const std::vector<MenuItem>& items) {
  if (window_ == nullptr) return 0;
  const HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return 0;
  for (const MenuItem& item : items) {
    std::wstring text = toWide(item.text);
    // Text after a tab is set in the menu's right-hand column. It is a display alone; the key
    // itself works through addAccelerator.
    if (item.accelerator) text += std::wstring(L"\t") + acceleratorText(*item.accelerator);
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.commandId), text.c_str());
  }
  POINT place{};
  ::GetCursorPos(&place);
  // TPM_RETURNCMD hands the choice back as the result, and TPM_NONOTIFY keeps the menu from
  // notifying the window, so the caller carries out the command. A dismissed menu gives 0, which
  // therefore cannot be a command ID.
  const int chosen = static_cast<int>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, place.x,
                                                       place.y, 0, window_, nullptr));
  ::DestroyMenu(menu);
  return chosen;
}

const Win32DialogWindow* win32WindowOf(const CDialogBase& dialog) {
  return dynamic_cast<const Win32DialogWindow*>(dialog.window());
}

}  // namespace

std::unique_ptr<DialogWindow> createDialogWindow(const DialogTemplate& dialogTemplate, DialogWindow* owner,
                                                 KeyHandling keys, DialogEvents& events) {
  // A null owner, or one whose window has gone, gives a dialog without an owner window.
  auto* ownerWindow = dynamic_cast<Win32DialogWindow*>(owner);
  auto window = std::make_unique<Win32DialogWindow>(dialogTemplate,
                                                    ownerWindow != nullptr ? ownerWindow->handle() : nullptr, keys,
                                                    events);
  // A template the dialog manager cannot build gives an empty window.
  return window->handle() != nullptr ? std::move(window) : nullptr;
}

HWND win32Window(const CDialogBase& dialog) {
  const Win32DialogWindow* window = win32WindowOf(dialog);
  return window != nullptr ? window->handle() : nullptr;
}

// Finds dialogs of the calling thread by their own handle; the handle of a control gives null.
CDialogBase* dialogOfWin32Window(HWND window) {
  if (window == nullptr) return nullptr;
  for (Win32DialogWindow* live : liveWindows()) {
    if (live->handle() == window) return dynamic_cast<CDialogBase*>(&live->events());
  }
  return nullptr;
}

void dispatchDialogMessage(MSG& message) {
  // The root of a control is the dialog it sits in. Parents are followed and not owners, so a
  // dialog owned by another is its own root. Messages for the thread itself have no window and go
  // straight to dispatch.
  const HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  for (Win32DialogWindow* window : liveWindows()) {
    if (window->handle() == root && root != nullptr) {
      // The walk ends after this call whatever it returns, because the handlers it runs may create
      // or delete dialogs and so change the list.
      if (window->preTranslate(message)) return;
      break;
    }
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

ThreadWindowsDisabled::ThreadWindowsDisabled(HWND except) {
  for (const Win32DialogWindow* window : liveWindows()) {
    const HWND handle = window->handle();
    // Windows disabled already are not noted, so release brings back just what this object
    // disabled. If A runs modally beside B, B is disabled; a run of C from A then notes A alone,
    // and its end leaves B disabled for A's run.
    if (handle == nullptr || handle == except || !::IsWindowEnabled(handle)) continue;
    ::EnableWindow(handle, FALSE);
    disabled_.push_back(handle);
  }
}

void ThreadWindowsDisabled::release() {
  for (const HWND handle : disabled_) {
    // A noted window may have been destroyed during the run. Clearing the list afterwards makes a
    // second release harmless.
    if (::IsWindow(handle)) ::EnableWindow(handle, TRUE);
  }
  disabled_.clear();
}

}  // namespace ui

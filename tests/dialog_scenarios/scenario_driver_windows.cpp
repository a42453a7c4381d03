// The dialog scenarios' driver under Win32: thread timers that fire inside
// every modal loop of the thread (the dialogs', the message boxes', the
// save dialog's and the popup menu's), button clicks and keys as the
// system delivers them, the windows found on the screen by their class and
// controls.
// The dialog headers come before windows.h; its A/W macros, which would
// rename the dialogs' members, are undone after it.
#include "scenario_driver.h"

#include "dialogs/veltrane_app.h"
#include "ui/dialog_window_windows.h"

#include "settings/windows_text.h"

#include <commctrl.h>
#include <dlgs.h>
#include <wincodec.h>
#undef PostMessage

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace scenario {

namespace {

using settings::windows::toUtf8;
using settings::windows::toWide;

constexpr auto kEndBound = std::chrono::minutes(2);
constexpr UINT kWatchMs = 20;
// How long a window is given to draw before its picture is taken.
constexpr auto kSettle = std::chrono::milliseconds(300);
// A message box's text is the static control of this ID.
constexpr int kMessageBoxTextId = 0xFFFF;

// A thread timer: its procedure runs in whichever message loop of the thread
// is running, modal loops of the system's included. It does not run again
// while a run of it has not returned (a click of its own opening a modal
// window, say).
class ThreadTimer {
 public:
  ThreadTimer(UINT milliseconds, std::function<void()> tick) : tick_(std::move(tick)) {
    id_ = ::SetTimer(nullptr, 0, milliseconds, onTimer);
    timers()[id_] = this;
  }
  ~ThreadTimer() { stop(); }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  void stop() {
    if (id_ == 0) return;
    ::KillTimer(nullptr, id_);
    timers().erase(id_);
    id_ = 0;
  }

 private:
  static std::map<UINT_PTR, ThreadTimer*>& timers() {
    thread_local std::map<UINT_PTR, ThreadTimer*> running;
    return running;
  }

  static void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = timers().find(id);
    if (found == timers().end() || found->second->ticking_) return;
    ThreadTimer& timer = *found->second;
    timer.ticking_ = true;
    timer.tick_();
    timer.ticking_ = false;
  }

  std::function<void()> tick_;
  UINT_PTR id_ = 0;
  bool ticking_ = false;
};

// A timer that looks for its window every few milliseconds until it found it.
class TimerWatch : public Watch {
 public:
  explicit TimerWatch(std::function<bool()> look)
      : timer_(kWatchMs, [this, look = std::move(look)] {
          if (look()) timer_.stop();
        }) {}

 private:
  ThreadTimer timer_;
};

std::string windowText(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return toUtf8(text);
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// The thread's visible top-level windows of the system's dialog class
// (message boxes, the save dialog, the application's own dialogs).
std::vector<HWND> shownSystemDialogs() {
  std::vector<HWND> found;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM list) {
        if (::IsWindowVisible(window) && className(window) == L"#32770")
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool isMessageBox(HWND window) {
  return ui::dialogOfWin32Window(window) == nullptr && ::GetDlgItem(window, kMessageBoxTextId) != nullptr;
}

// Presses OK in every message box on screen; what each said.
std::vector<AnsweredBox> answerShownMessageBoxes() {
  std::vector<AnsweredBox> answered;
  for (const HWND window : shownSystemDialogs()) {
    if (!isMessageBox(window)) continue;
    answered.push_back({windowText(::GetDlgItem(window, kMessageBoxTextId)), windowText(window)});
    ::SendMessageW(::GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
  }
  return answered;
}

class Win32MessageBoxes : public MessageBoxes {
 public:
  Win32MessageBoxes()
      : timer_(kWatchMs, [this] {
          for (AnsweredBox& box : answerShownMessageBoxes()) boxes_.push_back(std::move(box));
        }) {}

  bool wait(size_t count, std::chrono::milliseconds bound) override {
    return waitFor([&] { return boxes_.size() >= count; }, bound);
  }
  std::vector<AnsweredBox> boxes() const override { return boxes_; }

 private:
  std::vector<AnsweredBox> boxes_;
  ThreadTimer timer_;
};

// The keyboard's state with Ctrl held or released, as the accelerator
// translation reads it.
void holdControl(bool held) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  const BYTE state = held ? 0x80 : 0;
  keys[VK_CONTROL] = state;
  keys[VK_LCONTROL] = state;
  ::SetKeyboardState(keys);
}

// The menu's item with this text before any tab (the accelerator's), or -1.
int menuPosition(HMENU menu, const std::string& item) {
  const int count = ::GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    std::wstring shown(text);
    shown = shown.substr(0, shown.find(L'\t'));
    if (toUtf8(shown) == item) return position;
  }
  return -1;
}

// Releases a COM interface at the end of its scope.
template <class Interface>
struct Released {
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

// Writes the bitmap as a PNG file through the system's imaging component.
bool savePng(HBITMAP bitmap, const std::wstring& path) {
  Released<IWICImagingFactory> factory;
  Released<IWICBitmap> source;
  Released<IWICStream> stream;
  Released<IWICBitmapEncoder> encoder;
  Released<IWICBitmapFrameEncode> frame;
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&factory.pointer))) &&
         SUCCEEDED(factory.pointer->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &source.pointer)) &&
         SUCCEEDED(factory.pointer->CreateStream(&stream.pointer)) &&
         SUCCEEDED(stream.pointer->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(factory.pointer->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.pointer)) &&
         SUCCEEDED(encoder.pointer->Initialize(stream.pointer, WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder.pointer->CreateNewFrame(&frame.pointer, nullptr)) &&
         SUCCEEDED(frame.pointer->Initialize(nullptr)) &&
         SUCCEEDED(frame.pointer->WriteSource(source.pointer, nullptr)) && SUCCEEDED(frame.pointer->Commit()) &&
         SUCCEEDED(encoder.pointer->Commit());
}

}  // namespace

void runApplication(const std::function<void(CVeltraneDlg&)>& script) {
  CVeltraneDlg* running = nullptr;
  // Runs once the connection dialog is on screen, inside its modal loop.
  ThreadTimer start(kWatchMs, [&] {
    for (ui::CDialogBase* dialog : shownDialogs()) {
      if (running == nullptr) running = dynamic_cast<CVeltraneDlg*>(dialog);
    }
    if (running == nullptr) return;
    start.stop();
    script(*running);
    if (::testing::Test::HasFatalFailure()) running->PostMessage(ui::kCloseMessage);
  });
  ThreadTimer watchdog(static_cast<UINT>(std::chrono::milliseconds(kEndBound).count()), [&] {
    watchdog.stop();
    ADD_FAILURE() << "the application did not end";
    // A message box that nobody answers holds the application in its own loop.
    for (const AnsweredBox& box : answerShownMessageBoxes()) ADD_FAILURE() << "unanswered message box: " << box.text;
    if (running != nullptr) running->PostMessage(ui::kCloseMessage);
  });
  CVeltraneApp application;
  EXPECT_FALSE(application.InitInstance());
}

void click(ui::CDialogBase& dialog, int id) {
  const HWND window = ui::win32Window(dialog);
  const HWND button = window != nullptr ? ::GetDlgItem(window, id) : nullptr;
  ASSERT_NE(button, nullptr) << "control " << id;
  ASSERT_TRUE(::IsWindowEnabled(button)) << "control " << id;
  ::SendMessageW(button, BM_CLICK, 0, 0);
}

// The key goes through the thread's dispatch as the message loop hands it
// on, with the modifier held in the keyboard's state.
void pressAccelerator(ui::CDialogBase& dialog, ui::Accelerator key) {
  const HWND window = ui::win32Window(dialog);
  ASSERT_NE(window, nullptr);
  const HWND focus = ::GetFocus();
  MSG press{};
  press.hwnd = focus != nullptr && ::IsChild(window, focus) ? focus : window;
  press.message = WM_KEYDOWN;
  press.lParam = 1;
  press.time = ::GetMessageTime();
  const bool withControl = key == ui::Accelerator::Save;
  switch (key) {
    case ui::Accelerator::Save: press.wParam = 'S'; break;
    case ui::Accelerator::Help: press.wParam = VK_F1; break;
  }
  if (withControl) holdControl(true);
  ui::dispatchDialogMessage(press);
  if (withControl) holdControl(false);
}

void doubleClickRow(ui::CDialogBase& dialog, int listId, int row) {
  const HWND window = ui::win32Window(dialog);
  const HWND list = window != nullptr ? ::GetDlgItem(window, listId) : nullptr;
  ASSERT_NE(list, nullptr);
  LVITEMW selected{};
  selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  selected.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&selected));
  RECT cell{};
  cell.left = LVIR_LABEL;
  ASSERT_TRUE(::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)));
  const int x = (cell.left + cell.right) / 2;
  const int y = (cell.top + cell.bottom) / 2;
  ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
}

// The popup menu runs its own loop; a timer inside it moves the selection to
// the item with the keyboard's arrow and chooses it with Enter.
void chooseFromContextMenu(ui::CDialogBase& dialog, const std::string& item) {
  bool chosen = false;
  ThreadTimer watch(kWatchMs, [&] {
    const HWND popup = ::FindWindowW(L"#32768", nullptr);
    if (popup == nullptr || !::IsWindowVisible(popup)) return;
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
    if (menu == nullptr) return;
    watch.stop();
    const int position = menuPosition(menu, item);
    if (position < 0) {
      ::PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    }
    for (int step = 0; step <= position; ++step) ::PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    chosen = true;
  });
  const HWND window = ui::win32Window(dialog);
  ASSERT_NE(window, nullptr);
  RECT frame{};
  ::GetWindowRect(window, &frame);
  ::SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(frame.left + 4, frame.top + 4));
  EXPECT_TRUE(chosen) << "no menu item " << item;
}

// Both the process's environment block and the C runtime's copy, which
// getenv reads.
void setLanguageOverride(const std::string& value) {
  const std::wstring wide = toWide(value);
  ::SetEnvironmentVariableW(L"VELTRANE_LANG", value.empty() ? nullptr : wide.c_str());
  _wputenv_s(L"VELTRANE_LANG", wide.c_str());
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // For the loop outside this wait.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return condition();
      }
      ui::dispatchDialogMessage(message);
    }
    if (!condition()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kWatchMs, QS_ALLINPUT);
  }
  return true;
}

std::vector<ui::CDialogBase*> shownDialogs() {
  std::vector<ui::CDialogBase*> shown;
  for (const HWND window : shownSystemDialogs()) {
    if (ui::CDialogBase* dialog = ui::dialogOfWin32Window(window)) shown.push_back(dialog);
  }
  return shown;
}

std::unique_ptr<Watch> whenShown(std::function<bool(ui::CDialogBase&)> action) {
  return std::make_unique<TimerWatch>([action = std::move(action)] {
    for (ui::CDialogBase* dialog : shownDialogs()) {
      if (action(*dialog)) return true;
    }
    return false;
  });
}

std::unique_ptr<MessageBoxes> answerMessageBoxes() { return std::make_unique<Win32MessageBoxes>(); }

// The window's pixels as the screen shows them, frame and all.
void saveWindowPicture(const ui::CDialogBase& dialog, const std::string& name) {
  const char* folder = std::getenv("VELTRANE_WINDOW_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  const HWND window = ui::win32Window(dialog);
  ASSERT_NE(window, nullptr);
  waitFor([] { return false; }, kSettle);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT frame{};
  ::GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ previous = ::SelectObject(memory, bitmap);
  const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != FALSE;
  ::SelectObject(memory, previous);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  const std::wstring path = toWide(std::string(folder) + "\\" + name);
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_TRUE(copied && savePng(bitmap, path)) << toUtf8(path);
  if (SUCCEEDED(com)) ::CoUninitialize();
  ::DeleteObject(bitmap);
}

// The save dialog is the system's dialog with a file name field; the path is
// typed with the separators a Windows operator types.
std::unique_ptr<Watch> answerSaveDialog(const std::string& path) {
  std::wstring typed = toWide(path);
  std::replace(typed.begin(), typed.end(), L'/', L'\\');
  return std::make_unique<TimerWatch>([typed] {
    for (const HWND window : shownSystemDialogs()) {
      if (ui::dialogOfWin32Window(window) != nullptr || ::GetDlgItem(window, cmb13) == nullptr) continue;
      ::SetDlgItemTextW(window, cmb13, typed.c_str());
      ::PostMessageW(window, WM_COMMAND, IDOK, 0);
      return true;
    }
    return false;
  });
}

}  // namespace scenario

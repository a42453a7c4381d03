// The Win32 unit of ui::DialogWindow: a dialog of the system's dialog
// manager made from the template in memory, run by a message loop of this
// unit that serves every dialog of the thread. Accessors for the other Win32
// units (message box, file dialog) and for tests that drive the windows.
#pragma once

#include <windows.h>

#include <vector>

namespace ui {

class CDialogBase;

// The dialog's window, or null without one.
HWND win32Window(const CDialogBase& dialog);

// The dialog that a window of the thread is, or null for any other window.
CDialogBase* dialogOfWin32Window(HWND window);

// Hands a message of the thread's loop to the dialogs as their modal loop
// does (accelerators, Enter and Escape, Tab), or else dispatches it.
void dispatchDialogMessage(MSG& message);

// While it lives, the thread's other dialogs are disabled, as an
// application-modal window wants; release() (or the end of its life)
// enables again those it disabled. `except` stays as it is (the window that
// is modal, or the owner a system box disables and enables itself).
class ThreadWindowsDisabled {
 public:
  explicit ThreadWindowsDisabled(HWND except);
  ~ThreadWindowsDisabled() { release(); }
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;
  void release();

 private:
  std::vector<HWND> disabled_;
};

}  // namespace ui

// ui::MessageBox as the system's message box, owned by the dialog's window
// and modal to every dialog of the application.
#include "ui/message_box.h"

#include "ui/dialog_base.h"
#include "ui/dialog_window_windows.h"

#include "settings/windows_text.h"

#include <string>

// windows.h's MessageBox macro would rename the function defined here.
#undef MessageBox

namespace ui {

int MessageBox(const CDialogBase* parent, std::string_view text, std::string_view caption, MessageBoxButtons,
               MessageBoxIcon icon) {
  const HWND owner = parent != nullptr ? win32Window(*parent) : nullptr;
  // The box disables and enables its owner itself, so that the owner is
  // active again once it closes.
  const ThreadWindowsDisabled others(owner);
  ::MessageBoxW(owner, settings::windows::toWide(std::string(text)).c_str(),
                settings::windows::toWide(std::string(caption)).c_str(),
                MB_OK | MB_SETFOREGROUND | (icon == MessageBoxIcon::Error ? MB_ICONERROR : 0));
  return kIdOk;
}

}  // namespace ui

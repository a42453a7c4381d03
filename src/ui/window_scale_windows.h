// Pixels as the dialogs give them (a font's height, a column's width, for a
// display of 96 DPI, as Qt's logical pixels on Linux) in the pixels of a
// window's display: the program is per-monitor DPI aware, so the system
// scales the dialogs' own layout, not what the program measures itself.
#pragma once

#include <windows.h>

namespace ui {

inline int scaledForWindow(HWND window, int pixels) {
  constexpr int kDialogDpi = 96;
  using DpiOfWindow = UINT(WINAPI*)(HWND);
  // Windows 10's own call; the screen's DPI where it lacks it.
  static const auto dpiOfWindow = reinterpret_cast<DpiOfWindow>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  int dpi = dpiOfWindow != nullptr && window != nullptr ? static_cast<int>(dpiOfWindow(window)) : 0;
  if (dpi <= 0) {
    const HDC screen = ::GetDC(nullptr);
    dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
  }
  return ::MulDiv(pixels, dpi > 0 ? dpi : kDialogDpi, kDialogDpi);
}

}  // namespace ui

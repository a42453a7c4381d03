// The clipboard under Win32: the text as CF_UNICODETEXT.
#include "ui/clipboard.h"

#include "settings/windows_text.h"

#include <cstring>
#include <string>

namespace ui {

void SetClipboardText(std::string_view text) {
  const std::wstring wide = settings::windows::toWide(std::string(text));
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return;
  void* const target = ::GlobalLock(memory);
  if (target == nullptr) {
    ::GlobalFree(memory);
    return;
  }
  std::memcpy(target, wide.c_str(), bytes);
  ::GlobalUnlock(memory);
  if (!::OpenClipboard(nullptr)) {
    ::GlobalFree(memory);
    return;
  }
  ::EmptyClipboard();
  // The clipboard owns the memory once it takes it.
  if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
  ::CloseClipboard();
}

}  // namespace ui

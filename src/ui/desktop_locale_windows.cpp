// The desktop's locale on Windows: the user's UI language ("ja-JP"), the
// one Windows shows its own windows in.
#include "ui/ui_language.h"

#include "settings/windows_text.h"

#include <windows.h>

namespace ui {

std::string desktopLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int length = LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                                      LOCALE_NAME_MAX_LENGTH, 0);
  if (length <= 1) return {};
  return settings::windows::toUtf8(std::wstring(name, static_cast<size_t>(length - 1)));
}

}  // namespace ui

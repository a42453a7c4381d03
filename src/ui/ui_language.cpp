// Choosing the windows' language from the desktop's locale name.
#include "ui/ui_language.h"

#include <cstdlib>

namespace ui {

UiLanguage uiLanguageFor(std::string_view override, std::string_view localeName) {
  if (override == "ja") return UiLanguage::Japanese;
  if (override == "en") return UiLanguage::English;
  // "ja_JP.UTF-8" -> "ja", "C.UTF-8" -> "C", "en-US" -> "en".
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@-"));
  if (language.empty() || language == "ja" || language == "C" || language == "POSIX") return UiLanguage::Japanese;
  return UiLanguage::English;
}

UiLanguage desktopUiLanguage() {
  const char* override = std::getenv("VELTRANE_LANG");
  return uiLanguageFor(override ? override : "", desktopLocaleName());
}

}  // namespace ui

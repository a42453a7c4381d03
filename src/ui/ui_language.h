// The language of the windows. Japanese, the language the texts are written
// in, for a Japanese desktop and for the C/POSIX locale; English for any
// other desktop language. VELTRANE_LANG=ja or en overrides the desktop.
// The desktop's language is, on Linux, the first set of LC_ALL, LC_MESSAGES
// and LANG, as for any program; on Windows, the user's UI language.
#pragma once

#include <string>
#include <string_view>

namespace ui {

enum class UiLanguage { Japanese, English };

// override: VELTRANE_LANG's value (ignored unless "ja" or "en");
// localeName: the desktop's locale ("ja_JP.UTF-8", "C", "en-US", ...).
UiLanguage uiLanguageFor(std::string_view override, std::string_view localeName);
// The language for this process's environment, read now.
UiLanguage desktopUiLanguage();

// The desktop's locale name, read now; empty when none is set.
std::string desktopLocaleName();

}  // namespace ui

// The desktop's locale on Linux: the first set of LC_ALL, LC_MESSAGES and
// LANG, the variables that choose a program's messages.
#include "ui/ui_language.h"

#include <cstdlib>

namespace ui {

std::string desktopLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace ui

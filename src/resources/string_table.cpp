// The string table's entries.
#include "resources/string_table.h"

#include "resources/resource_ids.h"
#include "ui/translate.h"
#include "ui/translation_mark.h"

namespace resources {

namespace {

// Looks a string ID up in a switch and translates the Japanese text it finds; an ID without a case
// gives an empty string.
const char* const kAboutBoxText = QT_TRANSLATE_NOOP("resources", "バージョン情報 Veltrane(&A)...");

}  // namespace

std::string LoadString(int stringId) {
  switch (stringId) {
    case IDS_ABOUTBOX:
      return ui::translate("resources", kAboutBoxText);
    default:
      return {};
  }
}

}  // namespace resources

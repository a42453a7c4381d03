// The windows' English texts as a gettext catalogue's text, which the build
// makes from translations/veltrane_en.ts; ui::TextCatalogue reads it.
#pragma once

#include <string_view>

namespace resources {

extern const std::string_view kEnglishCatalogueText;

}  // namespace resources

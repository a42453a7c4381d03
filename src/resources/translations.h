// Where the windows' English texts are, in the form the toolkit's
// ui::ApplicationSetup reads: under Qt the catalogue that lrelease makes
// from src/resources/translations/veltrane_en.ts, built into the program
// as a Qt resource; on Windows its gettext text (english_catalogue.h).
#pragma once

#include <string_view>

namespace resources {

// The Qt resource's path.
inline constexpr const char* kEnglishCatalogue = ":/translations/veltrane_en.qm";

std::string_view EnglishCatalogue();

}  // namespace resources

// Where the windows' English texts are: the catalogue that lrelease makes
// from src/resources/translations/veltrane_en.ts, built into the program
// as a Qt resource.
#pragma once

namespace resources {

inline constexpr const char* kEnglishCatalogue = ":/translations/veltrane_en.qm";

}  // namespace resources

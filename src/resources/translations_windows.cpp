// The English catalogue on Windows: the gettext text built into the program.
#include "resources/english_catalogue.h"
#include "resources/translations.h"

namespace resources {

std::string_view EnglishCatalogue() { return kEnglishCatalogueText; }

}  // namespace resources

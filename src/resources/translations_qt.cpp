// The English catalogue under Qt: the built-in .qm resource.
#include "resources/translations.h"

namespace resources {

std::string_view EnglishCatalogue() { return kEnglishCatalogue; }

}  // namespace resources

// The catalogue that ui::translate reads where no Qt translator serves:
// installed by the toolkit's application setup for the windows' language.
#pragma once

#include "ui/text_catalogue.h"

namespace ui {

// From now on translate() gives the catalogue's texts; null gives the source
// texts again. The catalogue must live while it is installed.
void installTranslatedTexts(const TextCatalogue* catalogue);

}  // namespace ui

// The windows' texts in the language chosen at start-up: a source text (the
// Japanese, in UTF-8) as translated in its context, the name of the dialog
// class that shows it, or a shared context ("dialogs", "session"). Where Qt
// runs the windows, its translator gives the text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ui {

std::string translate(const char* context, const char* sourceText);

// The pattern with each of %1 to %9 replaced by that argument, in one pass,
// so that a "%2" inside an argument stays as it is. A number without its
// argument stays too.
std::string formatText(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace ui

// %1 to %9 filled in one pass.
#include "ui/translate.h"

namespace ui {

// Copies the pattern in one pass, so a "%2" inside an argument's own text is never filled in.
std::string formatText(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string text;
  text.reserve(pattern.size());
  for (size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' && pattern[at + 1] <= '9') {
      const size_t index = static_cast<size_t>(pattern[at + 1] - '1');
      if (index < arguments.size()) {
        text += *(arguments.begin() + index);
        ++at;
        continue;
      }
    }
    // A "%3" with only two arguments lands here and stays in the text.
    text += c;
  }
  return text;
}

}  // namespace ui

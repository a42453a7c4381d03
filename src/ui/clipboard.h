// The desktop's clipboard.
#pragma once

#include <string_view>

namespace ui {

// Puts the UTF-8 text on the clipboard as plain text.
void SetClipboardText(std::string_view text);

}  // namespace ui

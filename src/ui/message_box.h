// Message boxes as the dialogs show them: a modal box with text, caption,
// an OK button and an optional icon. The call returns when the operator has
// answered, with the command ID of the button (kIdOk).
#pragma once

#include <string_view>

class QWidget;

namespace ui {

enum class MessageBoxButtons { Ok };
enum class MessageBoxIcon { None, Error };

// text and caption in UTF-8.
int MessageBox(QWidget* parent, std::string_view text, std::string_view caption,
               MessageBoxButtons buttons = MessageBoxButtons::Ok, MessageBoxIcon icon = MessageBoxIcon::None);

}  // namespace ui

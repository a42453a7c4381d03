// Message boxes as the dialogs show them: a modal box with text, caption,
// an OK button and an optional icon. The call returns when the operator has
// answered, with the command ID of the button (kIdOk). One unit per toolkit.
#pragma once

#include <string_view>

namespace ui {

class CDialogBase;

enum class MessageBoxButtons { Ok };
enum class MessageBoxIcon { None, Error };

// text and caption in UTF-8. parent, when given, is the window the box is modal to and centred on.
int MessageBox(const CDialogBase* parent, std::string_view text, std::string_view caption,
               MessageBoxButtons buttons = MessageBoxButtons::Ok, MessageBoxIcon icon = MessageBoxIcon::None);

}  // namespace ui

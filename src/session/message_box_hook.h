// The session reports a few construction failures to the operator as message
// boxes. The engine has no windows, so it calls a hook that the dialogs layer
// fills in; until then the text goes to standard error and the event log.
#pragma once

#include <functional>
#include <string>

namespace session {

using MessageBoxHook = std::function<void(const std::string& text, const std::string& caption)>;

// Replaces the hook; an empty function restores the default.
void setMessageBoxHook(MessageBoxHook hook);
// Shows one message box with an OK button through the current hook.
void showMessageBox(const std::string& text, const std::string& caption);

}  // namespace session

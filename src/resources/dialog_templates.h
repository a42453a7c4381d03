// The application's dialog templates, looked up by dialog ID.
#pragma once

#include "ui/dialog_template.h"

namespace resources {

// The template with this ID, or null when there is none.
const ui::DialogTemplate* FindDialogTemplate(int dialogId);

}  // namespace resources

// The application icon (icon 128): an RFID tag sending waves, drawn at the
// sizes a window manager asks for. Needs a running QGuiApplication.
#pragma once

#include <QIcon>

namespace resources {

// The icon with this ID; a null icon when there is none.
QIcon LoadIcon(int iconId);

}  // namespace resources

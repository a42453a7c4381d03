// The wait cursor under Win32: set while the window's thread waits, the
// cursor before it put back after.
#include "ui/busy_cursor.h"

#include <windows.h>

namespace ui {

namespace {

thread_local HCURSOR cursorBeforeWaiting = nullptr;
thread_local int waits = 0;

}  // namespace

BusyCursor::BusyCursor() {
  const HCURSOR before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  if (waits++ == 0) cursorBeforeWaiting = before;
}

BusyCursor::~BusyCursor() {
  if (--waits == 0) ::SetCursor(cursorBeforeWaiting);
}

}  // namespace ui

// BusyCursor: shows the wait cursor over the application while the window's
// thread waits on the reader (a connect, a stop, a tag access, the teardown),
// since the window cannot repaint or answer meanwhile.
#pragma once

#include <QGuiApplication>

namespace ui {

class BusyCursor {
public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace ui

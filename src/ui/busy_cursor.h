// BusyCursor: shows the wait cursor over the application while the window's
// thread waits on the reader (a connect, a stop, a tag access, the teardown),
// since the window cannot repaint or answer meanwhile. One unit per toolkit.
#pragma once

namespace ui {

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace ui

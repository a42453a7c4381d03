// ApplicationSetup: what the toolkit needs while the application's windows
// run: the windows' language (the application's texts and the toolkit's
// own), the dialog font that message boxes and menus use too, and an
// application that ends when its main dialog's loop ends, not when its last
// window hides. One unit per toolkit.
#pragma once

#include "ui/ui_language.h"

#include <memory>
#include <string_view>

namespace ui {

class ApplicationSetup {
 public:
  // englishCatalogue: the English catalogue in the form this toolkit reads
  // (resources::EnglishCatalogue()). A catalogue that cannot be read is
  // named on standard error; the windows then stay Japanese.
  ApplicationSetup(UiLanguage language, std::string_view englishCatalogue);
  ~ApplicationSetup();
  ApplicationSetup(const ApplicationSetup&) = delete;
  ApplicationSetup& operator=(const ApplicationSetup&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ui

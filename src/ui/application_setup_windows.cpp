// The application's setup under Win32: the common controls (the list view
// among them), COM for the shell's file dialog, and the English catalogue
// for translate() when the windows speak English.
#include "ui/application_setup.h"

#include "ui/text_catalogue.h"
#include "ui/translated_texts.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <string>

namespace ui {

struct ApplicationSetup::State {
  TextCatalogue englishTexts;
  bool comStarted = false;
};

ApplicationSetup::ApplicationSetup(UiLanguage language, std::string_view englishCatalogue) : state_(new State) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  state_->comStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  if (language != UiLanguage::English) return;
  std::string error;
  if (!state_->englishTexts.read(englishCatalogue, error)) {
    std::fprintf(stderr, "WARNING: the English catalogue cannot be read (%s): the windows stay Japanese\n",
                 error.c_str());
    return;
  }
  installTranslatedTexts(&state_->englishTexts);
}

ApplicationSetup::~ApplicationSetup() {
  installTranslatedTexts(nullptr);
  if (state_->comStarted) ::CoUninitialize();
}

}  // namespace ui

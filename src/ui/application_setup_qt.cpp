// The application's setup under Qt: Qt's translators, the application font
// and no quitting on the last window closed.
#include "ui/application_setup.h"

#include "ui/font_mapping.h"
#include "ui/qt_text.h"
#include "ui/ui_translations.h"

#include <QApplication>

namespace ui {

namespace {

// The dialog font, which message boxes and menus use too.
const char* const kApplicationFontFace = "MS Shell Dlg";
constexpr int kApplicationFontPointSize = 9;

}  // namespace

struct ApplicationSetup::State {
  UiTranslations translations;
};

ApplicationSetup::ApplicationSetup(UiLanguage language, std::string_view englishCatalogue) {
  QApplication::setFont(mappedFont(kApplicationFontFace, kApplicationFontPointSize));
  state_.reset(new State{UiTranslations(language, qtText(englishCatalogue))});
  // The connection dialog stays hidden while the inventory window works.
  QApplication::setQuitOnLastWindowClosed(false);
}

ApplicationSetup::~ApplicationSetup() = default;

}  // namespace ui

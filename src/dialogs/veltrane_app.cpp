// Start-up of the application: the windows' language (with Qt's own texts
// in it), then the connection dialog as the main window, modal until the
// application ends.
#include "dialogs/veltrane_app.h"

#include "dialogs/veltrane_dlg.h"
#include "resources/translations.h"
#include "ui/font_mapping.h"
#include "ui/ui_translations.h"

#include <QApplication>

namespace {

// The dialog font, which message boxes and menus use too.
const char* const kApplicationFontFace = "MS Shell Dlg";
constexpr int kApplicationFontPointSize = 9;

}  // namespace

bool CVeltraneApp::InitInstance() {
  QApplication::setFont(ui::mappedFont(kApplicationFontFace, kApplicationFontPointSize));
  // The desktop's language, read at each start-up; the texts that Qt itself
  // supplies (an edit field's context menu, the standard buttons of message
  // boxes, the file dialog) speak it like the rest.
  const ui::UiTranslations translations(ui::desktopUiLanguage(), resources::kEnglishCatalogue);
  // The application ends when the connection dialog's modal loop ends, not
  // when a window closes: that dialog stays hidden while the inventory
  // window works.
  QApplication::setQuitOnLastWindowClosed(false);

  CVeltraneDlg dialog;
  dialog.DoModal();
  return false;
}

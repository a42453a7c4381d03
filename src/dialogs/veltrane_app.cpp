// Start-up of the application: the windows' language and the toolkit's
// setup, then the connection dialog as the main window, modal until the
// application ends.
#include "dialogs/veltrane_app.h"

#include "dialogs/veltrane_dlg.h"
#include "resources/translations.h"
#include "ui/application_setup.h"

bool CVeltraneApp::InitInstance() {
  // The desktop's language, read at each start-up; the texts that the
  // toolkit itself supplies (an edit field's context menu, the standard
  // buttons of message boxes, the file dialog) speak it like the rest.
  const ui::ApplicationSetup setup(ui::desktopUiLanguage(), resources::EnglishCatalogue());
  // The application ends when the connection dialog's modal loop ends, not
  // when a window closes: that dialog stays hidden while the inventory
  // window works.
  CVeltraneDlg dialog;
  dialog.DoModal();
  return false;
}

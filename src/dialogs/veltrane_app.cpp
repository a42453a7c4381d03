// Start-up of the application: the connection dialog is the main window and
// runs modally until the application ends.
#include "dialogs/veltrane_app.h"

#include "dialogs/veltrane_dlg.h"
#include "ui/font_mapping.h"

#include <QApplication>

namespace {

// The dialog font, which message boxes and menus use too.
const char* const kApplicationFontFace = "MS Shell Dlg";
constexpr int kApplicationFontPointSize = 9;

}  // namespace

bool CVeltraneApp::InitInstance() {
  QApplication::setFont(ui::mappedFont(kApplicationFontFace, kApplicationFontPointSize));
  // The application ends when the connection dialog's modal loop ends, not
  // when a window closes: that dialog stays hidden while the inventory
  // window works.
  QApplication::setQuitOnLastWindowClosed(false);

  CVeltraneDlg dialog;
  dialog.DoModal();
  return false;
}

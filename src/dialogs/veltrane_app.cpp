// Start-up of the application: Qt's own texts in Japanese, then the
// connection dialog as the main window, modal until the application ends.
#include "dialogs/veltrane_app.h"

#include "dialogs/veltrane_dlg.h"
#include "ui/font_mapping.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace {

// The dialog font, which message boxes and menus use too.
const char* const kApplicationFontFace = "MS Shell Dlg";
constexpr int kApplicationFontPointSize = 9;
// Qt's Japanese catalogue (Debian: qt6-translations-l10n).
const char* const kQtJapaneseCatalogue = "qtbase_ja";

}  // namespace

bool CVeltraneApp::InitInstance() {
  QApplication::setFont(ui::mappedFont(kApplicationFontFace, kApplicationFontPointSize));
  // The texts that Qt itself supplies (an edit field's context menu, the
  // standard buttons of message boxes) speak Japanese like the rest.
  QTranslator qtTexts;
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (qtTexts.load(kQtJapaneseCatalogue, translations)) {
    QApplication::installTranslator(&qtTexts);
  } else {
    std::fprintf(stderr, "WARNING: %s.qm not found in %s: Qt's own texts stay English\n", kQtJapaneseCatalogue,
                 qPrintable(translations));
  }
  // The application ends when the connection dialog's modal loop ends, not
  // when a window closes: that dialog stays hidden while the inventory
  // window works.
  QApplication::setQuitOnLastWindowClosed(false);

  CVeltraneDlg dialog;
  dialog.DoModal();
  return false;
}

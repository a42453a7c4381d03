// Installing the translators of the windows' language.
#include "ui/ui_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstdio>

namespace ui {

namespace {

// Qt's Japanese catalogue (Debian: qt6-translations-l10n).
const char* const kQtJapaneseCatalogue = "qtbase_ja";

}  // namespace

UiTranslations::UiTranslations(UiLanguage language, const QString& englishCatalogue) {
  // The two languages take separate branches, so at most one of the translators is ever installed.
  // The && keeps a catalogue that did not load from being installed, and its flag then stays
  // false.
  if (language == UiLanguage::English) {
    // Qt's own texts are English as written.
    applicationTextsInstalled_ = applicationTexts_.load(englishCatalogue) &&
                                 QCoreApplication::installTranslator(&applicationTexts_);
    if (!applicationTextsInstalled_)
      std::fprintf(stderr, "WARNING: %s cannot be loaded: the windows stay Japanese\n", qPrintable(englishCatalogue));
    return;
  }
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // A failure here only leaves the flag false and prints the warning; the constructor still
  // completes and the windows open with Qt's own texts as written.
  qtTextsInstalled_ =
      qtTexts_.load(kQtJapaneseCatalogue, translations) && QCoreApplication::installTranslator(&qtTexts_);
  if (!qtTextsInstalled_)
    std::fprintf(stderr, "WARNING: %s.qm not found in %s: Qt's own texts stay English\n", kQtJapaneseCatalogue,
                 qPrintable(translations));
}

// Each flag is true only after a successful install, so nothing is removed that was not installed.
UiTranslations::~UiTranslations() {
  if (applicationTextsInstalled_) QCoreApplication::removeTranslator(&applicationTexts_);
  if (qtTextsInstalled_) QCoreApplication::removeTranslator(&qtTexts_);
}

}  // namespace ui

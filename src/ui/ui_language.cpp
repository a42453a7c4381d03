// Choosing the windows' language and installing its translators.
#include "ui/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>

namespace ui {

namespace {

// Qt's Japanese catalogue (Debian: qt6-translations-l10n).
const char* const kQtJapaneseCatalogue = "qtbase_ja";
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// "ja_JP.UTF-8" -> "ja", "C.UTF-8" -> "C", "en" -> "en".
QString languagePart(const QString& localeName) {
  const qsizetype end = localeName.indexOf(QRegularExpression(QStringLiteral("[_.@-]")));
  return end < 0 ? localeName : localeName.left(end);
}

}  // namespace

UiLanguage uiLanguageFor(const QString& override, const QString& localeName) {
  if (override == QLatin1String("ja")) return UiLanguage::Japanese;
  if (override == QLatin1String("en")) return UiLanguage::English;
  const QString language = languagePart(localeName);
  if (language.isEmpty() || language == QLatin1String("ja") || language == QLatin1String("C") ||
      language == QLatin1String("POSIX"))
    return UiLanguage::Japanese;
  return UiLanguage::English;
}

UiLanguage desktopUiLanguage() {
  QString localeName;
  for (const char* variable : kLocaleVariables) {
    localeName = qEnvironmentVariable(variable);
    if (!localeName.isEmpty()) break;
  }
  if (localeName.isEmpty()) localeName = QLocale::system().name();
  return uiLanguageFor(qEnvironmentVariable("VELTRANE_LANG"), localeName);
}

UiTranslations::UiTranslations(UiLanguage language, const QString& englishCatalogue) {
  if (language == UiLanguage::English) {
    // Qt's own texts are English as written.
    applicationTextsInstalled_ = applicationTexts_.load(englishCatalogue) &&
                                 QCoreApplication::installTranslator(&applicationTexts_);
    if (!applicationTextsInstalled_)
      std::fprintf(stderr, "WARNING: %s cannot be loaded: the windows stay Japanese\n", qPrintable(englishCatalogue));
    return;
  }
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  qtTextsInstalled_ =
      qtTexts_.load(kQtJapaneseCatalogue, translations) && QCoreApplication::installTranslator(&qtTexts_);
  if (!qtTextsInstalled_)
    std::fprintf(stderr, "WARNING: %s.qm not found in %s: Qt's own texts stay English\n", kQtJapaneseCatalogue,
                 qPrintable(translations));
}

UiTranslations::~UiTranslations() {
  if (applicationTextsInstalled_) QCoreApplication::removeTranslator(&applicationTexts_);
  if (qtTextsInstalled_) QCoreApplication::removeTranslator(&qtTexts_);
}

}  // namespace ui

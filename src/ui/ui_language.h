// The language of the windows and the translators that give it. Japanese,
// the language the texts are written in, for a Japanese desktop and for the
// C/POSIX locale; English for any other desktop language. VELTRANE_LANG=ja
// or en overrides the desktop. The desktop's locale is the first set of
// LC_ALL, LC_MESSAGES and LANG, as for any program; without them, the
// system's locale as Qt sees it.
#pragma once

#include <QString>
#include <QTranslator>

namespace ui {

enum class UiLanguage { Japanese, English };

// override: VELTRANE_LANG's value (ignored unless "ja" or "en");
// localeName: the desktop's locale ("ja_JP.UTF-8", "C", "en_US.UTF-8", ...).
UiLanguage uiLanguageFor(const QString& override, const QString& localeName);
// The language for this process's environment, read now.
UiLanguage desktopUiLanguage();

// While it lives, the windows speak the language: the application's texts
// from its English catalogue (a .qm path, or a Qt resource) when English,
// and Qt's own texts (file dialog, standard buttons, an edit field's menu)
// from Qt's catalogue of the language. A catalogue that cannot be loaded is
// named on standard error; its texts stay as written.
class UiTranslations {
 public:
  UiTranslations(UiLanguage language, const QString& englishCatalogue);
  ~UiTranslations();
  UiTranslations(const UiTranslations&) = delete;
  UiTranslations& operator=(const UiTranslations&) = delete;

 private:
  QTranslator qtTexts_;
  QTranslator applicationTexts_;
  bool qtTextsInstalled_ = false;
  bool applicationTextsInstalled_ = false;
};

}  // namespace ui

// The translators that give the windows their language under Qt.
#pragma once

#include "ui/ui_language.h"

#include <QString>
#include <QTranslator>

namespace ui {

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

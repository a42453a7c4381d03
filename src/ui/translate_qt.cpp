// Translations from the Qt translators that ui::UiTranslations installs.
#include "ui/translate.h"

#include <QCoreApplication>

namespace ui {

std::string translate(const char* context, const char* sourceText) {
  return QCoreApplication::translate(context, sourceText).toStdString();
}

}  // namespace ui

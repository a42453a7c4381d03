// Translations from the installed catalogue: a source text without a
// translation, or with none installed (Japanese windows), stays as it is.
#include "ui/translate.h"

#include "ui/translated_texts.h"

#include <atomic>

namespace ui {

namespace {

std::atomic<const TextCatalogue*> installed{nullptr};

}  // namespace

void installTranslatedTexts(const TextCatalogue* catalogue) { installed = catalogue; }

std::string translate(const char* context, const char* sourceText) {
  const TextCatalogue* catalogue = installed.load();
  if (catalogue == nullptr || context == nullptr) return sourceText;
  const std::string* translation = catalogue->find(context, sourceText);
  return translation != nullptr ? *translation : std::string(sourceText);
}

}  // namespace ui

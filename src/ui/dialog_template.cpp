// Template texts as shown, under any toolkit.
#include "ui/dialog_template.h"

#include "ui/translate.h"

namespace ui {

// Turns template texts into shown texts: shownText calls the translator it is given, and
// keepSourceText is the one that changes nothing.
std::string keepSourceText(const char*, const std::string& sourceText) { return sourceText; }

std::string shownText(const DialogTemplate& dialogTemplate, const std::string& text, const std::string& argument,
                      const TextTranslator& translate) {
  std::string shown = text;
  if (dialogTemplate.translationContext != nullptr && !text.empty())
    shown = translate(dialogTemplate.translationContext, text);
  // Filled after translation, so the translator sees %1 and not the argument.
  return argument.empty() ? shown : formatText(shown, {argument});
}

}  // namespace ui

// Typed-input check of edit fields.
#include "ui/edit_input_limit.h"

#include <algorithm>

namespace ui {

namespace {

// The part of `after` that is not in `before`, found by the common prefix
// and suffix: what the last edit inserted.
QStringView insertedText(const QString& before, const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  return QStringView(after).mid(prefix, after.size() - prefix - suffix);
}

}  // namespace

EditInputLimit::EditInputLimit(int maxLength, bool digitsOnly, QLineEdit* edit)
    : QValidator(edit), textBefore_(edit->text()), maxLength_(maxLength), digitsOnly_(digitsOnly) {
  // The field calls validate() after it has taken the new text, so the text
  // before the edit is kept here.
  QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { textBefore_ = text; });
}

QValidator::State EditInputLimit::validate(QString& input, int&) const {
  if (maxLength_ > 0 && input.toUcs4().size() > maxLength_) return Invalid;
  if (digitsOnly_) {
    for (QChar c : insertedText(textBefore_, input)) {
      if (c < u'0' || c > u'9') return Invalid;
    }
  }
  return Acceptable;
}

}  // namespace ui

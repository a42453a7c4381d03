// strtol over the UTF-8 form of a control's text.
#include "dialogs/number_text.h"

#include <QByteArray>

#include <climits>
#include <cstdlib>

namespace dialogs {

int leadingDecimal(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const long value = std::strtol(bytes.constData(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

long leadingHex(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::strtol(bytes.constData(), nullptr, 16);
}

}  // namespace dialogs

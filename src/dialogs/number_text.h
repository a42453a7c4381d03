// Numbers at the start of a control's text, read the way the C library's
// strtol reads them: leading white space, an optional sign, then digits (for
// hexadecimal an optional "0x" first); reading stops at the first character
// that is not a digit, and a text without digits reads as 0.
#pragma once

#include <QString>

namespace dialogs {

// Decimal; values beyond the range of int are held at its ends.
int leadingDecimal(const QString& text);
// Hexadecimal; values beyond the range of long are held at its ends.
long leadingHex(const QString& text);

}  // namespace dialogs

// Numbers at the start of a control's text, read the way the C library's
// strtol reads them: leading white space, an optional sign, then digits (for
// hexadecimal an optional "0x" first); reading stops at the first character
// that is not a digit, and a text without digits reads as 0. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dialogs {

// Decimal; values beyond the range of int are held at its ends.
int leadingDecimal(std::string_view text);
// Hexadecimal; values beyond the range of long are held at its ends.
long leadingHex(std::string_view text);

// The whole text as an unsigned 32-bit decimal number, white space around
// it allowed; 0 when it is not one (empty, other characters, too large).
uint32_t wholeUnsigned(std::string_view text);

// The number with this many decimals and a point, whatever the locale.
std::string fixedDecimals(double value, int decimals);

// The text's first characters that fit in a buffer of this many UTF-16
// units, as a control's text read into a fixed wide buffer: a character
// that would not fit whole is left out.
std::string utf16Prefix(std::string_view text, size_t units);

}  // namespace dialogs

// Reading numbers at the start of operator texts, the way the dialogs read
// their fields: leading digits only, anything else ends the number.
#pragma once

#include <cstdint>
#include <string_view>

// Value of a hexadecimal digit, or -1.
int hexDigitValue(char c);
// The hexadecimal number made of the leading digits (at most maxDigits of
// them); 0 when the text does not start with a digit.
uint32_t leadingHex(std::string_view text, size_t maxDigits);
// The hexadecimal number at the start of the text, 0xFFFFFFFF when larger.
uint32_t leadingHexSaturated(std::string_view text);
// The signed decimal number at the start of the text (optional sign), cut to
// the 32-bit range; 0 when there is none.
int32_t leadingDecimal(std::string_view text);

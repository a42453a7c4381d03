// Leading-number readers for operator texts.
#include "session/hex_text.h"

#include <limits>

// Reads a number off the front of a text, ending quietly at the first character that does not
// belong to it. The two hexadecimal readers share this digit test, whose -1 marks that end.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t leadingHex(std::string_view text, size_t maxDigits) {
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && i < maxDigits; ++i) {
    int digit = hexDigitValue(text[i]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

uint32_t leadingHexSaturated(std::string_view text) {
  uint64_t value = 0;
  for (char c : text) {
    int digit = hexDigitValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Before each step value fits 32 bits, so the multiplication cannot overflow 64 bits;
    // returning here keeps that true for long texts.
    if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

int32_t leadingDecimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping only beyond 2147483648 lets "-2147483648" through whole, while longer texts cannot
    // overflow; the limits below cut what is left.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

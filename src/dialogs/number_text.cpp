// strtol over a control's UTF-8 text.
#include "dialogs/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <iterator>

namespace dialogs {

// Two ways of reading numbers meet here: the strtol pair first copies the view, which need not end
// in a null, and ignores whatever follows the digits, while wholeUnsigned parses the view in place
// and rejects leftovers.
int leadingDecimal(std::string_view text) {
  const std::string terminated(text);
  const long value = std::strtol(terminated.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

long leadingHex(std::string_view text) {
  const std::string terminated(text);
  return std::strtol(terminated.c_str(), nullptr, 16);
}

uint32_t wholeUnsigned(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return 0;
  // The check above proves a visible character exists, so find_last_not_of cannot return npos
  // here.
  text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") + 1 - first);
  // from_chars accepts no plus sign, so one is dropped first; a lone "+" leaves an empty text,
  // which fails and gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring end at the text's end turns "12 3" into 0 rather than 12.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string fixedDecimals(double value, int decimals) {
  char text[64];
  const auto written = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals);
  return std::string(text, written.ptr);
}

std::string utf16Prefix(std::string_view text, size_t units) {
  size_t at = 0;
  size_t used = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t needed = bytes == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
    if (used + needed > units) break;
    used += needed;
    // A sequence cut off at the end of the text must not push the position past it.
    at += std::min(bytes, text.size() - at);
  }
  return std::string(text.substr(0, at));
}

}  // namespace dialogs

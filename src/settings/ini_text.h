// The INI text format on its own, without files: finding a key's value and
// producing the text with one key replaced or added. Section and key names
// match case-insensitively (ASCII); whitespace around names and values is not
// part of them. Everything the edit does not touch stays byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings::ini {

// The value of the first matching key of the first matching section, trimmed
// and with one pair of surrounding quotes removed; nullopt when absent.
std::optional<std::string_view> findValue(std::string_view text, std::string_view section, std::string_view key);

// The text with the key's value replaced, or the key added at the end of its
// section, or the section added at the end of the text. New lines follow the
// text's own line-ending style. The value must hold no line break.
std::string withValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

}  // namespace settings::ini

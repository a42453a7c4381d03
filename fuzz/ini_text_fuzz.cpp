// Feeds arbitrary text to the INI reader and editor: the lookup, the one-key
// edit and the profile reads over a file holding the text. A key written
// with plain names and value must be read back as written, and a string read
// must never split a UTF-8 sequence or pass its character limit.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/ini_text.h"
#include "settings/profile.h"

namespace {

// Letters and digits only, so that the written key cannot be mistaken for anything else.
std::string plainName(FuzzedDataProvider& input, size_t minLength) {
  static constexpr char kAlphabet[] = "abcXYZ019";
  std::string name(minLength + input.ConsumeIntegralInRange<size_t>(0, 4), 'a');
  for (char& c : name) c = kAlphabet[input.ConsumeIntegralInRange<size_t>(0, sizeof kAlphabet - 2)];
  return name;
}

size_t utf8Characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

const std::string& scratchFile() {
  static const std::string path = "/tmp/ini_text_fuzz." + std::to_string(::getpid()) + ".ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = plainName(input, 1);
  const std::string key = plainName(input, 1);
  const std::string value = plainName(input, 0);
  const size_t maxChars = input.ConsumeIntegralInRange<size_t>(0, 300);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const auto whole = settings::ini::findValue(text, section, key);
  const std::string edited = settings::ini::withValue(text, section, key, value);
  const auto readBack = settings::ini::findValue(edited, section, key);
  if (!readBack || *readBack != value) std::abort();

  std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << text;
  settings::getProfileInt(section, key, 7, scratchFile());
  const std::string read = settings::getProfileString(section, key, "default", maxChars, scratchFile());
  if (!whole) return 0;
  if (utf8Characters(read) > maxChars || !whole->starts_with(read)) std::abort();
  // A cut falls between characters: the first byte left out is no continuation byte.
  if (read.size() < whole->size() && (static_cast<unsigned char>((*whole)[read.size()]) & 0xC0) == 0x80) std::abort();
  return 0;
}

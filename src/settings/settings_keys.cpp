// The numbered key names, the one-digit "MatchDigit" values and the
// [SerialPorts] lookup over the profile functions.
#include "settings/settings_keys.h"

#include <cstdio>

#include "settings/profile.h"

namespace settings {
namespace {

// Builds key names by appending a decimal number to a stem and hands them to the profile
// functions, keeping no state of its own. A match digit goes out as hexadecimal text and comes
// back through hexDigitValue, while an empty value stands for no digit.
constexpr uint8_t kNotAHexDigit = 0;
constexpr size_t kMatchDigitCharsRead = 1;

std::string numberedKey(std::string_view stem, int n) { return std::string(stem) + std::to_string(n); }

uint8_t hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return kNotAHexDigit;
}

}  // namespace

std::string transmitPowerKey(int antenna) { return numberedKey("TransmitPower", antenna); }
std::string useAntennaKey(int antenna) { return numberedKey("UseAntenna", antenna); }
std::string productNameKey(int rule) { return numberedKey("ProductName", rule); }
std::string matchDigitKey(int rule) { return numberedKey("MatchDigit", rule); }

uint8_t readMatchDigit(int rule) {
  const std::string value = getProfileString(kStoreManagement, matchDigitKey(rule), "", kMatchDigitCharsRead);
  // An absent key arrives as an empty string too, since the default is ""; front() needs this
  // check first.
  return value.empty() ? kNoMatchDigit : hexDigitValue(value.front());
}

bool writeMatchDigit(int rule, uint8_t digit) {
  char text[3] = "";
  // Only 0 to 15 survive the round trip: 10 is written "A" and reads back as 10, but 0x1F is
  // written "1F" and reads back as 1.
  if (digit != kNoMatchDigit) std::snprintf(text, sizeof text, "%X", digit);
  return writeProfileString(kStoreManagement, matchDigitKey(rule), text);
}

std::string serialPortDevice(std::string_view portName) {
  return getProfileString(kSerialPorts, portName, "", kSerialDeviceMaxChars);
}

}  // namespace settings

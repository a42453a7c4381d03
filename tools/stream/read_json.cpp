// Formatting a read as JSON: numbers with to_chars, the EPC in upper-case
// hexadecimal, the time as ISO 8601 UTC with microseconds, the date part
// computed once per second.
#include "stream/read_json.h"

#include <charconv>
#include <cstdio>
#include <chrono>
#include <limits>

namespace stream {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

template <class Number>
void appendNumber(std::string& text, Number value) {
  // A 64-bit integer takes at most 20 characters, sign included, so to_chars has room for it. It
  // writes no terminator, which is why the append stops at result.ptr.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

void appendHex(std::string& text, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE2 would be negative and index before kDigits; as
    // unsigned it gives 14 and 2, "E2".
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
}

// Floor division, so that times before 1970 keep a fraction from 0 to 999999.
int64_t wholeSecondsOf(int64_t micros) {
  // Plain division truncates toward zero: -1 would give second 0 and a fraction of -1. Here -1
  // gives -((1 + 999999) / 1000000) = -1, which leaves a fraction of 999999.
  return micros >= 0 ? micros / kMicrosPerSecond : -((-micros + kMicrosPerSecond - 1) / kMicrosPerSecond);
}

}  // namespace

std::string jsonEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      escaped.push_back('\\');
      escaped.push_back(c);
    } else if (byte < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", byte);
      escaped += code;
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

// The name is escaped once, here. No count of microseconds divides down to the minimum int64_t, so
// the first read always fills the date cache.
ReadJson::ReadJson(std::string_view readerName)
    : prefix_("{\"reader\": \"" + jsonEscaped(readerName) + "\", \"seq\": "),
      cachedSecond_(std::numeric_limits<int64_t>::min()),
      cachedDateTime_{} {}

void ReadJson::appendTime(int64_t utcMicros) {
  const int64_t second = wholeSecondsOf(utcMicros);
  if (second != cachedSecond_) {
    // The calendar of <chrono>, the same on every platform.
    using namespace std::chrono;
    const sys_seconds at{seconds{second}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    // A failure empties the text, so the previous second's date is never shown for this one.
    if (!date.ok() ||
        std::snprintf(cachedDateTime_, sizeof cachedDateTime_, "%04d-%02u-%02uT%02d:%02d:%02d", int{date.year()},
                      unsigned{date.month()}, unsigned{date.day()}, static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())) < 0)
      cachedDateTime_[0] = '\0';
    cachedSecond_ = second;
  }
  char fraction[] = ".000000Z";
  // Fills indexes 6 down to 1, between the point and the Z: a rest of 42 gives ".000042Z".
  for (int64_t rest = utcMicros - second * kMicrosPerSecond, digit = 6; digit >= 1; --digit, rest /= 10)
    fraction[digit] = static_cast<char>('0' + rest % 10);
  text_ += cachedDateTime_;
  text_ += fraction;
}

std::string_view ReadJson::format(const TagRead& read) {
  text_.assign(prefix_);
  appendNumber(text_, read.seq);
  text_ += ", \"epc\": \"";
  appendHex(text_, read.epc);
  text_ += "\", \"antenna\": ";
  appendNumber(text_, read.antenna);
  text_ += ", \"rssi\": ";
  appendNumber(text_, static_cast<int>(read.rssi));
  text_ += ", \"time\": \"";
  appendTime(read.timeMicros);
  text_ += "\"}";
  return text_;
}

}  // namespace stream

// The JSON object of one read, as published and printed:
// {"reader": NAME, "seq": n, "epc": "HEX", "antenna": n, "rssi": n, "time": "UTC"}
// Built by hand into a reused buffer: the publisher formats every read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stream/tag_read.h"

namespace stream {

class ReadJson {
public:
  explicit ReadJson(std::string_view readerName);

  // The object of one read; the view stays valid until the next call.
  std::string_view format(const TagRead& read);

private:
  void appendTime(int64_t utcMicros);

  std::string prefix_;  // everything up to the seq's value
  std::string text_;
  int64_t cachedSecond_;
  char cachedDateTime_[24];  // "YYYY-MM-DDThh:mm:ss" of cachedSecond_
};

// text as the inside of a JSON string: quotes, backslashes and control
// characters escaped; other UTF-8 as it is.
std::string jsonEscaped(std::string_view text);

}  // namespace stream

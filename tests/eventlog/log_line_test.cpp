// The format of one log line: the local-time prefix and the cut at 1023 bytes,
// which never ends inside a UTF-8 sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eventlog/event_log.h"

namespace {

std::tm makeTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::string format(const std::tm& time, const std::string& text) {
  char line[1024];
  const size_t length = eventlog::formatLine(line, time, "%s", text.c_str());
  EXPECT_EQ(length, std::strlen(line));
  return std::string(line, length);
}

const std::tm kSomeTime = makeTime(2016, 2, 3, 9, 5, 7);

TEST(LogLine, PrefixIsZeroPaddedLocalTimeAndOneBlank) {
  struct Case {
    std::tm time;
    const char* prefix;
  };
  const Case cases[] = {
      {makeTime(2016, 2, 3, 9, 5, 7), "2016/02/03 09:05:07 "},
      {makeTime(1999, 12, 31, 23, 59, 59), "1999/12/31 23:59:59 "},
      {makeTime(2024, 1, 1, 0, 0, 0), "2024/01/01 00:00:00 "},
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.time, "x\r\n"), std::string(c.prefix) + "x\r\n");
}

TEST(LogLine, TextIsFormattedPrintfStyleWithNoLineEndingAdded) {
  char line[1024];
  eventlog::formatLine(line, kSomeTime, "%s error = %d\r\n", "enableROSpec", -3);
  EXPECT_STREQ(line, "2016/02/03 09:05:07 enableROSpec error = -3\r\n");
}

TEST(LogLine, LongTextIsCutAt1023BytesWithoutLineEnding) {
  const std::string line = format(kSomeTime, std::string(5000, 'a') + "\r\n");
  EXPECT_EQ(line.size(), 1023u);
  EXPECT_EQ(line.substr(0, 20), "2016/02/03 09:05:07 ");
  EXPECT_EQ(line.back(), 'a');
}

TEST(LogLine, CutNeverEndsInsideAMultiByteCharacter) {
  const std::string hiragana = "\xE3\x81\x82";  // one three-byte character
  struct Case {
    size_t asciiBefore;  // bytes of text before the character; the prefix is 20
    size_t expectedLength;
  };
  const Case cases[] = {
      {1000, 1023},  // the character ends exactly at byte 1023: kept whole
      {1001, 1021},  // one byte of it would be left out: cut before it
      {1002, 1022},  // two bytes left out: cut before it
  };
  for (const Case& c : cases) {
    const std::string line = format(kSomeTime, std::string(c.asciiBefore, 'a') + hiragana + "tail");
    EXPECT_EQ(line.size(), c.expectedLength) << c.asciiBefore;
    EXPECT_EQ(line.substr(20, c.asciiBefore), std::string(c.asciiBefore, 'a'));
  }
}

TEST(LogLine, BytesThatAreNotUtf8AreCutAt1023) {
  const std::string line = format(kSomeTime, std::string(2000, '\x80'));
  EXPECT_EQ(line.size(), 1023u);
}

}  // namespace

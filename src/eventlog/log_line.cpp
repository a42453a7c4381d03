// One event log line: "YYYY/MM/DD hh:mm:ss " and the caller's printf text in
// a 1024-byte buffer. A text that does not fit is cut at 1023 bytes, moved
// back to the start of a UTF-8 sequence so the file never holds half a
// character.
#include "eventlog/log_line.h"

#include <cstdio>

#include "eventlog/event_log.h"

namespace eventlog {
namespace {

constexpr size_t kMaxLineBytes = kLineBufferSize - 1;

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that lead starts, or 0 when lead starts none.
size_t sequenceLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The length to keep of a line cut at length bytes, so that it does not end
// inside a multi-byte sequence. Bytes that are not UTF-8 are kept as they are.
size_t cutAtCharacterBoundary(const char* line, size_t length) {
  size_t lead = length;
  while (lead > 0 && length - lead < 4 && isContinuationByte(static_cast<unsigned char>(line[lead - 1])))
    --lead;
  if (lead == 0) return length;
  --lead;
  const size_t needed = sequenceLength(static_cast<unsigned char>(line[lead]));
  if (needed != 0 && lead + needed > length) return lead;
  return length;
}

}  // namespace

size_t formatLineV(char (&line)[kLineBufferSize], const std::tm& localTime, const char* format,
                   va_list args) {
  int prefix = std::snprintf(line, kLineBufferSize, "%04d/%02d/%02d %02d:%02d:%02d ",
                             localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday,
                             localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  if (prefix < 0) {
    line[0] = '\0';
    return 0;
  }
  size_t length = static_cast<size_t>(prefix) < kMaxLineBytes ? static_cast<size_t>(prefix) : kMaxLineBytes;
  int text = std::vsnprintf(line + length, kLineBufferSize - length, format, args);
  if (text < 0) {
    line[length] = '\0';
    return length;
  }
  const size_t wanted = length + static_cast<size_t>(text);
  if (wanted <= kMaxLineBytes) return wanted;
  length = cutAtCharacterBoundary(line, kMaxLineBytes);
  line[length] = '\0';
  return length;
}

size_t formatLine(char (&line)[kLineBufferSize], const std::tm& localTime, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t length = formatLineV(line, localTime, format, args);
  va_end(args);
  return length;
}

}  // namespace eventlog

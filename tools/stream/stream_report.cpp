// One diagnostic, formatted once, written to the event log and to stderr.
#include "stream/stream_report.h"

#include <cstdarg>
#include <cstdio>

#include "eventlog/event_log.h"

namespace stream {

void report(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  LogMessage("%s\r\n", text);
  std::fprintf(stderr, "%s\n", text);
}

}  // namespace stream

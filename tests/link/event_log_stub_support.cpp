// TEST-ONLY STAND-IN for the event log while src/eventlog has no
// implementation on this branch: the same file ("./log.txt"), the same line
// format and the same calls, so that the tests read the log as they will
// with the real one. Delete this file when the real event log is merged.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "eventlog/event_log.h"

namespace {
int stubLogFile = -1;
}

void OpenEventLog() {
  ::unlink("./log.txt");
  stubLogFile = ::open("./log.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void CloseEventLog() {
  if (stubLogFile >= 0) ::close(stubLogFile);
  stubLogFile = -1;
}

void LogMessage(const char* format, ...) {
  if (stubLogFile < 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char line[1024];
  int length = std::snprintf(line, sizeof line, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + length, sizeof line - static_cast<size_t>(length), format, args);
  va_end(args);
  [[maybe_unused]] const ssize_t written = ::write(stubLogFile, line, std::strlen(line));
}

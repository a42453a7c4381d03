// The process-wide event log, "./log.txt" unless the program chose another
// file. LogMessage takes no lock: each line is formatted in a buffer of its
// own and handed to the system in one write on a file opened for appending,
// so lines of different threads never mix, and each line is flushed to the
// disk before the call returns (see log_file.h).
//
// The flag and the file handle are atomics so that any thread may log. They are
// set before other threads start and cleared after they end (the callers'
// duty), so a line is never written to a file closed meanwhile.
#include "eventlog/event_log.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "eventlog/log_file.h"
#include "eventlog/log_line.h"

namespace {

using eventlog::logfile::kNoFile;

std::atomic<bool> logEnabled{false};
std::atomic<eventlog::logfile::Handle> logFile{kNoFile};

std::mutex chosenPathLock;
std::string chosenPath;

std::string logFilePath() {
  const std::lock_guard lock(chosenPathLock);
  return chosenPath.empty() ? std::string(eventlog::kDefaultLogFilePath) : chosenPath;
}

}  // namespace

void OpenEventLog() {
  const std::string path = logFilePath();
  logEnabled.store(true);
  eventlog::logfile::close(logFile.exchange(eventlog::logfile::openNew(path)));
}

void CloseEventLog() {
  logEnabled.store(false);
  eventlog::logfile::close(logFile.exchange(kNoFile));
}

void LogMessage(const char* format, ...) {
  const std::time_t now = std::time(nullptr);
  const std::tm localTime = eventlog::logfile::localTime(now);
  if (!logEnabled.load()) return;

  char line[eventlog::kLineBufferSize];
  va_list args;
  va_start(args, format);
  const size_t length = eventlog::formatLineV(line, localTime, format, args);
  va_end(args);

  const eventlog::logfile::Handle file = logFile.load();
  if (file == kNoFile) return;
  eventlog::logfile::appendFlushed(file, line, length);
}

namespace eventlog {

void setLogFilePath(const std::string& path) {
  const std::lock_guard lock(chosenPathLock);
  chosenPath = path;
}

}  // namespace eventlog

// The process-wide event log, "./log.txt" unless the program chose another
// file. LogMessage takes no lock: each line is formatted in a buffer of its
// own and handed to the kernel in one write on a descriptor opened for
// appending, so lines of different threads never mix, and each line is
// flushed to the disk before the call returns.
//
// The flag and the descriptor are atomics so that any thread may log. They are
// set before other threads start and cleared after they end (the callers'
// duty), so a line is never written to a descriptor closed meanwhile.
#include "eventlog/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "eventlog/log_line.h"

namespace {

constexpr int kNoFile = -1;

std::atomic<bool> logEnabled{false};
std::atomic<int> logFile{kNoFile};

std::mutex chosenPathLock;
std::string chosenPath;

std::string logFilePath() {
  const std::lock_guard lock(chosenPathLock);
  return chosenPath.empty() ? std::string(eventlog::kDefaultLogFilePath) : chosenPath;
}

void closeFile(int fd) {
  if (fd != kNoFile) ::close(fd);
}

}  // namespace

void OpenEventLog() {
  const std::string path = logFilePath();
  logEnabled.store(true);
  ::unlink(path.c_str());
  // O_TRUNC: an old log that could not be deleted is emptied rather than
  // partly overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  closeFile(logFile.exchange(fd < 0 ? kNoFile : fd));
}

void CloseEventLog() {
  logEnabled.store(false);
  closeFile(logFile.exchange(kNoFile));
}

void LogMessage(const char* format, ...) {
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  if (!logEnabled.load()) return;

  char line[eventlog::kLineBufferSize];
  va_list args;
  va_start(args, format);
  const size_t length = eventlog::formatLineV(line, localTime, format, args);
  va_end(args);

  const int fd = logFile.load();
  if (fd == kNoFile) return;
  if (::write(fd, line, length) == static_cast<ssize_t>(length)) ::fdatasync(fd);
}

namespace eventlog {

void setLogFilePath(const std::string& path) {
  const std::lock_guard lock(chosenPathLock);
  chosenPath = path;
}

}  // namespace eventlog

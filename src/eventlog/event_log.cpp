// The process-wide event log, "./log.txt" unless the program chose another
// file. LogMessage takes no lock: each line is formatted in a buffer of its
// own and handed to the operating system in one append, so lines of
// different threads never mix, and each line is flushed to the disk before
// the call returns.
//
// The flag and the file are atomics so that any thread may log. They are set
// before other threads start and cleared after they end (the callers' duty),
// so a line is never written to a file closed meanwhile. A file that grows
// past its limit is moved aside under the writers (logfile::adopt), which
// keep writing through the same handle.
#include "eventlog/event_log.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "eventlog/log_file.h"
#include "eventlog/log_line.h"

namespace {

namespace logfile = eventlog::logfile;

std::atomic<bool> logEnabled{false};
std::atomic<logfile::Handle> logFile{logfile::kNoFile};
std::atomic<uint64_t> sizeLimit{eventlog::kDefaultLogSizeLimit};

std::mutex chosenPathLock;
std::string chosenPath;

// Held while a full log is moved aside; also guards the open file's path.
std::mutex rotationLock;
std::string openPath;

std::string logFilePath() {
  const std::lock_guard lock(chosenPathLock);
  return chosenPath.empty() ? std::string(eventlog::kDefaultLogFilePath) : chosenPath;
}

std::string olderLogPath(const std::string& path) { return path + ".1"; }

std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Opens the log at the path, or tells the user on standard error why a file
// that is not ours to write is left alone.
logfile::Handle openLog(const std::string& path) {
  logfile::Handle file = logfile::kNoFile;
  if (logfile::open(path, true, file) == logfile::OpenOutcome::Refused)
    logfile::warn("event log: " + path + " is a symbolic link or not a regular file; it is left as it is and "
                  "nothing is logged");
  return file;
}

// The time prefix of the local time now.
std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  return localTime;
}

// Moves the full log to its ".1" name and carries on in a new file that
// starts with a line saying where the earlier lines are. When the old file
// cannot be moved it is emptied instead, so the size stays bounded.
void startNextFile(logfile::Handle file) {
  const std::lock_guard lock(rotationLock);
  if (openPath.empty() || logfile::size(file) <= sizeLimit.load()) return;  // another thread did it
  const std::string older = olderLogPath(openPath);
  char header[eventlog::kLineBufferSize];
  const size_t length =
      eventlog::formatLine(header, localTimeNow(), "Event log continued; the earlier lines are in %s\r\n",
                           fileName(older).c_str());
  if (logfile::rename(openPath, older)) {
    const logfile::Handle fresh = openLog(openPath);
    if (fresh == logfile::kNoFile) return;
    // The header goes in before the new file takes the writers' place, so
    // that another thread's line cannot come before it.
    logfile::append(fresh, header, length);
    logfile::adopt(file, fresh);
  } else if (logfile::empty(file)) {
    logfile::append(file, header, length);
  }
}

}  // namespace

void OpenEventLog() {
  const std::string path = logFilePath();
  logEnabled.store(true);
  // The previous run's log is kept as the one older file, never deleted.
  if (logfile::isRegularFile(path)) logfile::rename(path, olderLogPath(path));
  const logfile::Handle file = openLog(path);
  {
    const std::lock_guard lock(rotationLock);
    openPath = path;
  }
  logfile::close(logFile.exchange(file));
}

void CloseEventLog() {
  logEnabled.store(false);
  logfile::close(logFile.exchange(logfile::kNoFile));
}

void LogMessage(const char* format, ...) {
  const std::tm localTime = localTimeNow();
  if (!logEnabled.load()) return;

  char line[eventlog::kLineBufferSize];
  va_list args;
  va_start(args, format);
  const size_t length = eventlog::formatLineV(line, localTime, format, args);
  va_end(args);

  const logfile::Handle file = logFile.load();
  if (file == logfile::kNoFile) return;
  if (logfile::append(file, line, length) && logfile::size(file) > sizeLimit.load()) startNextFile(file);
}

namespace eventlog {

void setLogFilePath(const std::string& path) {
  const std::lock_guard lock(chosenPathLock);
  chosenPath = path;
}

void setLogSizeLimit(uint64_t bytes) { sizeLimit.store(bytes == 0 ? kDefaultLogSizeLimit : bytes); }

}  // namespace eventlog

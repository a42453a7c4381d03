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
//
// Several programs may share one log (the application and veltrane-cli
// runs). Each holds the writers' shared lock while the file is open, and
// moves the file aside, at a start or at the size bound, only while it holds
// the file alone: a program never writes into a file that another one moved
// away, so every program's lines stay in the log or in "<log>.1".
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
bool noLogFile = false;

// Held while a full log is moved aside; also guards the open file's path
// and whether it is full.
std::mutex rotationLock;
std::string openPath;

// The file the program chose, "./log.txt" while it chose none; empty when
// it has no place for one.
std::string logFilePath() {
  const std::lock_guard lock(chosenPathLock);
  if (noLogFile) return {};
  return chosenPath.empty() ? std::string(eventlog::kDefaultLogFilePath) : chosenPath;
}

std::string olderLogPath(const std::string& path) { return path + ".1"; }

std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Attempts at joining a log that other programs keep moving aside meanwhile;
// each of them moves it once at most, so a few suffice.
constexpr int kJoinAttempts = 16;

// Opens the log at the path under the writers' shared lock, or tells the
// user on standard error why a file that is not ours to write is left alone.
// A file that another program moved aside between the open and the lock is
// let go and the one now at the path opened instead.
logfile::Handle joinLog(const std::string& path) {
  for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
    logfile::Handle file = logfile::kNoFile;
    const logfile::OpenOutcome outcome = logfile::open(path, file);
    if (outcome == logfile::OpenOutcome::Refused)
      logfile::warn("event log: " + path + " is a symbolic link or not a regular file; it is left as it is and "
                    "nothing is logged");
    if (outcome != logfile::OpenOutcome::Opened) return logfile::kNoFile;
    if (logfile::namesFile(path, file)) return file;
    logfile::close(file);
  }
  return logfile::kNoFile;
}

// Joins the log for a new run. A log that no other program has open and that
// holds lines is the previous run's: it is moved to "<log>.1" first, so the
// run starts a file of its own. A log another program writes is shared, and
// one that cannot be moved keeps its lines; the run's lines follow them.
logfile::Handle startLog(const std::string& path) {
  for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
    const logfile::Handle file = joinLog(path);
    if (file == logfile::kNoFile || logfile::size(file) == 0 || !logfile::tryHoldAlone(file)) return file;
    const bool moved = logfile::rename(path, olderLogPath(path));
    if (!moved) {
      logfile::shareAgain(file);
      return file;
    }
    logfile::close(file);
  }
  return logfile::kNoFile;
}

// The time prefix of the local time now.
std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  return localTime;
}

// Appends one line of the log's own.
void appendNote(logfile::Handle file, const std::string& text) {
  char line[eventlog::kLineBufferSize];
  const size_t length = eventlog::formatLine(line, localTimeNow(), "%s\r\n", text.c_str());
  logfile::append(file, line, length);
}

enum class NextFile {
  Started,  // a new file takes the lines (or another thread started it)
  Shared,   // another program has the log open: it goes on past the bound
  Full,     // the full log cannot be moved aside: lines are dropped
};

// Set while the full log cannot be moved aside, so that it says so once.
bool logFull = false;

// Moves the full log to its ".1" name and carries on in a new file that
// starts with a line saying where the earlier lines are. Only a program that
// has the log to itself moves it: another program's lines would otherwise go
// into a file that the next move replaces. A log that cannot be moved (a
// folder in the way of "<log>.1", a read-only folder) is never emptied: it
// says once that it is full and takes no more lines until it can be moved,
// so it neither grows without bound nor loses the lines it holds.
NextFile startNextFile(logfile::Handle file) {
  const std::lock_guard lock(rotationLock);
  if (openPath.empty() || logfile::size(file) <= sizeLimit.load()) return NextFile::Started;
  const std::string older = olderLogPath(openPath);
  // A log moved aside before a new one could be opened is not moved again.
  if (logfile::namesFile(openPath, file)) {
    if (!logfile::tryHoldAlone(file)) return NextFile::Shared;
    if (!logfile::rename(openPath, older)) {
      logfile::shareAgain(file);
      if (!logFull) {
        logFull = true;
        appendNote(file, "Event log full: it cannot be moved to " + fileName(older) +
                             "; further lines are dropped until it can");
        logfile::warn("event log: " + openPath + " is full and cannot be moved to " + older +
                      "; further lines are dropped until it can");
      }
      return NextFile::Full;
    }
    logfile::shareAgain(file);
  }
  const logfile::Handle fresh = joinLog(openPath);
  if (fresh == logfile::kNoFile) {
    if (!logFull) {
      logFull = true;
      logfile::warn("event log: the full log was moved to " + older + " but no new " + openPath +
                    " could be opened; further lines are dropped until one can");
    }
    return NextFile::Full;
  }
  // The header goes in before the new file takes the writers' place, so
  // that another thread's line cannot come before it.
  appendNote(fresh, "Event log continued; the earlier lines are in " + fileName(older));
  logfile::adopt(file, fresh);
  logFull = false;
  return NextFile::Started;
}

}  // namespace

void OpenEventLog() {
  const std::string path = logFilePath();
  logEnabled.store(true);
  if (path.empty()) logfile::warn("event log: no folder for log.txt was found; nothing is logged");
  const logfile::Handle file = path.empty() ? logfile::kNoFile : startLog(path);
  {
    const std::lock_guard lock(rotationLock);
    openPath = path;
    logFull = false;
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
  if (logfile::size(file) > sizeLimit.load() && startNextFile(file) == NextFile::Full) return;
  if (logfile::append(file, line, length) && logfile::size(file) > sizeLimit.load()) startNextFile(file);
}

namespace eventlog {

void setLogFilePath(const std::string& path) {
  const std::lock_guard lock(chosenPathLock);
  chosenPath = path;
  noLogFile = false;
}

void setNoLogFile() {
  const std::lock_guard lock(chosenPathLock);
  noLogFile = true;
}

void setLogSizeLimit(uint64_t bytes) { sizeLimit.store(bytes == 0 ? kDefaultLogSizeLimit : bytes); }

}  // namespace eventlog

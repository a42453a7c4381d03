// The event log: one text file per run, "./log.txt" in the current directory
// unless the program chose another file, one timestamped line per LogMessage
// call. Safe to call from any thread; it writes nothing before OpenEventLog or
// after CloseEventLog.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Starts a new log. The previous run's log becomes "<log>.1" (replacing the
// one before it) when no other program has it open; a log that another
// program writes (the application while veltrane-cli runs) is shared, and one
// that cannot be moved keeps its lines, the new ones after them. The file is
// opened private to the user and never through a symbolic link: a link, or
// anything but a regular file, at the log's path is left alone with a warning
// on standard error, and the run goes on without a log.
void OpenEventLog();
// Stops logging and closes the file.
void CloseEventLog();
// Appends "YYYY/MM/DD hh:mm:ss " (local time) and the printf-formatted text,
// cut at 1023 bytes in all (never inside a UTF-8 sequence), in one write,
// flushed. A log that grows past its size limit is moved to "<log>.1" and
// goes on in a new file whose first line says so; while another program has
// it open it grows on until that one closes it. A full log that cannot be
// moved says so once and takes no more lines until it can.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace eventlog {
inline constexpr const char* kDefaultLogFilePath = "./log.txt";

inline constexpr uint64_t kDefaultLogSizeLimit = 10 * 1024 * 1024;

// The file the next OpenEventLog starts; empty: back to "./log.txt".
void setLogFilePath(const std::string& path);
// No file for the next OpenEventLog, for a program that found no place for
// one: the run goes on without a log, saying so on standard error, until
// setLogFilePath chooses a file again.
void setNoLogFile();
// The size past which the log starts its next file; 0: back to 10 MB.
void setLogSizeLimit(uint64_t bytes);

// Formats one line exactly as LogMessage writes it, for a given local time.
// Returns the number of bytes placed in line (at most 1023, zero-terminated).
size_t formatLine(char (&line)[1024], const std::tm& localTime, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
}  // namespace eventlog

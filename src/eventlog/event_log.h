// The event log: one text file per run, "./log.txt" in the current directory
// unless the program chose another file, one timestamped line per LogMessage
// call. Safe to call from any thread; it writes nothing before OpenEventLog or
// after CloseEventLog.
#pragma once

#include <ctime>
#include <string>

// Starts a new log: deletes any old log file and opens a new one.
void OpenEventLog();
// Stops logging and closes the file.
void CloseEventLog();
// Appends "YYYY/MM/DD hh:mm:ss " and the printf-formatted text, cut at 1023
// bytes in all (never inside a UTF-8 sequence), in one write, flushed.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace eventlog {
inline constexpr const char* kDefaultLogFilePath = "./log.txt";

// The file the next OpenEventLog starts; empty: back to "./log.txt".
void setLogFilePath(const std::string& path);

// Formats one line exactly as LogMessage writes it, for a given local time.
// Returns the number of bytes placed in line (at most 1023, zero-terminated).
size_t formatLine(char (&line)[1024], const std::tm& localTime, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
}  // namespace eventlog

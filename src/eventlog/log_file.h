// The event log's file and clock calls, one unit per platform
// (log_file_posix.cpp, log_file_windows.cpp): a new log file opened for
// appending, a line appended in one write and flushed to the disk, and the
// local time of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace eventlog::logfile {

using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;

// Deletes any old file at path and opens a new, empty one for appending;
// kNoFile when it cannot be created. path is UTF-8.
Handle openNew(const std::string& path);
void close(Handle file);
// Appends the bytes in one write and flushes them to the disk.
void appendFlushed(Handle file, const char* bytes, size_t length);
std::tm localTime(std::time_t when);

}  // namespace eventlog::logfile

// The operating system's side of the event log file: opening it safely,
// single-write appends, and moving a full file aside. One unit per platform
// (log_file_posix.cpp here) stands behind these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace eventlog::logfile {

// An open log file; wide enough for a descriptor or a Windows handle.
using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;

enum class OpenOutcome {
  Opened,
  Refused,  // a symbolic link or not a regular file: left as it is
  Failed,   // anything else (no such folder, no permission)
};

// Opens the file for appending, creating it private to the user, without
// following a symbolic link. With startEmpty an existing regular file is
// emptied once it is known to be one.
OpenOutcome open(const std::string& path, bool startEmpty, Handle& file);

// Whether the path names a regular file itself (not through a link).
bool isRegularFile(const std::string& path);

// Moves the file to the new name, replacing what that name held.
bool rename(const std::string& from, const std::string& to);

// Appends the bytes in one write and flushes them to the disk.
bool append(Handle file, const char* bytes, size_t length);

// The file's size in bytes; 0 when it cannot be told.
uint64_t size(Handle file);

// Empties the file; the next append writes at its start.
bool empty(Handle file);

// Makes `kept` write to the file `fresh` is open on, in one step that other
// threads appending through `kept` at that moment cannot split, and closes
// `fresh`. False when it cannot be done; `fresh` is then closed.
bool adopt(Handle kept, Handle fresh);

void close(Handle file);

// A line on standard error for a user who has no log to read.
void warn(const std::string& text);

}  // namespace eventlog::logfile

// The operating system's side of the event log file: opening it safely,
// single-write appends, moving a full file aside, and the advisory lock by
// which the programs that share one log (the application, veltrane-cli)
// learn whether another one has it open. One unit per platform
// (log_file_posix.cpp, log_file_windows.cpp) stands behind these calls.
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
// following a symbolic link, and takes the writers' shared lock on it: every
// program holds that lock for as long as it has the file open.
OpenOutcome open(const std::string& path, Handle& file);

// Whether the path still names the open file (no other program moved it
// aside between the open and the lock).
bool namesFile(const std::string& path, Handle file);

// Turns the shared lock into a lock of this writer alone, unless another
// program holds the file open; false then, and the shared lock stays. Where
// the file system takes no locks this is true, as nobody can tell.
bool tryHoldAlone(Handle file);

// Back from holding the file alone to the writers' shared lock.
void shareAgain(Handle file);

// Moves the file to the new name, replacing the file that name held.
bool rename(const std::string& from, const std::string& to);

// Appends the bytes in one write and flushes them to the disk; the bytes of
// one call never mix with another program's.
bool append(Handle file, const char* bytes, size_t length);

// The file's size in bytes; 0 when it cannot be told.
uint64_t size(Handle file);

// Makes `kept` write to the file `fresh` is open on, in one step that other
// threads appending through `kept` at that moment cannot split, and closes
// `fresh`. False when it cannot be done; `fresh` is then closed.
bool adopt(Handle kept, Handle fresh);

void close(Handle file);

// A line on standard error for a user who has no log to read.
void warn(const std::string& text);

}  // namespace eventlog::logfile

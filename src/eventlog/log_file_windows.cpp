// The event log file on Windows, through the wide-character API (past the
// classic path length limit too). A handle is a small record with its own
// lock: appends and adopting a new file take it one at a time, so a line
// lands whole in the old file or in the new one.
// The file is opened with write and delete sharing, so that other programs
// write it too and it can be moved aside while open; a reparse point (a
// symbolic link or junction) or anything but a disk file is refused without
// being followed.
//
// Programs take turns through byte-range locks (LockFileEx) far past any end
// of the file, which no read or write ever reaches:
//  - the writers' byte: shared by every program that has the file open;
//  - the movers' byte: held alone while a program turns its shared hold of
//    the writers' byte into a hold of its own, or back; Windows cannot turn
//    one into the other, so the program lets go in between, and this byte
//    keeps any other program from taking the writers' byte alone meanwhile;
//  - the appenders' byte: held alone for each append. An append-only handle
//    would not do: Wine emulates one with a seek and a write, in which two
//    writers can write at the same place.
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "eventlog/log_file.h"
#include "settings/windows_text.h"

namespace eventlog::logfile {
namespace {

constexpr ULONGLONG kWritersByte = 1ull << 62;
constexpr ULONGLONG kMoversByte = kWritersByte + 1;
constexpr ULONGLONG kAppendersByte = kWritersByte + 2;

struct OpenFile {
  std::mutex lock;
  HANDLE handle;
};

OpenFile* openFileOf(Handle file) { return reinterpret_cast<OpenFile*>(file); }

// The path as the file API takes it, past the classic length limit too.
std::wstring widePath(const std::string& path) { return settings::windows::toSystemPath(path); }

OVERLAPPED at(ULONGLONG offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Locks one byte; without `alone` shared with other programs, without
// `wait` false at once when another program's lock is in the way.
bool lockByte(HANDLE handle, ULONGLONG offset, bool alone, bool wait) {
  OVERLAPPED where = at(offset);
  const DWORD flags = (alone ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(handle, flags, 0, 1, 0, &where) != 0;
}

void unlockByte(HANDLE handle, ULONGLONG offset) {
  OVERLAPPED where = at(offset);
  ::UnlockFileEx(handle, 0, 1, 0, &where);
}

// Lets go of the writers' byte and takes it again as `alone` says, holding
// the movers' byte in between. When it cannot be taken so (with `wait`
// false, another program in the way), the shared hold is taken again and
// `error` tells why.
bool retakeWritersByte(HANDLE handle, bool alone, bool wait, DWORD& error) {
  lockByte(handle, kMoversByte, true, true);
  unlockByte(handle, kWritersByte);
  const bool taken = lockByte(handle, kWritersByte, alone, wait);
  error = taken ? ERROR_SUCCESS : ::GetLastError();
  if (!taken) lockByte(handle, kWritersByte, false, true);
  unlockByte(handle, kMoversByte);
  return taken;
}

bool identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
  return ::GetFileInformationByHandle(handle, &information) != 0;
}

}  // namespace

OpenOutcome open(const std::string& path, Handle& file) {
  file = kNoFile;
  const HANDLE handle = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenOutcome::Failed;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK && identity(handle, information) &&
                       (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (!regular) {
    ::CloseHandle(handle);
    return OpenOutcome::Refused;
  }
  // A file system without locks leaves every program thinking it is alone.
  lockByte(handle, kWritersByte, false, true);
  file = reinterpret_cast<Handle>(new OpenFile{{}, handle});
  return OpenOutcome::Opened;
}

bool namesFile(const std::string& path, Handle file) {
  const HANDLE named =
      ::CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same = identity(named, a) && identity(openFileOf(file)->handle, b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                    a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

bool tryHoldAlone(Handle file) {
  DWORD error = ERROR_SUCCESS;
  return retakeWritersByte(openFileOf(file)->handle, true, false, error) || error != ERROR_LOCK_VIOLATION;
}

void shareAgain(Handle file) {
  DWORD ignored = ERROR_SUCCESS;
  retakeWritersByte(openFileOf(file)->handle, false, true, ignored);
}

bool rename(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool append(Handle file, const char* bytes, size_t length) {
  OpenFile* open = openFileOf(file);
  const std::lock_guard lock(open->lock);
  const bool locked = lockByte(open->handle, kAppendersByte, true, true);
  LARGE_INTEGER end{};
  DWORD written = 0;
  const bool appended = ::SetFilePointerEx(open->handle, LARGE_INTEGER{}, &end, FILE_END) &&
                        ::WriteFile(open->handle, bytes, static_cast<DWORD>(length), &written, nullptr) &&
                        written == length && ::FlushFileBuffers(open->handle);
  if (locked) unlockByte(open->handle, kAppendersByte);
  return appended;
}

uint64_t size(Handle file) {
  LARGE_INTEGER bytes{};
  if (!::GetFileSizeEx(openFileOf(file)->handle, &bytes) || bytes.QuadPart < 0) return 0;
  return static_cast<uint64_t>(bytes.QuadPart);
}

bool adopt(Handle kept, Handle fresh) {
  OpenFile* target = openFileOf(kept);
  OpenFile* source = openFileOf(fresh);
  {
    const std::lock_guard lock(target->lock);
    std::swap(target->handle, source->handle);
  }
  close(fresh);
  return true;
}

void close(Handle file) {
  if (file == kNoFile) return;
  OpenFile* open = openFileOf(file);
  // Closing the handle lets go of its locks.
  ::CloseHandle(open->handle);
  delete open;
}

void warn(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace eventlog::logfile

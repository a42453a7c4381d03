// The event log file on Windows, through the wide-character API (past the
// classic path length limit too). A handle is a small record with its own
// lock: appends, emptying and adopting a new file take it one at a time, so
// a line lands whole in the old file or in the new one. (An append-only
// handle would not do: Wine emulates one with a seek and a write, in which
// two threads can write at the same place.) The file is opened with delete
// sharing, so that it can be moved aside while open; a reparse point (a
// symbolic link or junction) or anything but a disk file is refused without
// being followed.
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "eventlog/log_file.h"
#include "settings/windows_text.h"

namespace eventlog::logfile {
namespace {

struct OpenFile {
  std::mutex lock;
  HANDLE handle;
};

OpenFile* openFileOf(Handle file) { return reinterpret_cast<OpenFile*>(file); }

// The path as the file API takes it, past the classic length limit too.
std::wstring widePath(const std::string& path) { return settings::windows::toSystemPath(path); }

bool cutAt(HANDLE handle, LONGLONG length) {
  LARGE_INTEGER position{};
  position.QuadPart = length;
  return ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

}  // namespace

OpenOutcome open(const std::string& path, bool startEmpty, Handle& file) {
  file = kNoFile;
  const HANDLE handle =
      ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenOutcome::Failed;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (!regular) {
    ::CloseHandle(handle);
    return OpenOutcome::Refused;
  }
  if (startEmpty && !cutAt(handle, 0)) {
    ::CloseHandle(handle);
    return OpenOutcome::Failed;
  }
  file = reinterpret_cast<Handle>(new OpenFile{{}, handle});
  return OpenOutcome::Opened;
}

bool isRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool rename(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool append(Handle file, const char* bytes, size_t length) {
  OpenFile* open = openFileOf(file);
  const std::lock_guard lock(open->lock);
  LARGE_INTEGER end{};
  DWORD written = 0;
  return ::SetFilePointerEx(open->handle, LARGE_INTEGER{}, &end, FILE_END) &&
         ::WriteFile(open->handle, bytes, static_cast<DWORD>(length), &written, nullptr) && written == length &&
         ::FlushFileBuffers(open->handle);
}

uint64_t size(Handle file) {
  LARGE_INTEGER bytes{};
  if (!::GetFileSizeEx(openFileOf(file)->handle, &bytes) || bytes.QuadPart < 0) return 0;
  return static_cast<uint64_t>(bytes.QuadPart);
}

bool empty(Handle file) {
  OpenFile* open = openFileOf(file);
  const std::lock_guard lock(open->lock);
  return cutAt(open->handle, 0);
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
  ::CloseHandle(open->handle);
  delete open;
}

void warn(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace eventlog::logfile

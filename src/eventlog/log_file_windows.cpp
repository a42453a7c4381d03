// The event log's file on Windows: a handle opened with append-only access
// (FILE_APPEND_DATA) and FlushFileBuffers after each line. The writes of
// different threads are taken one at a time: Wine emulates an append-only
// handle with a seek to the end and a write, in which two threads can write
// at the same place. The UTF-8 path goes through the wide-character API.
#include <windows.h>

#include <mutex>

#include "eventlog/log_file.h"

namespace eventlog::logfile {
namespace {

std::mutex appendLock;

std::wstring widePath(const std::string& path) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

}  // namespace

Handle openNew(const std::string& path) {
  const std::wstring wide = widePath(path);
  ::DeleteFileW(wide.c_str());
  // CREATE_ALWAYS: an old log that could not be deleted is emptied rather
  // than partly overwritten.
  const HANDLE file = ::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<Handle>(file);
}

void close(Handle file) {
  if (file != kNoFile) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

void appendFlushed(Handle file, const char* bytes, size_t length) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  DWORD written = 0;
  const std::lock_guard lock(appendLock);
  if (::WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) && written == length)
    ::FlushFileBuffers(handle);
}

std::tm localTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

}  // namespace eventlog::logfile

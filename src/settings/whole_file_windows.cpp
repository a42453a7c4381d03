// Whole-file reading and saving on Windows, through the wide-character API.
// A save writes the bytes to a new file beside the old one, flushes it, and
// puts it in the old one's place with ReplaceFileW, which keeps the old
// file's attributes and security, or MoveFileExW when there is no old file:
// a reader, or a crash, sees the old or the new text. Where no new file can
// be made there (a folder the user may not write), the file is updated in
// place: the bytes beyond its old length first, then the old part, and it is
// cut to the new length last; a write that fails puts the old bytes back.
// Programs sharing the file take turns: each read-change-save holds a named
// mutex made from the file's full path, which every process of the user's
// session sees.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "settings/whole_file.h"
#include "settings/windows_text.h"

namespace settings {
namespace {

class FileHandle {
public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (isOpen()) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLargestWrite = 1u << 30;

std::optional<std::string> readAll(HANDLE file) {
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, n);
  }
}

bool writeAllAt(HANDLE file, std::string_view bytes, uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool cutAt(HANDLE file, uint64_t length) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(length);
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// The new text in a new file beside target, put in its place.
bool replaceThroughNewFile(const std::wstring& target, bool targetExists, std::string_view contents) {
  static std::atomic<unsigned> counter{0};
  std::wstring temporaryPath;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporaryPath = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(counter++) +
                    L".tmp";
    created = ::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  bool ok = created != INVALID_HANDLE_VALUE;
  {
    FileHandle file(created);
    ok = ok && writeAllAt(file.get(), contents, 0) && ::FlushFileBuffers(file.get());
  }
  if (ok) {
    ok = targetExists ? ::ReplaceFileW(target.c_str(), temporaryPath.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                      : ::MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  if (!ok && created != INVALID_HANDLE_VALUE) ::DeleteFileW(temporaryPath.c_str());
  return ok;
}

bool updateInPlace(const std::wstring& target, std::string_view contents) {
  FileHandle file(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.isOpen()) return false;
  const std::optional<std::string> old = readAll(file.get());
  if (!old) return false;
  const size_t overlap = std::min(old->size(), contents.size());
  auto restore = [&] {
    writeAllAt(file.get(), *old, 0);
    cutAt(file.get(), old->size());
    ::FlushFileBuffers(file.get());
    return false;
  };
  if (contents.size() > overlap &&
      (!writeAllAt(file.get(), contents.substr(overlap), overlap) || !::FlushFileBuffers(file.get())))
    return restore();
  if (!writeAllAt(file.get(), contents.substr(0, overlap), 0)) return restore();
  return ::FlushFileBuffers(file.get()) && cutAt(file.get(), contents.size()) && ::FlushFileBuffers(file.get());
}

// The settings file's turn: a mutex named after the file's full path (case
// folded, as Windows names are), held from the read to the save.
class FileTurn {
public:
  explicit FileTurn(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
      full.resize(length);
      length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    if (full.empty()) full = path;
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    // A mutex name may not hold a backslash.
    std::replace(full.begin(), full.end(), L'\\', L'/');
    mutex_ = ::CreateMutexW(nullptr, FALSE, (L"Local\\Veltrane.ini " + full).c_str());
    if (mutex_) {
      const DWORD waited = ::WaitForSingleObject(mutex_, INFINITE);
      // An owner that ended without letting go hands the turn on.
      held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
  }
  ~FileTurn() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_) ::CloseHandle(mutex_);
  }
  FileTurn(const FileTurn&) = delete;
  FileTurn& operator=(const FileTurn&) = delete;
  bool held() const { return held_; }

private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

bool saveInTurn(const std::wstring& target, std::string_view contents) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // No file yet: only a new one can be made.
    const DWORD error = ::GetLastError();
    return (error == ERROR_FILE_NOT_FOUND) && replaceThroughNewFile(target, false, contents);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  if (replaceThroughNewFile(target, true, contents)) return true;
  return updateInPlace(target, contents);
}

std::optional<std::string> readUnlocked(const std::wstring& path) {
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file.isOpen()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::string();
    return std::nullopt;
  }
  return readAll(file.get());
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
  const std::wstring target = windows::toWide(path);
  const FileTurn turn(target);
  return readUnlocked(target);
}

bool updateWholeFile(const std::string& path,
                     const std::function<std::optional<std::string>(std::string_view)>& change) {
  const std::wstring target = windows::toWide(path);
  const FileTurn turn(target);
  if (!turn.held()) return false;
  const std::optional<std::string> oldContents = readUnlocked(target);
  if (!oldContents) return false;
  const std::optional<std::string> newContents = change(*oldContents);
  return newContents && saveInTurn(target, *newContents);
}

bool saveWholeFile(const std::string& path, std::string_view contents) {
  return updateWholeFile(path, [&](std::string_view) { return std::string(contents); });
}

}  // namespace settings

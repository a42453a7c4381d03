// Whole-file reading and saving on Windows, through the wide-character API.
// A save writes the bytes to a new file beside the old one, flushes it, and
// puts it in the old one's place with ReplaceFileW, which keeps the old
// file's attributes and security, or MoveFileExW when there is no old file:
// a reader, or a crash, sees the old or the new text. Where no new file can
// be made there (a folder the user may not write), the file is updated in
// place: the bytes beyond its old length first, then the old part, and it is
// cut to the new length last; a write that fails puts the old bytes back.
// When ReplaceFileW fails it may already have removed the old file (a virus
// scanner or a sync client holding the new one does that); the new file is
// then moved into its place, and a new file is deleted only once the old
// one is known to be whole. New files that a crash left behind go at the
// next save. Programs sharing the file take turns: each read-change-save
// holds a named mutex made from the file's full path, which every process of
// the user's session sees, and waits a bounded time for it. A failure leaves
// its reason as the thread's last error. Paths past the classic length limit
// go to the system with the \\?\ prefix.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

#include "settings/whole_file.h"
#include "settings/whole_file_windows.h"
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

// The name part of a new file a save makes beside target:
// "<target>.<process id>.<count>.tmp".
std::wstring temporaryPathFor(const std::wstring& target, unsigned count) {
  return target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(count) + L".tmp";
}

bool isTemporaryNameOf(const std::wstring& targetName, const std::wstring& name) {
  // Names compare as the file system does, regardless of case.
  if (name.size() <= targetName.size() + 1 ||
      ::CompareStringOrdinal(name.data(), static_cast<int>(targetName.size()), targetName.data(),
                             static_cast<int>(targetName.size()), TRUE) != CSTR_EQUAL ||
      name[targetName.size()] != L'.')
    return false;
  const std::wstring rest = name.substr(targetName.size() + 1);  // "<pid>.<n>.tmp"
  const size_t dot = rest.find(L'.');
  if (dot == 0 || dot == std::wstring::npos) return false;
  const size_t second = rest.find(L'.', dot + 1);
  if (second == dot + 1 || second == std::wstring::npos || rest.substr(second) != L".tmp") return false;
  const auto digits = [](const std::wstring& part) {
    return std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  };
  return digits(rest.substr(0, dot)) && digits(rest.substr(dot + 1, second - dot - 1));
}

// New files of earlier saves that never took target's place (the program
// ended in between). Called in the file's turn, while target is whole: no
// other save is under way, and none of them holds the only copy of a text.
void removeLeftTemporaries(const std::wstring& target) {
  const size_t separator = target.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
  const std::wstring targetName = separator == std::wstring::npos ? target : target.substr(separator + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((target + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryNameOf(targetName, name))
      ::DeleteFileW((folder + name).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

bool targetExists(const std::wstring& target) {
  return ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// After a failed ReplaceFileW: the old file may be gone
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT without a backup name), the new text then
// only in the new file, which is moved into its place. A holder of the new
// file that kept ReplaceFileW from moving it lets go soon, so the move is
// tried for a short while (1 s). The new file is deleted only where target
// is whole; otherwise it stays, as the one copy of the text, and the save
// fails.
bool settleFailedReplace(const std::wstring& target, const std::wstring& temporaryPath) {
  constexpr int kMoveAttempts = 20;
  constexpr DWORD kMovePauseMs = 50;
  const DWORD replaceError = ::GetLastError();
  if (targetExists(target)) {
    ::DeleteFileW(temporaryPath.c_str());
    ::SetLastError(replaceError);
    return false;
  }
  DWORD moveError = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    if (::MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    moveError = ::GetLastError();
    if (targetExists(target)) break;
    ::Sleep(kMovePauseMs);
  }
  if (targetExists(target)) ::DeleteFileW(temporaryPath.c_str());
  ::SetLastError(moveError);
  return false;
}

// The new text in a new file beside target, put in its place.
bool replaceThroughNewFile(const std::wstring& target, bool targetExisted, std::string_view contents,
                           const WindowsSaveCalls& calls) {
  static std::atomic<unsigned> counter{0};
  std::wstring temporaryPath;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporaryPath = temporaryPathFor(target, counter++);
    created = ::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (created == INVALID_HANDLE_VALUE) return false;
  bool written = false;
  {
    FileHandle file(created);
    written = writeAllAt(file.get(), contents, 0) && ::FlushFileBuffers(file.get());
  }
  if (!written) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporaryPath.c_str());
    ::SetLastError(error);
    return false;
  }
  if (!targetExisted) {
    if (::MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporaryPath.c_str());
    ::SetLastError(error);
    return false;
  }
  if (calls.replaceFile(target.c_str(), temporaryPath.c_str())) return true;
  return settleFailedReplace(target, temporaryPath);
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
// folded, as Windows names are), held from the read to the save. A name
// the system refuses, or a turn that does not come within the bound, is
// kept as the reason for failing.
class FileTurn {
public:
  FileTurn(const std::string& path, DWORD waitMs) {
    mutex_ = ::CreateMutexW(nullptr, FALSE, settingsTurnName(path).c_str());
    if (!mutex_) {
      failure_ = ::GetLastError();
      return;
    }
    const DWORD waited = ::WaitForSingleObject(mutex_, waitMs);
    // An owner that ended without letting go hands the turn on.
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (!held_) failure_ = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : ::GetLastError();
  }
  ~FileTurn() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_) ::CloseHandle(mutex_);
  }
  FileTurn(const FileTurn&) = delete;
  FileTurn& operator=(const FileTurn&) = delete;
  bool held() const { return held_; }
  DWORD failure() const { return failure_; }

private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
  DWORD failure_ = ERROR_SUCCESS;
};

bool saveInTurn(const std::wstring& target, std::string_view contents, const WindowsSaveCalls& calls) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // No file yet: only a new one can be made.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND && replaceThroughNewFile(target, false, contents, calls);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  removeLeftTemporaries(target);
  if (replaceThroughNewFile(target, true, contents, calls)) return true;
  // The old file is whole unless a new file stands in for it.
  const DWORD replaceError = ::GetLastError();
  if (!targetExists(target)) {
    ::SetLastError(replaceError);
    return false;
  }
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

std::wstring settingsTurnName(const std::string& path) {
  // The system takes object names up to MAX_PATH characters: a longer path
  // is named by a hash of it.
  constexpr size_t kLongestName = MAX_PATH - 1;
  const std::wstring prefix = L"Local\\Veltrane.ini ";
  std::wstring full = windows::fullPath(path);
  if (full.empty()) full = windows::toWide(path);
  ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  // A mutex name may not hold a backslash.
  std::replace(full.begin(), full.end(), L'\\', L'/');
  if (prefix.size() + full.size() <= kLongestName) return prefix + full;
  uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
  for (const wchar_t c : full) {
    hash ^= static_cast<uint64_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t digits[17];
  ::wsprintfW(digits, L"%08lx%08lx", static_cast<unsigned long>(hash >> 32), static_cast<unsigned long>(hash));
  return prefix + L"#" + digits;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  const FileTurn turn(path, WindowsSaveCalls{}.turnWaitMs);
  return readUnlocked(windows::toSystemPath(path));
}

bool updateWholeFile(const std::string& path,
                     const std::function<std::optional<std::string>(std::string_view)>& change,
                     const WindowsSaveCalls& calls) {
  const FileTurn turn(path, calls.turnWaitMs);
  if (!turn.held()) {
    ::SetLastError(turn.failure());
    return false;
  }
  const std::wstring target = windows::toSystemPath(path);
  const std::optional<std::string> oldContents = readUnlocked(target);
  if (!oldContents) return false;
  const std::optional<std::string> newContents = change(*oldContents);
  if (!newContents) {
    ::SetLastError(ERROR_CANCELLED);
    return false;
  }
  return saveInTurn(target, *newContents, calls);
}

bool updateWholeFile(const std::string& path,
                     const std::function<std::optional<std::string>(std::string_view)>& change) {
  return updateWholeFile(path, change, WindowsSaveCalls{});
}

bool saveWholeFile(const std::string& path, std::string_view contents) {
  return updateWholeFile(path, [&](std::string_view) { return std::string(contents); });
}

}  // namespace settings

// UTF-8 and the UTF-16 of the Windows wide-character API, for the settings
// folder's Windows units: paths are UTF-8 everywhere else.
#pragma once

#include <windows.h>

#include <string>

namespace settings::windows {

inline std::wstring toWide(const std::string& text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

inline std::string toUtf8(const std::wstring& wide) {
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  return text;
}

// The full path of a UTF-8 path, in backslashes; empty when the system
// cannot make one.
inline std::wstring fullPath(const std::string& path) {
  const std::wstring wide = toWide(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  return full;
}

// The path as the file API takes it: beyond what the classic limit allows
// (MAX_PATH, less the 8.3 name a folder must still have room for) the full
// path goes with the \\?\ prefix (\\?\UNC\ for a \\server\share path), which
// lifts the limit without the program's long-path manifest entry and the
// system setting it needs.
inline std::wstring toSystemPath(const std::string& path) {
  constexpr size_t kClassicLimit = MAX_PATH - 12;
  const std::wstring wide = toWide(path);
  const std::wstring full = fullPath(path);
  if (full.size() < kClassicLimit) return wide;
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace settings::windows

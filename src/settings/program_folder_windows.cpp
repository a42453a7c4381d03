// The executable's path on Windows: GetModuleFileNameW of the program, in a
// buffer grown until the whole path fits (long paths included).
#include <windows.h>

#include <string>

#include "settings/program_folder.h"
#include "settings/windows_text.h"

namespace settings {

std::string executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return windows::toUtf8(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string programFolder(const std::string& executable) {
  const size_t separator = executable.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  return executable.substr(0, separator);
}

}  // namespace settings

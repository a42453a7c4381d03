// The executable's folder on Windows: GetModuleFileNameW of the program,
// in a buffer grown until the whole path fits (long paths included).
#include <windows.h>

#include <string>

#include "settings/program_folder.h"
#include "settings/windows_text.h"

namespace settings {

std::string programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return ".";
  return windows::toUtf8(path.substr(0, separator));
}

}  // namespace settings

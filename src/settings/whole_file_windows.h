// What a Windows save of the settings file asks of the system beyond
// whole_file.h: the one call whose failures a real desk shows and Wine does
// not (ReplaceFileW losing the old file), passed in so that a test can make
// it fail as Windows does; the bound of the wait for the file's turn; and the
// name of the turn. Failures leave their reason as the thread's last error
// (GetLastError), as the system's own calls do.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

struct WindowsSaveCalls {
  // ReplaceFileW without a backup name: false with the last error set on failure.
  std::function<bool(const wchar_t* replaced, const wchar_t* replacement)> replaceFile =
      [](const wchar_t* replaced, const wchar_t* replacement) {
        return ::ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
      };
  // How long a save waits for another program's read-change-save of the file.
  DWORD turnWaitMs = 5000;
};

// updateWholeFile (whole_file.h) through the given calls. On failure the
// thread's last error says why: ERROR_TIMEOUT when the turn did not come
// within turnWaitMs, the system's error of the step that failed otherwise.
bool updateWholeFile(const std::string& path,
                     const std::function<std::optional<std::string>(std::string_view)>& change,
                     const WindowsSaveCalls& calls);

// The name of the mutex that gives the programs of the user's session their
// turns at the file.
std::wstring settingsTurnName(const std::string& path);

}  // namespace settings

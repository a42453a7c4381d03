// The installed veltrane.exe as an operator starts it: its connection window
// shows, titled from the template in the user's language, and closing it
// ends the program. scripts/test-windows.sh runs this case with the
// installed program's path in VELTRANE_INSTALLED_PROGRAM, under a Japanese
// and an English LANG, naming the language it expects.
#include "resources/dialog_templates.h"
#include "resources/english_catalogue.h"
#include "resources/resource_ids.h"
#include "ui/text_catalogue.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "settings/windows_text.h"

namespace {

// Starts the program at the path an environment variable gives, looks through the top-level
// windows until a visible one of that process has the expected title, posts it WM_CLOSE and
// expects exit status 0. Search carries the wanted process and title into the enumeration callback
// and the found window back out. The expected title is the dialog template's caption, put through
// the built-in English catalogue unless the language is "ja".
struct Search {
  DWORD process;
  std::wstring title;
  HWND found = nullptr;
};

// Returning FALSE ends the enumeration, so the first match is kept. The title must match in full,
// not just in part.
BOOL CALLBACK noteWindowOfProcess(HWND window, LPARAM searching) {
  auto& search = *reinterpret_cast<Search*>(searching);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (process != search.process || !IsWindowVisible(window) || search.title != title) return TRUE;
  search.found = window;
  return FALSE;
}

// A catalogue that cannot be read gives its error text as the title: no window is likely to match,
// and the failure message shows the reason.
std::string expectedTitle(const std::string& language) {
  const std::string caption = resources::FindDialogTemplate(resources::IDD_VELTRANE_DIALOG)->caption;
  if (language == "ja") return caption;
  ui::TextCatalogue catalogue;
  std::string error;
  if (!catalogue.read(resources::kEnglishCatalogueText, error)) return error;
  const std::string* translated = catalogue.find("CVeltraneDlg", caption);
  return translated != nullptr ? *translated : caption;
}

TEST(InstalledProgram, ShowsItsConnectionWindowAndEndsWhenItIsClosed) {
  const char* program = std::getenv("VELTRANE_INSTALLED_PROGRAM");
  const char* language = std::getenv("VELTRANE_EXPECTED_UI_LANGUAGE");
  if (program == nullptr || language == nullptr) GTEST_SKIP() << "run by scripts/test-windows.sh after the install";
  // The quotes keep a path with blanks together as one argument. CreateProcessW may write into the
  // command line, so it gets this string's own buffer.
  std::wstring commandLine = L"\"" + settings::windows::toWide(program) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &started))
      << "error " << GetLastError();
  CloseHandle(started.hThread);

  Search search{started.dwProcessId, settings::windows::toWide(expectedTitle(language))};
  const ULONGLONG end = GetTickCount64() + 30000;
  // The 100 ms wait on the process is also the pause between two looks, and it ends the loop early
  // when the program exits by itself.
  while (search.found == nullptr && GetTickCount64() < end &&
         WaitForSingleObject(started.hProcess, 100) == WAIT_TIMEOUT)
    EnumWindows(noteWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  EXPECT_NE(search.found, nullptr) << "no window titled " << expectedTitle(language);
  if (search.found != nullptr) PostMessageW(search.found, WM_CLOSE, 0, 0);

  const bool ended = WaitForSingleObject(started.hProcess, 30000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(started.hProcess, 1);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  EXPECT_TRUE(ended) << "the program did not end when its window was closed";
  EXPECT_EQ(status, 0u);
}

}  // namespace

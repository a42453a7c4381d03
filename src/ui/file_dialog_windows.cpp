// The save-file question under Win32: the system's save dialog, opening in
// the user's documents folder, asking before it overwrites a file.
#include "ui/file_dialog.h"

#include "ui/dialog_base.h"
#include "ui/dialog_window_windows.h"

#include "settings/windows_text.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

// windows.h's GetSaveFileName macro would rename the function defined here.
#undef GetSaveFileName

namespace ui {

namespace {

using settings::windows::toUtf8;
using settings::windows::toWide;

// The most UTF-16 units of a chosen path: what the system's long paths allow.
constexpr size_t kMostPathUnits = 32768;

// "CSV files (*.csv)" gives the pattern "*.csv"; a text without one, "*.csv"
// from the extension.
std::wstring patternOf(const SaveFileQuestion& question) {
  const size_t open = question.filterText.rfind('(');
  const size_t close = question.filterText.rfind(')');
  if (open != std::string::npos && close != std::string::npos && close > open + 1)
    return toWide(question.filterText.substr(open + 1, close - open - 1));
  return L"*." + toWide(question.extension);
}

std::wstring documentsFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<std::string> GetSaveFileName(const CDialogBase& owner, const SaveFileQuestion& question) {
  // The filter's text and pattern, each ended by a null, then a null.
  std::wstring filter = toWide(question.filterText);
  filter += L'\0';
  filter += patternOf(question);
  filter += L'\0';
  const std::wstring title = toWide(question.title);
  const std::wstring extension = toWide(question.extension);
  const std::wstring folder = documentsFolder();
  std::vector<wchar_t> path(kMostPathUnits, L'\0');
  const std::wstring proposed = toWide(question.proposedName);
  proposed.copy(path.data(), std::min(proposed.size(), path.size() - 1));

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = win32Window(owner);
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  // The dialog disables and enables its owner itself.
  const ThreadWindowsDisabled others(dialog.hwndOwner);
  if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
  return toUtf8(path.data());
}

}  // namespace ui

// The surroundings of a Windows process for the file-location rule: the
// folder of the .exe, whether the user may write there, and the per-user
// folders %APPDATA% (settings, which roam with the user) and %LOCALAPPDATA%
// (the log, which stays on the machine) in the places of the two XDG
// variables, and the known folders of installed programs (Program Files,
// both of them, and the Windows folder), which an elevated program may write
// but which keep no settings. Paths are UTF-8 here and go to the system
// through the wide-character API, past the classic length limit too.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "locations/file_locations.h"
#include "locations/private_folders.h"
#include "settings/profile.h"
#include "settings/windows_text.h"

namespace locations {
namespace {

std::string environmentValue(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  return settings::windows::toUtf8(value);
}

std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = settings::windows::toUtf8(path);
  ::CoTaskMemFree(path);
  return folder;
}

std::vector<std::string> systemProgramFolders() {
  std::vector<std::string> folders;
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_Windows}) {
    std::string folder = knownFolder(*id);
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

// Whether the user may make files in the folder: its access rules decide,
// so a file is made (and deleted at once) to find out.
bool folderWritable(const std::string& folder) {
  const std::wstring probe =
      settings::windows::toSystemPath(folder + "/.veltrane-write-test-" + std::to_string(::GetCurrentProcessId()));
  const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

bool fileWritable(const std::string& path) {
  const HANDLE file = ::CreateFileW(settings::windows::toSystemPath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

std::string parentOf(const std::string& folder) {
  const size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : folder.substr(0, separator);
}

}  // namespace

Surroundings currentSurroundings(const std::string& executable) {
  Surroundings surroundings;
  surroundings.executableFolder = settings::programFolder(executable);
  if (!surroundings.executableFolder.empty()) {
    surroundings.executableFolderWritable = folderWritable(surroundings.executableFolder);
    surroundings.settingsFileBesideExecutableWritable = fileWritable(settings::settingsFileIn(surroundings.executableFolder));
  }
  surroundings.xdgConfigHome = environmentValue(L"APPDATA");
  surroundings.xdgStateHome = environmentValue(L"LOCALAPPDATA");
  surroundings.home = environmentValue(L"USERPROFILE");
  surroundings.systemProgramFolders = systemProgramFolders();
  return surroundings;
}

// A new folder takes the access rules of its parent, which for the per-user
// folders are the user's own.
void createPrivateFolders(const std::string& folder) {
  if (folder.empty() || folder == "." || folder.back() == ':') return;
  const std::wstring wide = settings::windows::toSystemPath(folder);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  createPrivateFolders(parentOf(folder));
  ::CreateDirectoryW(wide.c_str(), nullptr);
}

}  // namespace locations

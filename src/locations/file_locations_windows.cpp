// The file-location rule on Windows, over the folder of the .exe and the
// per-user folders %APPDATA% (settings, which roam with the user) and
// %LOCALAPPDATA% (the log, which stays on the machine), and the glue that
// hands its choice to the settings file and the event log. Paths are UTF-8
// here and go to the system through the wide-character API.
#include <windows.h>

#include <string>
#include <string_view>

#include "eventlog/event_log.h"
#include "locations/file_locations.h"
#include "settings/profile.h"
#include "settings/program_folder.h"
#include "settings/windows_text.h"

namespace locations {
namespace {

constexpr std::string_view kSettingsFileName = "Veltrane.ini";
constexpr std::string_view kLogFileName = "log.txt";
constexpr std::string_view kApplicationFolder = "Veltrane";

// "C:\..." or "\\server\...": the per-user folders are never relative.
bool isAbsolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) || path.starts_with("\\\\");
}

std::string inFolder(const std::string& folder, std::string_view name) { return folder + "\\" + std::string(name); }

std::string folderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "." : path.substr(0, separator);
}

std::string environmentValue(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  return settings::windows::toUtf8(value);
}

// Whether the user may make files in the folder: the folder's access rules
// decide, so a file is made (and deleted at once) to find out.
bool folderWritable(const std::string& folder) {
  const std::wstring probe = settings::windows::toWide(folder + "\\.veltrane-write-test-" +
                                                       std::to_string(::GetCurrentProcessId()));
  const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

bool fileWritable(const std::string& path) {
  const HANDLE file = ::CreateFileW(settings::windows::toWide(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

void createFolders(const std::string& folder) {
  if (folder.empty() || folder == "." || folder.back() == ':') return;
  const std::wstring wide = settings::windows::toWide(folder);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  createFolders(folderOf(folder));
  ::CreateDirectoryW(wide.c_str(), nullptr);
}

}  // namespace

FileLocations chooseFileLocations(const Surroundings& surroundings) {
  FileLocations files;
  const std::string besideExecutable = inFolder(surroundings.executableFolder, kSettingsFileName);
  const bool executableFolderKeepsSettings =
      surroundings.executableFolderWritable || surroundings.settingsFileBesideExecutableWritable;
  const std::string& appData = surroundings.xdgConfigHome;
  // Without a per-user folder the file stays beside the executable, where
  // reads give the defaults and saves fail quietly.
  files.settingsFile = executableFolderKeepsSettings || !isAbsolute(appData)
                           ? besideExecutable
                           : inFolder(inFolder(appData, kApplicationFolder), kSettingsFileName);
  const std::string& localAppData = surroundings.xdgStateHome;
  files.logFile = surroundings.executableFolderWritable || !isAbsolute(localAppData)
                      ? inFolder(surroundings.executableFolder, kLogFileName)
                      : inFolder(inFolder(localAppData, kApplicationFolder), kLogFileName);
  return files;
}

Surroundings currentSurroundings() {
  Surroundings surroundings;
  surroundings.executableFolder = settings::executableFolder();
  surroundings.executableFolderWritable = folderWritable(surroundings.executableFolder);
  surroundings.settingsFileBesideExecutableWritable =
      fileWritable(inFolder(surroundings.executableFolder, kSettingsFileName));
  surroundings.currentFolderWritable = folderWritable(".");
  surroundings.xdgConfigHome = environmentValue(L"APPDATA");
  surroundings.xdgStateHome = environmentValue(L"LOCALAPPDATA");
  surroundings.home = environmentValue(L"USERPROFILE");
  return surroundings;
}

void useFileLocations(const FileLocations& files) {
  createFolders(folderOf(files.settingsFile));
  createFolders(folderOf(files.logFile));
  settings::setSettingsFilePath(files.settingsFile);
  eventlog::setLogFilePath(files.logFile);
}

FileLocations useFileLocationsOfThisProcess() {
  const FileLocations files = chooseFileLocations(currentSurroundings());
  useFileLocations(files);
  return files;
}

}  // namespace locations
